/*
 * Keeps the frame index of one stream in files of its own, apart from the media data. WriteHeader
 * holds each frame back until the next one arrives, since only then is its duration known, and
 * appends its records; Stop writes the last one and flushes, after which the index can be read
 * back in blocks. Adopt is the other way in: it takes up the files of an earlier run, trims them
 * to the whole frames and works the totals out again. StreamInit must come before either, as it
 * sets the file names. The first error stays and makes WriteHeader refuse further frames.
 */
#include "recording/FileWriterStream.h"

#include "Control/DebugLog.h"
#include "recording/FileWriterError.h"
#include "recording/FileWriterIndexFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Indexed by IndexFileKind, so the order must follow that enum, as must the widths in Adopt.
const char* const kIndexSuffixes[] = {"_frameduration.hdr_tmp", "_keyframe.hdr_tmp", "_framesize.hdr_tmp",
                                      "_framepos.hdr_tmp"};

} // namespace

FileWriterStream::FileWriterStream(int streamType) : m_streamType(streamType) {}

FileWriterStream::~FileWriterStream() = default;

// The word becomes part of the index file names, and recovery looks for "Video" and "Audio"
// literally; a change here would hide existing files from it.
const char* FileWriterStream::StreamTypeName() const {
    switch (m_streamType) {
    case 1:
        return "Video";
    case 2:
        return "Audio";
    default:
        return "Unk";
    }
}

const char* FileWriterStream::StreamErrorText() const {
    return FileWriterErrorText(m_errorCode);
}

// Keeps and logs the first error only, and an Ok code cannot clear it. Callers set errno to 0
// before the operation, so a 0 here means that the system reported nothing.
void FileWriterStream::SetStreamError(int code, const std::string& what) {
    if (m_errorCode != FileWriterOk || code == FileWriterOk)
        return;
    const int savedErrno = errno;
    m_errorCode = code;
    DebugLog("FileWriterStream: %s stream %d: %s %s (%s)", StreamTypeName(), m_streamNumber,
             FileWriterErrorText(code), what, savedErrno ? std::strerror(savedErrno) : "no system error");
}

// A value below 1 leaves the old scale in force, because durations are divided by it.
void FileWriterStream::SetTimeScale(int timeScale) {
    if (timeScale < 1) {
        DebugLog("FileWriterStream::SetTimeScale: %s stream %d: time scale %d refused, keeping %d",
                 StreamTypeName(), m_streamNumber, timeScale, int(m_timeScale));
        return;
    }
    m_timeScale = timeScale;
}

// Only forms the names; no file is made here. For "a.mp4", number 0 and video, the first is
// "a.mp4_0_Video_frameduration.hdr_tmp".
void FileWriterStream::StreamInit(const std::string& outputPath, int number) {
    m_streamNumber = number;
    const std::string base = outputPath + "_" + std::to_string(number) + "_" + StreamTypeName();
    for (int kind = 0; kind < IndexFileKinds; ++kind)
        m_indexFileNames[kind] = base + kIndexSuffixes[kind];
}

// Each call writes the frame before the one it is given. With times 0, 40 and 80, the second call
// writes the first frame with 40, the third call the second frame with 40, and the null call the
// third frame.
bool FileWriterStream::WriteHeader(const FileWriterFrameHeader* header) {
    if (m_errorCode != FileWriterOk)
        return false;
    if (!header) {
        // End of stream: the held frame lasts until the end set, else as long as the one before it.
        if (m_hasPending) {
            // A frame held at 80 lasts 20 when the end is 100. With an end of 80 or less, or one
            // too far off for 32 bits, it takes the previous duration.
            const int64_t untilEnd = m_endTime - m_pending.time;
            m_pending.duration = int32_t(untilEnd > 0 && untilEnd <= INT32_MAX ? untilEnd : m_lastDuration);
            PushHeader(m_pending);
        }
        return m_errorCode == FileWriterOk;
    }
    if (!m_hasPending) {
        // The stream starts at 0 whatever the first frame's time; its duration is the second's time.
        m_pending = *header;
        m_pending.time = 0;
        m_hasPending = true;
        return true;
    }
    int64_t d = header->time - m_pending.time;
    m_lastDuration = d;
    // A frame that is not later than the held one still gives it one tick: held at 80, next at 70,
    // the difference of -10 becomes 1. The new frame keeps its own time of 70 for the next
    // difference.
    if (d <= 0) {
        DebugLog("FileWriterStream::WriteHeader: *** Frame Duration is negative %i", int(d));
        d = 1;
        m_lastDuration = 1;
    }
    m_pending.duration = int32_t(d);
    PushHeader(m_pending);
    m_pending = *header;
    return m_errorCode == FileWriterOk;
}

