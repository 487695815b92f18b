#include "gui/account/SaveLogs.h"

#include "Control/DebugLog.h"
#include "gui/account/CZLib.h"
#include "platform/desktop/ResourcesPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

bool SaveLogs::SaveAllLogs(CZLib* zip, const QString& folder, const QString& prefix,
                           const FileFilter& filter) {
    if (!zip)
        return false;
    bool added = false;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            SaveAllLogs(zip, folder + name + QLatin1Char('/'), prefix.isEmpty() ? name : prefix + '/' + name,
                        filter);
            continue;
        }
        if (name.contains(QLatin1String(".exe")) || name.contains(QLatin1String(".pkg")))
            continue;
        const QString entryPrefix = prefix.isEmpty() ? QString() : prefix + '/';
        bool fileAdded = false;
        if (!(filter && filter(zip, folder + name, entryPrefix, fileAdded)))
            fileAdded = zip->AddFile(folder + name, entryPrefix);
        added = added || fileAdded;
    }
    return added;
}

bool SaveLogs::SaveOnlyLog(CZLib* zip, const QString& filePath, const QString& prefix) {
    if (!zip)
        return false;
    return zip->AddFile(filePath, prefix.isEmpty() ? prefix : prefix + '/');
}

bool SaveLogs::SaveAllLogs() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return SaveAllLogsTo(desktop + QStringLiteral("/OstrivaneLogs.zip"), resourcesPath());
}

bool SaveLogs::SaveAllLogsTo(const QString& archivePath, const QString& resourcesFolder) {
    if (QFile::exists(archivePath) && !QFile::remove(archivePath))
        return false;
    DebugLog(QStringLiteral("SaveLogs::SaveAllLogs (") +
             QDateTime::currentDateTime().toString(QStringLiteral("MM.dd.yyyy hh:mm")) + QStringLiteral(")"));
    CZLib zip;
    if (!zip.OpenExclusive(archivePath))
        return false;
    const bool added = SaveAllLogs(&zip, resourcesFolder, QString());
    zip.Close();
    return added;
}
