#pragma once

#include "recording/FileWriterBase.h"

#include <cstdint>
#include <vector>

class FileWriterStream;
class FileWriterStreamAudio;
class FileWriterStreamVideo;

// Writes a recording as an MP4 file: "ftyp", a 16-byte "free", one "mdat" that every frame is
// appended to as it arrives, and the "moov" written from the streams' frame indexes at Close. One
// H.264 video track and one audio track, each sample in a chunk of its own.
//
// Close writes the index only from streams whose indexes are whole and when no write has failed;
// otherwise the file is left without "moov" (a partial "moov" is cut off again) and Close answers
// false. A writer destroyed while its file is open stops and closes it, so the recording keeps its
// index.
//
// Not thread-safe: one thread at a time uses a writer, from Open to Close.
class FileWriterMp4 : public FileWriterBase {
public:
    FileWriterMp4();
    ~FileWriterMp4() override;

    // Opens the file and writes "ftyp", "free" and the "mdat" header.
    bool Open(const std::string& path) override;
    // Stops the streams when Stop has not run, finishes "mdat", writes "moov" and closes the file.
    // False when any write, seek or index read failed: the file is then not a finished recording.
    bool Close() override;

    // A setup record a full disk kept off the disk (none, or cut short) while the frame index was
    // kept: stored again with FileWriterRecovery::StoreSetupRecord, it lets the file be finished.
    struct SetupRecordFile {
        std::string path;
        std::string text;
    };
    // Those of the file the last Close did not finish.
    const std::vector<SetupRecordFile>& UnstoredSetupRecords() const { return m_unstoredSetups; }

    // Takes up a file a crashed run left, whose "mdat" header begins at `mediaDataPos` right after
    // the 16-byte "free" that Open writes; streams are then adopted and Close finishes it.
    bool Resume(const std::string& path, int64_t mediaDataPos);

    // 0 when the stream's durations are not constant, else the standard rate's id or 1, with the
    // average rate and the rounded frame duration in the outputs.
    int DetectConstantFrameRate(FileWriterStream* stream, double& fps, int& frameDuration);

    // The time since 1904-01-01 in seconds (local time), byte-reversed, as the boxes carry it.
    static uint32_t Mp4CurrentTime();

    // Stream numbers with a table entry; streams beyond are left out of "moov".
    static constexpr int kMaxStreams = 32;

protected:
    std::string SetupRecord(const FileWriterStream& stream) const override;
    void WriteMoovAtom();
    void WriteMainHeaderAtom();
    void WriteStreamTrack(FileWriterStream* stream);
    void WriteStreamTrackHeader(FileWriterStream* stream);
    void WriteStreamMediaHeader(FileWriterStream* stream);
    void WriteStreamHeaderReference(FileWriterStream* stream);
    void WriteStreamVideoMeadiaInfo(FileWriterStreamVideo* stream);
    void WriteStreamAudioMeadiaInfo(FileWriterStreamAudio* stream);
    void WriteStts(FileWriterStream* stream);
    void WriteSttsConstantFrameRate(FileWriterStream* stream, int64_t frameDuration, int timeScale);
    void WriteSttsAudioFix(FileWriterStream* stream, int64_t limit);
    void WriteStss(FileWriterStream* stream);
    void WriteStsz(FileWriterStream* stream);
    void WriteStco(FileWriterStream* stream);
    void RewriteStreamDuration(FileWriterStream* stream, int64_t duration, int timeScale);

private:
    struct TrackPositions {
        int64_t trackDurationPos = 0;
        bool trackHeaderLong = false;
        int64_t mediaDurationPos = 0;
        bool mediaHeaderLong = false;
        int64_t mediaTimeScalePos = 0;
    };

    int64_t BoxBegin(const char* type);
    void BoxEnd(int64_t start) { WriteHeaderSize32(start, 0); }
    void WriteFullBoxHeader(int version, uint32_t flags);
    void WriteTimes(bool longForm);
    void WriteMatrix();
    void WriteDataInformation();
    void WriteSampleToChunk();
    // Opens "stbl", its "stsd" with one entry, and that sample entry up to its data reference index.
    int64_t SampleEntryBegin(const char* type, int64_t& stbl, int64_t& stsd);
    void WriteDuration(int64_t duration, bool longForm);
    bool FinishMediaData(int64_t end);
    // Cuts off what was written after the media data when the index could not be finished.
    void DiscardIndex(int64_t mediaEnd);
    // Streams `total` index records into the current box in blocks: `read` fills a block of records,
    // `encode` turns one record into `outWidth` big-endian bytes.
    template <typename Record, typename Reader, typename Encoder>
    void WriteTable(uint64_t total, std::vector<Record>& records, Reader read, Encoder encode,
                    size_t outWidth);
    // The time-to-sample entries of a stream; with `shorten`, samples ending past `limit` media ticks
    // (all but the last) last 10 ticks. Returns the new duration sum.
    int64_t WriteSttsEntries(FileWriterStream* stream, bool shorten, int64_t limit);
    const char* FailureText() const;

    int64_t m_freePos = 0;
    int64_t m_mediaDataPos = 0;
    int64_t m_movieDurationPos = 0;
    bool m_movieHeaderLong = false;
    uint32_t m_creationTime = 0;
    TrackPositions m_tracks[kMaxStreams];
    // Blocks for streaming the index files into the tables; allocated at Close, 1.25 MiB in all.
    std::vector<int64_t> m_records64;
    std::vector<uint32_t> m_records32;
    std::vector<uint8_t> m_out;
    std::vector<SetupRecordFile> m_unstoredSetups;
};