// -1 in the minimum and maximum means that no frame has been counted yet. This runs before the
// records are appended, so after a failed append the sum already includes a frame that
// m_frameCount does not.
void FileWriterStream::CalculateStatistics(FileWriterFrameHeader& header) {
    header.index = uint32_t(m_frameCount);
    const int64_t duration = header.duration;
    m_durationSum += duration;
    if (m_durationMin == -1 || m_durationMin > duration)
        m_durationMin = duration;
    if (m_durationMax == -1 || m_durationMax < duration)
        m_durationMax = duration;
}

// Appends the frame's records and counts the frame last. A failure part way can leave the files
// with different lengths, which IndexComplete detects against the count. The key frame file gets
// only the numbers of key frames, counted from 0: with keys at the first and the 26th frame it
// holds 0 and 25.
void FileWriterStream::PushHeader(FileWriterFrameHeader& header) {
    CalculateStatistics(header);
    const int64_t duration = header.duration;
    const uint32_t frameNumber = uint32_t(m_frameCount);
    const uint32_t size = header.size;
    const int64_t position = header.position;
    if (!AppendRecord(Durations, &duration, sizeof duration))
        return;
    if (header.key && !AppendRecord(KeyFrames, &frameNumber, sizeof frameNumber))
        return;
    if (!AppendRecord(Sizes, &size, sizeof size) || !AppendRecord(Positions, &position, sizeof position))
        return;
    if (position > m_positionMax)
        m_positionMax = position;
    ++m_frameCount;
}

// The file object is made with the first record of its kind, so a kind without records has none.
bool FileWriterStream::AppendRecord(IndexFileKind kind, const void* record, size_t width) {
    std::unique_ptr<FileWriterIndexFile>& file = m_indexFiles[kind];
    if (!file)
        file = std::make_unique<FileWriterIndexFile>(m_indexFileNames[kind]);
    errno = 0;
    const int error = file->Append(record, width);
    if (error != FileWriterOk)
        SetStreamError(error, file->Name());
    return error == FileWriterOk;
}

void FileWriterStream::Stop() {
    if (m_stopped)
        return;
    // Set before the null call, which does not release the held frame: a second one would write it
    // again. The flush follows, so that this last frame's records go out too.
    m_stopped = true;
    WriteHeader(nullptr);
    for (const std::unique_ptr<FileWriterIndexFile>& file : m_indexFiles) {
        errno = 0;
        if (file && file->Flush() != FileWriterOk)
            SetStreamError(FileWriterCantWrite, file->Name());
    }
}

// A file that was never made or is not open counts as empty.
uint64_t FileWriterStream::RecordCount(IndexFileKind kind) const {
    const std::unique_ptr<FileWriterIndexFile>& file = m_indexFiles[kind];
    return file && file->IsOpen() ? file->Count() : 0;
}

uint64_t FileWriterStream::GetFrameDurationCount() const {
    return RecordCount(Durations);
}
uint64_t FileWriterStream::GetKeyFrameCount() const {
    return RecordCount(KeyFrames);
}
uint64_t FileWriterStream::GetFrameSizeCount() const {
    return RecordCount(Sizes);
}
uint64_t FileWriterStream::GetFramePositionCount() const {
    return RecordCount(Positions);
}

// Every frame has one duration, one size and one position, but not every frame is a key frame.
// With 100 frames and 99 sizes the index is not complete.
bool FileWriterStream::IndexComplete() const {
    const uint64_t frames = uint64_t(m_frameCount);
    return GetFrameDurationCount() == frames && GetFrameSizeCount() == frames &&
           GetFramePositionCount() == frames && GetKeyFrameCount() <= frames;
}

