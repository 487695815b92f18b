/*
 * Writes zip archives through minizip, from files or from memory. One of the two open calls comes
 * first, each addition then opens, fills and closes one entry, and closing the archive writes its
 * directory. Opening again or destroying the object closes the current archive, but only an
 * explicit Close reports whether that worked.
 */
#include "gui/account/CZLib.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBlockSize = 4096;

// minizip's file opener, made exclusive: O_EXCL | O_NOFOLLOW, mode 0600.
voidpf ZCALLBACK openExclusive(voidpf opaque, const char* filename, int mode) {
    if (!(mode & ZLIB_FILEFUNC_MODE_CREATE))
        return nullptr;
    const int fd = ::open(filename, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "w+b");
    // A failed fdopen does not take over the descriptor, so it is closed here.
    if (!file)
        ::close(fd);
    (void)opaque;
    return file;
}

} // namespace

CZLib::~CZLib() {
    Close();
}

bool CZLib::Open(const QString& path, int appendMode) {
    Close();
    m_zip = zipOpen(QFile::encodeName(path).constData(), appendMode);
    return m_zip != nullptr;
}

bool CZLib::OpenExclusive(const QString& path) {
    Close();
    zlib_filefunc_def functions;
    fill_fopen_filefunc(&functions);
    // Only the opener is replaced. The remaining default functions work on a FILE pointer, which
    // is why openExclusive returns one.
    functions.zopen_file = openExclusive;
    m_zip = zipOpen2(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE, nullptr, &functions);
    return m_zip != nullptr;
}

bool CZLib::Close() {
    if (!m_zip)
        return false;
    const int rc = zipClose(m_zip, nullptr);
    // The handle is dropped even after an error, since zipClose has released it; a second Close
    // returns false.
    m_zip = nullptr;
    return rc == ZIP_OK;
}

bool CZLib::openEntry(const QString& entryName) {
    zip_fileinfo info{}; // every date field zero: minizip stores the DOS date 0x0020, time 0
    return zipOpenNewFileInZip(m_zip, entryName.toLocal8Bit().constData(), &info, nullptr, 0, nullptr, 0,
                               nullptr, Z_DEFLATED, 9) == ZIP_OK;
}

bool CZLib::AddFile(const QString& filePath, const QString& prefix) {
    if (!m_zip)
        return false;
    QFile file(filePath);
    // Opened before the entry is begun, so an unreadable file leaves no empty entry behind.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!openEntry(prefix + QFileInfo(filePath).fileName()))
        return false;
    bool ok = true;
    char block[kBlockSize];
    for (;;) {
        const qint64 read = file.read(block, kBlockSize);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        if (zipWriteInFileInZip(m_zip, block, unsigned(read)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    // The entry is closed after a failed read or write too, because the next one needs it
    // finished. An empty file gives an empty entry and true.
    return zipCloseFileInZip(m_zip) == ZIP_OK && ok;
}

bool CZLib::AddData(const char* data, long long size, const QString& name, const QString& prefix) {
    // The size must fit minizip's 32-bit length: 4294967295 passes, and one more would wrap to 0.
    // Unlike an empty file, empty data is refused.
    if (!m_zip || !data || size <= 0 || size > 0xFFFFFFFFLL)
        return false;
    if (!openEntry(prefix + name))
        return false;
    const bool written = zipWriteInFileInZip(m_zip, data, unsigned(size)) == ZIP_OK;
    return zipCloseFileInZip(m_zip) == ZIP_OK && written;
}
