/*
 * Carries the file and stream handling beneath a container writer. WriteFrame checks the writer's
 * state, stores a stream's setup record, flushes at key frames, writes the bytes and then passes
 * the header with its file position to the stream. m_fileError ties the paths together: once set,
 * writes and seeks do nothing until the next open. Stop must come before Close, because Close
 * deletes the streams from which the durations are taken.
 */
#include "recording/FileWriterBase.h"

#include "Control/DebugLog.h"
#include "recording/FileWriterError.h"
#include "recording/FileWriterStream.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FileWriterBase::FileWriterBase() = default;

FileWriterBase::~FileWriterBase() {
    if (m_file)
        FileWriterBase::Close();
}

// Starts a new run of writing on `path`: the previous file closed, the error state cleared and the
// large write buffer set. A larger buffer than stdio's own turns most frames into a copy instead of a
// system call.
bool FileWriterBase::OpenWith(const std::string& path, const char* mode) {
    // Close is virtual, so a container writer's own version runs here. Its result is dropped, and
    // the error state is reset for the new file.
    if (m_file)
        Close();
    m_path = path;
    m_fileError = 0;
    m_stopped = false;
    m_refusalLogged = false;
    m_file = std::fopen(path.c_str(), mode);
    if (!m_file)
        return false;
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kFileBufferBytes);
    // setvbuf must come before the first read or write, and the 262144-byte buffer must stay
    // allocated until fclose, so it is a member kept from file to file.
    std::setvbuf(m_file, m_buffer.get(), _IOFBF, kFileBufferBytes);
    return true;
}

bool FileWriterBase::Open(const std::string& path) {
    if (path.empty())
        return false;
    if (!OpenWith(path, "wb")) {
        DebugLog("FileWriterBase::Open: Error. Can't open file for writing %s", path);
        return false;
    }
    for (const std::unique_ptr<FileWriterStream>& stream : m_streams)
        stream->StreamInit(m_path, stream->StreamNumber());
    return true;
}

bool FileWriterBase::Reopen(const std::string& path) {
    if (path.empty())
        return false;
    if (!OpenWith(path, "r+be")) {
        DebugLog("FileWriterBase::Reopen: Error. Can't open file for update %s: %s", path,
                 std::strerror(errno));
        return false;
    }
    if (::fseeko(m_file, 0, SEEK_END) != 0) {
        SetFileError(2, "seek");
        return false;
    }
    return true;
}

bool FileWriterBase::TruncateAt(int64_t end) {
    // Buffered bytes go out before the cut; flushed later, they could land behind it and lengthen
    // the file again.
    if (!m_file || std::fflush(m_file) != 0 || ::ftruncate(::fileno(m_file), off_t(end)) != 0) {
        SetFileError(2, "truncate");
        return false;
    }
    return FileSeek(end);
}

std::string FileWriterBase::SetupRecord(const FileWriterStream&) const {
    return {};
}

bool FileWriterBase::Close() {
    StreamClean();
    CloseFile();
    return m_fileError == 0;
}

void FileWriterBase::CloseFile() {
    if (!m_file)
        return;
    // Zeroed so that SetFileError can tell a system error from a failure that set no errno.
    errno = 0;
    // fclose writes out what stdio still buffers; its failure is a write failure of the file.
    if (std::fclose(m_file) != 0)
        SetFileError(2, "close");
    // fclose ends the FILE even when it fails, so the pointer must not be used or closed again.
    m_file = nullptr;
}

// The shortest stream sets each duration. With video of 10 s and audio of 9.5 s at 90000 ticks per
// second, the video duration is 900000 and the movie and audio durations are 855000. A negative
// length means no such stream was seen yet.
void FileWriterBase::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    double shortest = -1, shortestAudio = -1, shortestVideo = -1;
    auto keepShorter = [](double& kept, double length) {
        if (kept < 0 || kept > length)
            kept = length;
    };
    for (const std::unique_ptr<FileWriterStream>& stream : m_streams) {
        stream->Stop();
        const double seconds = double(stream->Duration()) / stream->TimeScale();
        keepShorter(shortest, seconds);
        if (stream->GetStreamType() == 2)
            keepShorter(shortestAudio, seconds);
        if (stream->GetStreamType() == 1)
            keepShorter(shortestVideo, seconds);
    }
    m_movieDuration = int64_t(shortest * m_timeScale);
    m_audioDuration = int64_t(shortestAudio * m_timeScale);
    m_videoDuration = int64_t(shortestVideo * m_timeScale);
}

FileWriterStream* FileWriterBase::StreamAdd(std::unique_ptr<FileWriterStream> stream) {
    if (!stream) {
        DebugLog("FileWriterBase::StreamAdd: no stream given");
        return nullptr;
    }
    stream->StreamInit(m_path, int(m_streams.size()));
    m_streams.push_back(std::move(stream));
    // The vector may move its pointers as it grows, but not the streams themselves, so the
    // returned pointer holds until StreamClean.
    return m_streams.back().get();
}

FileWriterStream* FileWriterBase::GetStream(int number) const {
    for (const std::unique_ptr<FileWriterStream>& stream : m_streams) {
        if (stream->StreamNumber() == number)
            return stream.get();
    }
    return nullptr;
}

