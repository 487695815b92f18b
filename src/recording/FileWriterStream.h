#pragma once

#include "recording/FileWriterFrameHeader.h"

#include <cstdint>
#include <memory>
#include <string>

class FileWriterIndexFile;

// One stream of a recording. It turns the frames written into it into a frame index (one duration,
// size and file position per frame, and the numbers of the key frames) kept in four temporary files
// beside the output file, so that a long recording does not hold its index in memory.
//
// A frame's duration is known only when the next frame arrives, so the stream holds one frame back.
// The first failure of an index file sets the stream's error code and is logged; from then on the
// stream takes no more frames, and its container refuses to write an index from it.
//
// Not thread-safe: the writer that owns the stream is used by one thread at a time.
class FileWriterStream {
public:
    virtual ~FileWriterStream();
    FileWriterStream(const FileWriterStream&) = delete;
    FileWriterStream& operator=(const FileWriterStream&) = delete;

    // Builds the index file names from the output path and the stream's number.
    void StreamInit(const std::string& outputPath, int number);
    // Takes one frame; null ends the stream. False when the stream is in error.
    bool WriteHeader(const FileWriterFrameHeader* header);
    // Ends the stream: the held frame enters the index and the index files are flushed. Runs once.
    void Stop();
    // Where the stream ends, in its ticks: the held frame then lasts until there (when that is after
    // it) rather than as long as the frame before it.
    void SetEndTime(int64_t time) { m_endTime = time; }

    // Pushes the index records written so far to their files (no sync).
    void FlushIndex();
    // Stores, once, what is needed to finish the file after a crash; flushed and synced.
    bool WriteSetup(const std::string& text);
    bool SetupWritten() const { return m_setupWritten; }
    // The setup record is on disk, so the index can finish the file later.
    bool SetupStored() const { return m_setupStored; }
    // The setup record as WriteSetup got it, and where it belongs, for one that could not be stored
    // (a full disk) to be stored again later.
    const std::string& SetupText() const { return m_setupText; }
    const std::string& SetupPath() const { return m_setupPath; }
    // The index files and the setup record stay on disk when the stream goes.
    void KeepIndexFiles();
    // Name of the setup record of the stream numbered `number` of `outputPath`.
    static std::string SetupFileName(const std::string& outputPath, int number, const char* typeName);
    // Takes over the index a crashed run left beside the output file: keeps every frame whose records
    // are whole and whose media bytes end at or before `mediaEnd`, cuts the rest off the index files,
    // and stops the stream. False when an index file cannot be taken over (missing, or still held).
    bool Adopt(int64_t mediaEnd);
    // End of the media bytes of the last frame of the index (0 without frames).
    int64_t MediaEnd() const { return m_mediaEnd; }

    // Record counts of the four index files; 0 for a file never opened.
    uint64_t GetFrameDurationCount() const;
    uint64_t GetKeyFrameCount() const;
    uint64_t GetFrameSizeCount() const;
    uint64_t GetFramePositionCount() const;
    // Copy up to `count` records from record `start` on into the caller's array; return how many.
    int64_t GetFrameDurationBuffer(int64_t start, int64_t count, int64_t* out);
    int64_t GetKeyFrameIndex(int64_t start, int64_t count, uint32_t* out);
    int64_t GetFrameSizeBuffer(int64_t start, int64_t count, uint32_t* out);
    int64_t GetFramePositionBuffer(int64_t start, int64_t count, int64_t* out);
    // True when every frame of the index has its duration, size and position, and no more key
    // frames than frames are listed.
    bool IndexComplete() const;

    int64_t FrameCount() const { return m_frameCount; }
    int64_t Duration() const { return m_durationSum; }
    int64_t DurationMin() const { return m_durationMin; }
    int64_t DurationMax() const { return m_durationMax; }
    int64_t GetFramePositionMax() const { return m_positionMax; }

    int GetStreamType() const { return m_streamType; }
    const char* StreamTypeName() const;
    int StreamNumber() const { return m_streamNumber; }
    int GetStreamError() const { return m_errorCode; }
    const char* StreamErrorText() const;
    // Records the first failure of the stream and logs it; later failures change nothing.
    void SetStreamError(int code, const std::string& what);
    std::string StreamName() const { return m_name; }
    void SetStreamName(const std::string& name) { m_name = name; }
    int TimeScale() const { return int(m_timeScale); }
    // Ticks per second of the stream's clock; a value below 1 is refused with a log line.
    void SetTimeScale(int timeScale);

protected:
    explicit FileWriterStream(int streamType);

private:
    enum IndexFileKind { Durations, KeyFrames, Sizes, Positions, IndexFileKinds };

    void PushHeader(FileWriterFrameHeader& header);
    void CalculateStatistics(FileWriterFrameHeader& header);
    bool AppendRecord(IndexFileKind kind, const void* record, size_t width);
    int64_t ReadRecords(IndexFileKind kind, int64_t start, int64_t count, size_t width, void* out);
    uint64_t RecordCount(IndexFileKind kind) const;

    int m_streamType;
    int m_streamNumber = -1;
    int m_errorCode = 0;
    int64_t m_timeScale = 90000;
    std::string m_name;

    FileWriterFrameHeader m_pending;
    bool m_hasPending = false;
    bool m_stopped = false;

    int64_t m_durationSum = 0;
    int64_t m_durationMin = -1;
    int64_t m_durationMax = -1;
    int64_t m_lastDuration = 0;
    int64_t m_endTime = -1; // none set
    int64_t m_frameCount = 0;

    std::unique_ptr<FileWriterIndexFile> m_indexFiles[IndexFileKinds];
    std::string m_indexFileNames[IndexFileKinds];
    int64_t m_positionMax = 0;
    int64_t m_mediaEnd = 0;
    std::unique_ptr<FileWriterIndexFile> m_setupFile;
    std::string m_setupText;
    std::string m_setupPath;
    bool m_setupWritten = false;
    bool m_setupStored = false;
};
