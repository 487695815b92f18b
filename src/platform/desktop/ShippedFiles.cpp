/*
 * Locates the files shipped with the program and copies those the resources folder lacks.
 * Translations follow another rule than the rest: one that differs from the shipped copy is
 * removed and copied anew, so a second run with nothing changed copies nothing.
 */
#include "platform/desktop/ShippedFiles.h"

#include "Control/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// The program's own translation belongs to the program, not to the user: a copy that another
// version left in the resources folder would show that version's texts.
bool isTranslation(const QString& name) { return name.endsWith(QLatin1String(".qm")); }

// A file that cannot be opened counts as different. The sizes are compared first, which spares
// reading both files when they already disagree.
bool differsFrom(const QString& shipped, const QString& copy) {
    QFile a(shipped), b(copy);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return true;
    return a.size() != b.size() || a.readAll() != b.readAll();
}

} // namespace

QString shippedFilesFolder() {
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ostrivane/");
    // applicationDirPath needs a QCoreApplication; without one the path built above is meaningless
    // and the source folder is used.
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
        // exists() follows links and denies a dangling one; isSymLink() keeps such a link from
        // being taken for a free name.
        const bool there = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
        if (there && !(isTranslation(name) && differsFrom(shippedFolder + name, target)))
            continue;
        // QFile::copy does not overwrite, so the old translation has to go first.
        if (there && !QFile::remove(target)) {
            DebugLog("the translation %s in the resources folder cannot be replaced by the program's own", name);
            continue;
        }
        if (!QFile::copy(shippedFolder + name, target)) {
            DebugLog("default file %s cannot be copied into the resources folder", name);
            continue;
        }
        // The copy takes over the shipped file's permissions, which may lack the owner's write
        // bit.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        copied << name;
    }
    return copied;
}
