/*
 * Keeps fixed-width records in one stdio file that is both appended to and read back in blocks
 * through the same handle. Append opens the file on first use and writes after the last record,
 * while Read seeks to the start record times the width. The shared m_reading flag tells Append
 * that the handle was moved and must go back to the end first. Reads are bounded by m_count, not
 * by the file size, so callers must pass the same width in each call on one object.
 */
#include "recording/FileWriterIndexFile.h"

#include "recording/FileWriterError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

FileWriterIndexFile::FileWriterIndexFile(std::string name) : m_name(std::move(name)) {}

FileWriterIndexFile::~FileWriterIndexFile() {
    if (!m_handle)
        return;
    std::fclose(m_handle);
    if (!m_adopted)
        ::unlink(m_name.c_str());
}

int FileWriterIndexFile::Append(const void* record, size_t width) {
    if (!m_handle) {
        if (m_name.empty())
            return FileWriterCantOpen;
        // Exclusive creation: a file or link already standing under this name is not ours to fill.
        const int fd = ::open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return FileWriterCantOpen;
        // The lock tells a later run's cleanup that a live recording still writes this index.
        ::flock(fd, LOCK_EX | LOCK_NB);
        m_handle = ::fdopen(fd, "w+");
        if (!m_handle) {
            ::close(fd);
            ::unlink(m_name.c_str());
            return FileWriterCantOpen;
        }
    }
    // stdio needs a seek between reading and writing the same stream.
    if (m_reading) {
        if (::fseeko(m_handle, 0, SEEK_END) != 0)
            return FileWriterCantWrite;
        m_reading = false;
    }
    if (std::fwrite(record, width, 1, m_handle) != 1)
        return FileWriterCantWrite;
    ++m_count;
    return FileWriterOk;
}

int FileWriterIndexFile::Flush() {
    if (m_handle && std::fflush(m_handle) != 0)
        return FileWriterCantWrite;
    return FileWriterOk;
}

int64_t FileWriterIndexFile::Read(int64_t start, int64_t count, size_t width, void* out, int& error) {
    error = FileWriterOk;
    if (!m_handle || start < 0 || count <= 0 || uint64_t(start) >= m_count)
        return 0;
    // A block reaching past the end is shortened: with 10 records, start 8 and count 5 leave 2.
    if (uint64_t(start + count) > m_count)
        count = int64_t(m_count) - start;
    // Seeking also flushes what is still buffered for writing.
    if (::fseeko(m_handle, off_t(start) * off_t(width), SEEK_SET) != 0) {
        error = FileWriterCantRead;
        return 0;
    }
    m_reading = true;
    const size_t got = std::fread(out, width, size_t(count), m_handle);
    if (got != size_t(count))
        error = FileWriterCantRead;
    return int64_t(got);
}

bool FileWriterIndexFile::Adopt(size_t width) {
    if (m_handle || m_name.empty() || width == 0)
        return false;
    // O_NOFOLLOW and the regular-file test below keep the later cut from reaching a link's target
    // or a device.
    const int fd = ::open(m_name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_handle = ::fdopen(fd, "r+");
    if (!m_handle) {
        ::close(fd);
        return false;
    }
    m_adopted = true;
    // The division drops a partial record: 70 bytes at width 8 give 8 records, and the file is cut
    // to 64 bytes.
    return Truncate(uint64_t(info.st_size) / width, width);
}

bool FileWriterIndexFile::Truncate(uint64_t count, size_t width) {
    // Buffered data has to go out first, since a later flush could write it beyond the cut and let
    // the file grow again.
    if (!m_handle || std::fflush(m_handle) != 0 || ::ftruncate(::fileno(m_handle), off_t(count * width)) != 0)
        return false;
    m_count = count;
    m_reading = true; // the next append seeks to the new end
    return true;
}

int FileWriterIndexFile::Sync() {
    if (!m_handle)
        return FileWriterOk;
    // The flush comes first because fsync covers only what has already left the stdio buffer.
    if (std::fflush(m_handle) != 0 || ::fsync(::fileno(m_handle)) != 0)
        return FileWriterCantWrite;
    return FileWriterOk;
}
