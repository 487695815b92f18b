#pragma once

#include <QString>

#include <functional>

class CZLib;

// Packs the resources folder (logs beside settings) into zip archives for support.
class SaveLogs {
public:
    // Lets a caller put a file in the archive in another form (the crash report blanks the stored
    // password this way): answers true when it handled the file itself, setting `added`.
    using FileFilter =
        std::function<bool(CZLib* zip, const QString& path, const QString& prefix, bool& added)>;

    // Adds every file under `folder` (ending in "/") recursively, entry names starting with
    // `prefix`; names containing ".exe" or ".pkg" and the cookie file "cookies.ini" are left out.
    // True when at least one file of this folder itself was added.
    static bool SaveAllLogs(CZLib* zip, const QString& folder, const QString& prefix,
                            const FileFilter& filter = {});
    // Adds one file under prefix + "/" (no folder for an empty prefix).
    static bool SaveOnlyLog(CZLib* zip, const QString& filePath, const QString& prefix);
    // Writes "OstrivaneLogs.zip" on the user's desktop (made 0700 when missing) from the
    // resources folder, the stored password blanked.
    static bool SaveAllLogs();
    // The same into `archivePath` from `resourcesFolder`; what SaveAllLogs() runs.
    static bool SaveAllLogsTo(const QString& archivePath, const QString& resourcesFolder);

    // Puts the top-level global settings file, and every file whose name begins with its name (the
    // ".broken" copy of a damaged one), in the archive with every "password" item emptied, and
    // leaves out one that cannot be read. Both support archives use it.
    static FileFilter blankPasswordFilter();
    // The global settings file with every "password" item emptied; a file that does not parse has
    // the text of each "password" element removed up to its end tag (or the file's end). Empty when
    // the file cannot be read.
    static QByteArray settingsWithoutPassword(const QString& settingsPath);
};
