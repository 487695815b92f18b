/*
 * Finds the resources folder from the environment, creates it when missing, and on request
 * explains why it cannot be used. Both public functions start from chosenFolder, so an empty
 * answer of the first can be explained by the second, which tries the creation again to get an
 * errno. The checks run from the cheapest to a real write and stop at the first problem.
 */
#include "platform/desktop/ResourcesPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString chosenFolder() {
    const QString explicitFolder = qEnvironmentVariable("OSTRIVANE_RESOURCES");
    if (!explicitFolder.isEmpty())
        return explicitFolder;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/ostrivane");
}

QString describe(const QString& folder, const char* what) {
    return QStringLiteral("The settings folder %1 %2.").arg(folder, QString::fromUtf8(what));
}

QString describeErrno(const QString& folder, const char* what, int error) {
    return QStringLiteral("The settings folder %1 %2: %3.")
        .arg(folder, QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(error)));
}

// Creates, fills and removes a small file: a read-only or full disk answers here, before any
// setting or log is written.
int probeWrite(const QByteArray& folder) {
    // mkstemp writes the name it picked over the XXXXXX in this buffer, so unlink below removes
    // the right file.
    QByteArray name = folder + "/.write-probe-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno;
    static const char block[4096] = {};
    int error = 0;
    // fsync makes the disk take the block now; a write alone can succeed in the cache and fail
    // later.
    if (::write(fd, block, sizeof(block)) != ssize_t(sizeof(block)) || ::fsync(fd) != 0)
        error = errno != 0 ? errno : ENOSPC;
    ::close(fd);
    ::unlink(name.constData());
    return error;
}

} // namespace

QString resourcesFolderProblem(const QString& answered) {
    // cleanPath also drops the trailing "/", with which lstat would follow a link instead of
    // describing it.
    const QString folder = answered.isEmpty() ? QDir::cleanPath(chosenFolder()) : QDir::cleanPath(answered);
    const QByteArray path = QFile::encodeName(folder);
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0) {
        // Missing: resourcesPath() could not create it; ask again for the reason.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(path.constData(), 0700) != 0 || ::lstat(path.constData(), &link) != 0)
            return describeErrno(folder, "cannot be created", errno);
    }
    // lstat told of the link itself, so a dangling link is not mistaken for a missing folder. A
    // link to a folder goes on to the checks below.
    if (S_ISLNK(link.st_mode)) {
        struct stat target {};
        if (::stat(path.constData(), &target) != 0)
            return describe(folder, "is a link to something that does not exist");
        if (!S_ISDIR(target.st_mode))
            return describe(folder, "is a link to a file, not to a folder");
    } else if (!S_ISDIR(link.st_mode)) {
        return describe(folder, "is a file, not a folder");
    }
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return describeErrno(folder, "cannot be read", errno);
    if (status.st_uid != ::geteuid())
        return describe(folder, "belongs to another user");
    // Making a file in a folder takes both write and search permission.
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return describeErrno(folder, "cannot be written", errno);
    if (const int error = probeWrite(path))
        return describeErrno(folder, "cannot be written", error);
    return {};
}

QString resourcesPath() {
    const QString folder = QDir::cleanPath(chosenFolder());
    if (!QDir(folder).exists()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent))
            return {};
        // mkpath made just the parents, so that this call gives the last folder its 0700. EEXIST
        // means something took the name since the check, or a non-folder holds it; the path is
        // still answered.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    return folder + QLatin1Char('/');
}
