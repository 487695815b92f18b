#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// One temporary index file of a stream: fixed-width records appended in host byte order and read
// back in blocks when the container's index is written.
//
// The file is created on the first record, exclusively (an existing file of the same name is never
// reused or truncated) and owner-only; it is closed and removed when this object goes. A file this
// object did not create is left alone.
class FileWriterIndexFile {
public:
    explicit FileWriterIndexFile(std::string name);
    ~FileWriterIndexFile();
    FileWriterIndexFile(const FileWriterIndexFile&) = delete;
    FileWriterIndexFile& operator=(const FileWriterIndexFile&) = delete;

    // Appends one record of `width` bytes, creating the file first when needed. Returns a
    // FileWriterError code; a record is counted only when it was written. errno tells why on failure.
    int Append(const void* record, size_t width);
    // Pushes buffered records to the file. Returns a FileWriterError code.
    int Flush();
    // Copies up to `count` records of `width` bytes, beginning with record `start`, into `out` and
    // returns how many; 0 while the file is not open. `error` gets a FileWriterError code.
    int64_t Read(int64_t start, int64_t count, size_t width, void* out, int& error);

    // Takes over a file a previous run left: opens it, locks it (false when another process holds
    // it or it cannot be opened) and cuts a torn last record. An adopted file is never removed here.
    bool Adopt(size_t width);
    // Cuts the file to its first `count` records.
    bool Truncate(uint64_t count, size_t width);
    // Writes out what is buffered and syncs it to the disk.
    int Sync();
    // The file stays on disk when this object goes, so a recording that failed can be finished later.
    void Keep() { m_adopted = true; }

    bool IsOpen() const { return m_handle != nullptr; }
    uint64_t Count() const { return m_count; }
    const std::string& Name() const { return m_name; }

private:
    FILE* m_handle = nullptr;
    std::string m_name;
    uint64_t m_count = 0;
    bool m_adopted = false; // stays on disk
    bool m_reading = false; // the last operation on the handle was a read
};
