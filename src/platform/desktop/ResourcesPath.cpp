#include "platform/desktop/ResourcesPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

} // namespace

QString resourcesPath() {
    const QString folder = QDir::cleanPath(chosenFolder());
    if (!QDir(folder).exists()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent))
            return {};
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    return folder + QLatin1Char('/');
}
