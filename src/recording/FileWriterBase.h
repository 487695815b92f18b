#pragma once

#include "recording/FileWriterFrameHeader.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FileWriterStream;

// The container-independent part of a recording: the output file, its streams with their frame
// indexes, and the primitives with which a container writer emits big-endian fields and boxes whose
// sizes are patched in afterwards.
//
// Every write, flush and seek of the output file is checked. The first failure sets the writer's
// error code (FileWriterError) and is logged once; later writes are skipped, WriteFrame answers
// false and the container writer refuses to finish the file, so a broken recording never looks
// complete. The code stays until the next Open.
//
// Not thread-safe: one thread at a time uses a writer, from Open to Close.
class FileWriterBase {
public:
    FileWriterBase();
    // Closes a file still open with this class's Close (a container writer finishes its own first).
    virtual ~FileWriterBase();
    FileWriterBase(const FileWriterBase&) = delete;
    FileWriterBase& operator=(const FileWriterBase&) = delete;

    // Creates or empties the file at `path`; a file still open is closed first. False on failure.
    virtual bool Open(const std::string& path);
    // Deletes the streams (removing their index files) and closes the file. False when the file had
    // failed at any point.
    virtual bool Close();
    // Ends every stream (the held frames enter the index) and computes the movie, audio and video
    // durations. Runs once per file; no frame is taken after it.
    virtual void Stop();

    // Adds a stream and numbers it with the count of streams before it; the writer owns it from now
    // on. Returns the stream, or null for a null stream.
    // Opens a file an earlier run left unfinished for update, its content kept; the position is its
    // end. False when it cannot be opened.
    bool Reopen(const std::string& path);
    // Cuts the open file at `end` and moves there.
    bool TruncateAt(int64_t end);

    FileWriterStream* StreamAdd(std::unique_ptr<FileWriterStream> stream);
    FileWriterStream* GetStream(int number) const;
    // The stream's ticks per second, or 1 when no stream has the number.
    int StreamTimeScale(int number) const;
    void StreamClean();

    // Appends one frame of `number`'s stream to the file and hands its header to the stream. False,
    // with nothing written, for an unknown stream, a header size other than `len`, a writer not open
    // or stopped, or an earlier failure of the file or the stream; false also when this frame's
    // write failed.
    bool WriteFrame(int number, FileWriterFrameHeader* header, const void* data, int len);

    int Kind() const { return m_kind; }
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    int TimeScale() const { return m_timeScale; }
    const std::string& EncoderName() const { return m_encoderName; }
    void SetEncoderName(const std::string& name) { m_encoderName = name; }
    // The flush of the media and the index at each key frame; off only to measure what it costs.
    void SetKeyFrameFlushes(bool on) { m_keyFrameFlushes = on; }
    // Where the file begins on the broadcast's time line (ms); a chunk's segment is shifted by it.
    int64_t TimelineStart() const { return m_timelineStart; }
    void SetTimelineStart(int64_t ms) { m_timelineStart = ms; }
    int GetFileError() const { return m_fileError; }
    int64_t MovieDuration() const { return m_movieDuration; }
    int64_t AudioDuration() const { return m_audioDuration; }
    int64_t VideoDuration() const { return m_videoDuration; }

    static uint16_t Invert16(uint16_t v) { return __builtin_bswap16(v); }
    static uint32_t Invert32(uint32_t v) { return __builtin_bswap32(v); }
    static uint64_t Invert64(uint64_t v) { return __builtin_bswap64(v); }

protected:
    // What a stream needs, beyond its index, to finish the file after a crash; stored when the stream
    // takes its first frame. Empty: nothing is stored.
    virtual std::string SetupRecord(const FileWriterStream& stream) const;

    // Field writers at the current offset: plain ones in host order, those ending in "I" big-endian.
    void Write_byte(int v);
    void Write_usint(uint16_t v);
    void Write_uint(uint32_t v);
    void Write_long(uint64_t v);
    void Write_usintI(uint16_t v) { Write_usint(Invert16(v)); }
    void Write_uintI(uint32_t v) { Write_uint(Invert32(v)); }
    void Write_longI(uint64_t v) { Write_long(Invert64(v)); }
    void Write_buffer(const void* data, size_t len);
    bool FileSeek(int64_t offset);
    int64_t FilePos();
    // Patches the 32-bit size at `start` (or the 64-bit large size at start + 8) with the bytes from
    // `start` to the current offset plus `extra`, and returns to the current offset.
    void WriteHeaderSize32(int64_t start, int64_t extra);
    void WriteHeaderSize64(int64_t start, int64_t extra);
    // Pushes buffered bytes to the file; false (with the error set) when that fails.
    bool FileFlush();
    // Records the first failure of the output file and logs it.
    void SetFileError(int code, const char* operation);
    // True when neither the file nor any stream has failed and every stream's index is whole.
    bool AllStreamsSound() const;
    bool IsStopped() const { return m_stopped; }
    FILE* FileHandle() const { return m_file; }
    const std::vector<std::unique_ptr<FileWriterStream>>& Streams() const { return m_streams; }

    int m_kind = 0;
    int64_t m_movieDuration = 0;
    int64_t m_audioDuration = 0;
    int64_t m_videoDuration = 0;

private:
    bool OpenWith(const std::string& path, const char* mode);
    void CloseFile();

    static constexpr size_t kFileBufferBytes = 256 * 1024;

    std::unique_ptr<char[]> m_buffer; // the output file's stdio buffer; outlives the file
    FILE* m_file = nullptr;
    std::string m_path;
    std::vector<std::unique_ptr<FileWriterStream>> m_streams;
    std::string m_encoderName = "Ostrivane file writer";
    int64_t m_timelineStart = 0;
    bool m_keyFrameFlushes = true;
    int m_timeScale = 90000;
    int m_fileError = 0;
    bool m_stopped = false;
    bool m_refusalLogged = false;
};
