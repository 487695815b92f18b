#include "recording/FileWriterStream.h"

#include "Control/DebugLog.h"
#include "recording/FileWriterError.h"
#include "recording/FileWriterIndexFile.h"

#include <cerrno>
#include <cstring>

namespace {

const char* const kIndexSuffixes[] = {"_frameduration.hdr_tmp", "_keyframe.hdr_tmp", "_framesize.hdr_tmp",
                                      "_framepos.hdr_tmp"};

} // namespace

FileWriterStream::FileWriterStream(int streamType) : m_streamType(streamType) {}

FileWriterStream::~FileWriterStream() = default;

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

void FileWriterStream::SetStreamError(int code, const std::string& what) {
    if (m_errorCode != FileWriterOk || code == FileWriterOk)
        return;
    const int savedErrno = errno;
    m_errorCode = code;
    DebugLog("FileWriterStream: %s stream %d: %s %s (%s)", StreamTypeName(), m_streamNumber,
             FileWriterErrorText(code), what, savedErrno ? std::strerror(savedErrno) : "no system error");
}

void FileWriterStream::SetTimeScale(int timeScale) {
    if (timeScale < 1) {
        DebugLog("FileWriterStream::SetTimeScale: %s stream %d: time scale %d refused, keeping %d",
                 StreamTypeName(), m_streamNumber, timeScale, int(m_timeScale));
        return;
    }
    m_timeScale = timeScale;
}

void FileWriterStream::StreamInit(const std::string& outputPath, int number) {
    m_streamNumber = number;
    const std::string base = outputPath + "_" + std::to_string(number) + "_" + StreamTypeName();
    for (int kind = 0; kind < IndexFileKinds; ++kind)
        m_indexFileNames[kind] = base + kIndexSuffixes[kind];
}

bool FileWriterStream::WriteHeader(const FileWriterFrameHeader* header) {
    if (m_errorCode != FileWriterOk)
        return false;
    if (!header) {
        // End of stream: the held frame lasts as long as the one before it.
        if (m_hasPending) {
            m_pending.duration = int32_t(m_lastDuration);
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

void FileWriterStream::CalculateStatistics(FileWriterFrameHeader& header) {
    header.index = uint32_t(m_frameCount);
    const int64_t duration = header.duration;
    m_durationSum += duration;
    if (m_durationMin == -1 || m_durationMin > duration)
        m_durationMin = duration;
    if (m_durationMax == -1 || m_durationMax < duration)
        m_durationMax = duration;
}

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
    m_stopped = true;
    WriteHeader(nullptr);
    for (const std::unique_ptr<FileWriterIndexFile>& file : m_indexFiles) {
        errno = 0;
        if (file && file->Flush() != FileWriterOk)
            SetStreamError(FileWriterCantWrite, file->Name());
    }
}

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

bool FileWriterStream::IndexComplete() const {
    const uint64_t frames = uint64_t(m_frameCount);
    return GetFrameDurationCount() == frames && GetFrameSizeCount() == frames &&
           GetFramePositionCount() == frames && GetKeyFrameCount() <= frames;
}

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