// Returns how many records were read, which may be fewer than asked for, and 0 without a file.
// `width` has to be the one the records were appended with; the callers below take it from the
// type of `out`: 8 bytes for durations and positions, 4 for key frames and sizes.
int64_t FileWriterStream::ReadRecords(IndexFileKind kind, int64_t start, int64_t count, size_t width,
                                      void* out) {
    const std::unique_ptr<FileWriterIndexFile>& file = m_indexFiles[kind];
    if (!file)
        return 0;
    int error = FileWriterOk;
    errno = 0;
    const int64_t got = file->Read(start, count, width, out, error);
    if (error != FileWriterOk)
        SetStreamError(error, file->Name());
    return got;
}

int64_t FileWriterStream::GetFrameDurationBuffer(int64_t start, int64_t count, int64_t* out) {
    return ReadRecords(Durations, start, count, sizeof *out, out);
}

int64_t FileWriterStream::GetKeyFrameIndex(int64_t start, int64_t count, uint32_t* out) {
    return ReadRecords(KeyFrames, start, count, sizeof *out, out);
}

int64_t FileWriterStream::GetFrameSizeBuffer(int64_t start, int64_t count, uint32_t* out) {
    return ReadRecords(Sizes, start, count, sizeof *out, out);
}

int64_t FileWriterStream::GetFramePositionBuffer(int64_t start, int64_t count, int64_t* out) {
    return ReadRecords(Positions, start, count, sizeof *out, out);
}

// Flushes without ending the stream: the frame still held back is not in the files yet.
void FileWriterStream::FlushIndex() {
    for (const std::unique_ptr<FileWriterIndexFile>& file : m_indexFiles) {
        errno = 0;
        if (file && file->Flush() != FileWriterOk)
            SetStreamError(FileWriterCantWrite, file->Name());
    }
}

// Has to give the same name that WriteSetup forms, or recovery will not find the record.
std::string FileWriterStream::SetupFileName(const std::string& outputPath, int number, const char* typeName) {
    return outputPath + "_" + std::to_string(number) + "_" + typeName + "_setup.hdr_tmp";
}

bool FileWriterStream::WriteSetup(const std::string& text) {
    if (m_setupWritten)
        return true;
    // Set before the attempt, so there is only one: later calls answer true even when it failed.
    // Whether the record reached the disk is told by m_setupStored, and the text and path are kept
    // for storing it later.
    m_setupWritten = true;
    // The index file names carry the output path; the setup record sits beside them.
    const std::string& any = m_indexFileNames[Durations];
    // Swaps the ending of the duration file's name: "a.mp4_0_Video" stays and "_setup.hdr_tmp" is
    // added. Before StreamInit the name is empty and too short, so the call fails.
    const std::string suffix = kIndexSuffixes[Durations];
    if (any.size() < suffix.size())
        return false;
    m_setupText = text;
    m_setupPath = any.substr(0, any.size() - suffix.size()) + "_setup.hdr_tmp";
    m_setupFile = std::make_unique<FileWriterIndexFile>(m_setupPath);
    errno = 0;
    if (m_setupFile->Append(text.data(), text.size()) != FileWriterOk ||
        m_setupFile->Sync() != FileWriterOk) {
        // Without it the file cannot be finished after a crash, but the recording itself goes on.
        DebugLog("FileWriterStream: %s stream %d: cannot store the setup record %s (%s)", StreamTypeName(),
                 m_streamNumber, m_setupFile->Name(), std::strerror(errno));
        return false;
    }
    m_setupStored = true;
    return true;
}

// Includes the setup record, because recovery cannot rebuild the stream from the frame index
// alone.
void FileWriterStream::KeepIndexFiles() {
    for (const std::unique_ptr<FileWriterIndexFile>& file : m_indexFiles)
        if (file)
            file->Keep();
    if (m_setupFile)
        m_setupFile->Keep();
}

