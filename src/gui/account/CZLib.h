#pragma once

#include <QString>

#include <minizip/zip.h>

// A small zip writer over minizip: one archive at a time, entries deflated at level 9 with zero
// dates (stored as the DOS date 0x0020), no comments, no folder entries. Used on the stack of the
// function that writes the archive; the destructor closes an archive left open.
class CZLib {
public:
    CZLib() = default;
    virtual ~CZLib();
    CZLib(const CZLib&) = delete;
    CZLib& operator=(const CZLib&) = delete;

    // Opens the archive at `path` with minizip's append mode (0 creates a new archive).
    bool Open(const QString& path, int appendMode);
    // Creates a new archive that must not exist yet, owner-only, never through a symbolic link.
    bool OpenExclusive(const QString& path);
    bool Close();
    bool isOpen() const { return m_zip != nullptr; }

    // Adds a file as one entry named prefix + the file's own name.
    bool AddFile(const QString& filePath, const QString& prefix);
    // Adds `size` bytes from memory as one entry named prefix + name.
    bool AddData(const char* data, long long size, const QString& name, const QString& prefix);

private:
    bool openEntry(const QString& entryName);

    zipFile m_zip = nullptr;
};
