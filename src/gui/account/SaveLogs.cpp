/*
 * Packs the resources folder into a zip archive on the desktop, with the password elements of the
 * global settings emptied. SaveAllLogs() without arguments picks the paths, SaveAllLogsTo() opens
 * the archive, and the recursive SaveAllLogs() walks the folders and offers each file it does not
 * skip to a filter before adding it unchanged. The filter adds an edited copy made in memory, so
 * the files on disk stay as they are.
 */
#include "gui/account/SaveLogs.h"

#include "Control/DebugLog.h"
#include "gui/account/CZLib.h"
#include "platform/desktop/ResourcesPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <pugixml.hpp>

#include <sstream>

namespace {

const char* const kGlobalSettingsFile = "ostrivane_global.xml";
const char* const kCookieFile = "cookies.ini";

// Every "password" element's content removed from text that may not parse (a damaged copy, a
// save cut short): from each opening tag to its closing tag, or to the end when there is none.
QByteArray blankPasswordText(QByteArray text) {
    // The shortest match stops at the nearest closing tag, so text between two such elements
    // survives. Attributes are allowed, but a longer name such as "password2" does not match.
    static const QRegularExpression element(QStringLiteral("(<password(?:\\s[^>]*)?>).*?(</password\\s*>|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Latin-1 maps each byte to one character and back, so bytes outside the match survive
    // whatever the file's encoding is.
    return QString::fromLatin1(text).replace(element, QStringLiteral("\\1\\2")).toLatin1();
}

} // namespace

QByteArray SaveLogs::settingsWithoutPassword(const QString& settingsPath) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(QFile::encodeName(settingsPath).constData(),
                                                             pugi::parse_default | pugi::parse_comments);
    // A file that does not parse is cleaned as plain text; one that cannot be opened gives an
    // empty result, which the filter takes as unreadable.
    if (!parsed) {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? blankPasswordText(file.readAll()) : QByteArray();
    }
    for (const pugi::xpath_node& found : document.select_nodes("//password")) {
        pugi::xml_node item = found.node();
        // Loops because an element can have several children, such as text and comments.
        while (item.first_child())
            item.remove_child(item.first_child());
    }
    std::ostringstream out;
    document.save(out, "\t", pugi::format_default | pugi::format_no_empty_element_tags);
    return QByteArray::fromStdString(out.str());
}

SaveLogs::FileFilter SaveLogs::blankPasswordFilter() {
    // The global settings file and every copy of it: the ".broken" one kept after damage, a
    // temporary file a save left behind.
    return [](CZLib* archive, const QString& path, const QString& prefix, bool& added) {
        const QString name = QFileInfo(path).fileName();
        // False means "not handled", and the walk then adds the file itself. Only the top folder
        // has an empty prefix, so a file of this name in a subfolder is not treated here.
        if (!prefix.isEmpty() || !name.startsWith(QLatin1String(kGlobalSettingsFile)))
            return false;
        const QByteArray content = settingsWithoutPassword(path);
        added = !content.isEmpty() && archive->AddData(content.constData(), content.size(), name, prefix);
        if (content.isEmpty())
            DebugLog("SaveLogs: settings file %s cannot be read; left out of the archive", name);
        // True even when nothing was added: false would make the walk add the file unchanged,
        // password included.
        return true;
    };
}

// The folder must end with a slash, because names are appended directly. From "a/", subfolder "b"
// is walked as "a/b/" with prefix "b", and "c" inside it gets prefix "b/c".
bool SaveLogs::SaveAllLogs(CZLib* zip, const QString& folder, const QString& prefix,
                           const FileFilter& filter) {
    if (!zip)
        return false;
    bool added = false;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Linked folders are not walked, so a link to a parent cannot cause endless recursion.
        if (entry.isDir() && !entry.isSymLink()) {
            SaveAllLogs(zip, folder + name + QLatin1Char('/'), prefix.isEmpty() ? name : prefix + '/' + name,
                        filter);
            continue;
        }
        // Matches anywhere in the name and by case, so "tool.exe.bak" is skipped too.
        if (name.contains(QLatin1String(".exe")) || name.contains(QLatin1String(".pkg")) ||
            name == QLatin1String(kCookieFile))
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
    if (!QFileInfo::exists(desktop)) {
        if (!QDir().mkpath(desktop)) {
            DebugLog("SaveLogs: the desktop folder cannot be made");
            return false;
        }
        QFile::setPermissions(desktop, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return SaveAllLogsTo(desktop + QStringLiteral("/OstrivaneLogs.zip"), resourcesPath());
}

bool SaveLogs::SaveAllLogsTo(const QString& archivePath, const QString& resourcesFolder) {
    // An old archive that cannot be removed ends the save before anything is packed.
    if (QFile::exists(archivePath) && !QFile::remove(archivePath))
        return false;
    DebugLog(QStringLiteral("SaveLogs::SaveAllLogs (") +
             QDateTime::currentDateTime().toString(QStringLiteral("MM.dd.yyyy hh:mm")) + QStringLiteral(")"));
    CZLib zip;
    if (!zip.OpenExclusive(archivePath))
        return false;
    const bool added = SaveAllLogs(&zip, resourcesFolder, QString(), blankPasswordFilter());
    zip.Close();
    return added;
}
