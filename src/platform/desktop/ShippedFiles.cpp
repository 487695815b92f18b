#include "platform/desktop/ShippedFiles.h"

#include "Control/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QString shippedFilesFolder() {
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ostrivane/");
    if (QCoreApplication::instance() && QDir(installed).exists())
        return QDir::cleanPath(installed) + QLatin1Char('/');
    return QStringLiteral(OSTRIVANE_SOURCE_RESOURCES "/");
}

QStringList installMissingDefaults(const QString& resourcesFolder, const QString& shippedFolder) {
    QStringList copied;
    const QStringList names =
        QDir(shippedFolder)
            .entryList({QStringLiteral("*.xml"), QStringLiteral("*.cfg"), QStringLiteral("*.par"), QStringLiteral("*.qm")},
                       QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString target = resourcesFolder + name;
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (!QFile::copy(shippedFolder + name, target)) {
            DebugLog("default file %s cannot be copied into the resources folder", name);
            continue;
        }
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        copied << name;
    }
    return copied;
}