int FileWriterBase::StreamTimeScale(int number) const {
    const FileWriterStream* stream = GetStream(number);
    return stream ? stream->TimeScale() : 1;
}

void FileWriterBase::StreamClean() {
    m_streams.clear();
}

bool FileWriterBase::WriteFrame(int number, FileWriterFrameHeader* header, const void* data, int len) {
    FileWriterStream* stream = GetStream(number);
    if (!stream || !header || len < 0 || (len > 0 && !data))
        return false;
    if (!m_file || m_stopped || header->size != uint32_t(len)) {
        // Said once per file: a caller that gets this wrong tends to get it wrong for every frame.
        if (!m_refusalLogged) {
            if (header->size != uint32_t(len))
                DebugLog(
                    "FileWriterBase::WriteFrame: frame refused, its header gives %u bytes and its data %d",
                    header->size, len);
            else
                DebugLog("FileWriterBase::WriteFrame: frame refused, the file %s is %s", m_path,
                         m_file ? "stopped" : "not open");
        }
        m_refusalLogged = true;
        return false;
    }
    if (m_fileError != 0 || stream->GetStreamError() != 0)
        return false;
    if (!stream->SetupWritten()) {
        const std::string setup = SetupRecord(*stream);
        if (!setup.empty())
            stream->WriteSetup(setup);
    }
    if (header->key && m_keyFrameFlushes) {
        // At a key frame the media and the index so far go out to the file (not synced), so a crash
        // loses at most the group of pictures being written.
        FileFlush();
        // The media goes out before the index, so that flushed entries do not name bytes the file
        // has not received. The current frame is not written yet.
        for (const std::unique_ptr<FileWriterStream>& each : m_streams)
            each->FlushIndex();
    }
    header->position = FilePos();
    Write_buffer(data, size_t(len));
    // A frame whose write failed is not handed to the stream, so the index does not list it.
    if (m_fileError != 0)
        return false;
    return stream->WriteHeader(header);
}

void FileWriterBase::SetFileError(int code, const char* operation) {
    if (m_fileError != 0)
        return;
    // Saved before logging, which may change errno.
    const int savedErrno = errno;
    m_fileError = code;
    DebugLog("FileWriterBase: %s of %s failed: %s", operation, m_path,
             savedErrno ? std::strerror(savedErrno) : "short write");
}

bool FileWriterBase::AllStreamsSound() const {
    if (m_fileError != 0)
        return false;
    for (const std::unique_ptr<FileWriterStream>& stream : m_streams) {
        if (stream->GetStreamError() != 0 || !stream->IndexComplete())
            return false;
    }
    return true;
}

void FileWriterBase::Write_buffer(const void* data, size_t len) {
    if (!m_file || m_fileError != 0 || len == 0)
        return;
    errno = 0;
    // Success only means that stdio took the bytes; a full disk may show up later, at a flush,
    // seek or close.
    if (std::fwrite(data, 1, len, m_file) != len)
        SetFileError(2, "write");
}

void FileWriterBase::Write_byte(int v) {
    const uint8_t b = uint8_t(v);
    Write_buffer(&b, 1);
}

// Host order: a little-endian machine stores 0x1234 as 34 12, and Write_usintI swaps the value
// first to get 12 34.
void FileWriterBase::Write_usint(uint16_t v) {
    Write_buffer(&v, sizeof v);
}
void FileWriterBase::Write_uint(uint32_t v) {
    Write_buffer(&v, sizeof v);
}
void FileWriterBase::Write_long(uint64_t v) {
    Write_buffer(&v, sizeof v);
}

bool FileWriterBase::FileSeek(int64_t offset) {
    if (!m_file || m_fileError != 0)
        return false;
    errno = 0;
    // Seeking writes out the stdio buffer first, so a failed seek may be a failed write.
    if (::fseeko(m_file, off_t(offset), SEEK_SET) != 0) {
        SetFileError(2, "seek");
        return false;
    }
    return true;
}

int64_t FileWriterBase::FilePos() {
    if (!m_file)
        return -1;
    errno = 0;
    // ftello counts the bytes still in the stdio buffer, so no flush is needed for a correct
    // offset.
    const off_t pos = ::ftello(m_file);
    if (pos < 0)
        SetFileError(2, "tell");
    return int64_t(pos);
}

bool FileWriterBase::FileFlush() {
    if (!m_file || m_fileError != 0)
        return false;
    errno = 0;
    if (std::fflush(m_file) != 0) {
        SetFileError(2, "flush");
        return false;
    }
    return true;
}

// For a box begun at 1000, with the offset now at 1500 and extra 0, 500 is written at 1000 and the
// last seek returns to 1500 for further appending. The cast keeps 32 bits, so 4 GiB or more needs
// the 64-bit form.
void FileWriterBase::WriteHeaderSize32(int64_t start, int64_t extra) {
    const int64_t end = FilePos();
    if (!FileSeek(start))
        return;
    Write_uintI(uint32_t(end - start + extra));
    FileSeek(end);
}

void FileWriterBase::WriteHeaderSize64(int64_t start, int64_t extra) {
    const int64_t end = FilePos();
    // The first 8 bytes hold the 32-bit size field and the box type, so the large size sits behind
    // them; the value still counts from start.
    if (!FileSeek(start + 8))
        return;
    Write_longI(uint64_t(end - start + extra));
    FileSeek(end);
}