// `mediaEnd` is the size of the media file, the limit for a whole frame. The index files
// themselves are cut here, and after a false answer the stream may be only partly set up and
// should not be used further.
bool FileWriterStream::Adopt(int64_t mediaEnd) {
    const size_t widths[IndexFileKinds] = {sizeof(int64_t), sizeof(uint32_t), sizeof(uint32_t),
                                           sizeof(int64_t)};
    for (int kind = 0; kind < IndexFileKinds; ++kind) {
        auto file = std::make_unique<FileWriterIndexFile>(m_indexFileNames[kind]);
        if (!file->Adopt(widths[kind])) {
            // A stream without a single key frame has no key frame file.
            if (kind == KeyFrames && ::access(m_indexFileNames[kind].c_str(), F_OK) != 0)
                continue;
            return false;
        }
        m_indexFiles[kind] = std::move(file);
    }
    // No frame is held back in an adopted stream, so a later Stop has nothing to write and returns
    // at once.
    m_stopped = true;
    // The files may end at different frames after a crash, so the shortest decides: 500 durations,
    // 498 sizes and 499 positions leave 498 frames.
    int64_t frames = int64_t(std::min({RecordCount(Durations), RecordCount(Sizes), RecordCount(Positions)}));
    // Frames are appended in file order: cut from the end those whose bytes did not reach the disk.
    m_frameCount = frames;
    // Goes back from the last frame to the first one that fits. With a limit of 1000, 100 bytes at
    // 950 are dropped, and 100 bytes at 850 fit and set m_mediaEnd to 950.
    while (frames > 0) {
        uint32_t size = 0;
        int64_t position = 0;
        if (GetFrameSizeBuffer(frames - 1, 1, &size) != 1 ||
            GetFramePositionBuffer(frames - 1, 1, &position) != 1)
            return false;
        if (position >= 0 && position + int64_t(size) <= mediaEnd) {
            m_mediaEnd = position + size;
            break;
        }
        --frames;
    }
    m_frameCount = frames;
    uint64_t keys = 0;
    std::vector<uint32_t> keyNumbers(size_t(RecordCount(KeyFrames)));
    if (!keyNumbers.empty() &&
        GetKeyFrameIndex(0, int64_t(keyNumbers.size()), keyNumbers.data()) != int64_t(keyNumbers.size()))
        return false;
    // Key numbers rise, so counting stops at the first one past the kept frames. With keys 0, 25
    // and 50 and 50 frames, two stay, as number 50 would be the 51st frame.
    while (keys < keyNumbers.size() && int64_t(keyNumbers[keys]) < frames)
        ++keys;
    // Brings all files to the same last frame, which IndexComplete asks for.
    for (int kind = 0; kind < IndexFileKinds; ++kind) {
        if (m_indexFiles[kind] &&
            !m_indexFiles[kind]->Truncate(kind == KeyFrames ? keys : uint64_t(frames), widths[kind]))
            return false;
    }
    // 65536 records of 8 bytes, 512 KiB, used for the durations and then for the positions.
    std::vector<int64_t> block(65536);
    for (int64_t start = 0; start < frames;) {
        const int64_t got = GetFrameDurationBuffer(start, int64_t(block.size()), block.data());
        // Frames are still expected here, so an empty read is a failure; going on would loop
        // forever.
        if (got <= 0)
            return false;
        for (int64_t i = 0; i < got; ++i) {
            const int64_t duration = block[size_t(i)];
            // The same sums as in CalculateStatistics; the two have to stay alike, or an adopted
            // stream would differ from one written in a single run.
            m_durationSum += duration;
            if (m_durationMin == -1 || m_durationMin > duration)
                m_durationMin = duration;
            if (m_durationMax == -1 || m_durationMax < duration)
                m_durationMax = duration;
        }
        start += got;
    }
    for (int64_t start = 0; start < frames;) {
        const int64_t got = GetFramePositionBuffer(start, int64_t(block.size()), block.data());
        if (got <= 0)
            return false;
        for (int64_t i = 0; i < got; ++i)
            m_positionMax = std::max(m_positionMax, block[size_t(i)]);
        start += got;
    }
    // Also catches an error that a read recorded although it delivered records.
    return m_errorCode == FileWriterOk;
}
