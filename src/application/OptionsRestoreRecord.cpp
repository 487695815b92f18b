/*
 * Stores settings as a small text file of item=value lines and puts them back into the global
 * settings document. write() and read() mirror each other's encoding, and giveBackInterruptedRun()
 * joins read(), the XML manager and remove(). The file's existence is itself the sign that a run
 * was interrupted.
 */
#include "application/OptionsRestoreRecord.h"

#include "Control/DebugLog.h"
#include "settings/QuorvinSettings.h"
#include "settings/SettingsBase.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <utility>

namespace {

constexpr const char* kRecordName = ".options_restore";
constexpr const char* kGlobalSection = "global";

} // namespace

OptionsRestoreRecord::OptionsRestoreRecord(std::string settingsFolder) : m_folder(std::move(settingsFolder)) {}

// Plain joining, so the folder needs its final slash: /a/ gives /a/.options_restore.
std::string OptionsRestoreRecord::path() const {
    return m_folder + kRecordName;
}

// An item newly passed to write() must be listed here too, or read() drops it.
bool OptionsRestoreRecord::isRestorable(const std::string& item) {
    for (const char* known : {"rtmp_quorvin_channel", "rtmp_preview_only", "settings_level", "NoAudioWarning",
                              "autolive"}) {
        if (item == known)
            return true;
    }
    return false;
}

bool OptionsRestoreRecord::write(const Values& values) const {
    // One "item=value" line each, the value percent-encoded so that any text fits on its line.
    QByteArray text;
    // A value of "a b=c" for autolive becomes autolive=a%20b%3Dc; a line break becomes %0A.
    for (const auto& [item, value] : values)
        text += QByteArray::fromStdString(item) + '=' + QByteArray::fromStdString(value).toPercentEncoding() + '\n';
    // QSaveFile writes to a temporary file and replaces the record only in commit(), so a failed
    // write leaves an earlier record intact. The permissions are narrowed before the values go in.
    QSaveFile file(QFile::decodeName(path().c_str()));
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    file.write(text) == text.size() && file.commit();
    if (!ok)
        DebugLog("AutoStartFromCommandLine: cannot keep the replaced settings in %s (%s); they are given back "
                 "only when this run ends normally",
                 path(), file.errorString());
    return ok;
}

void OptionsRestoreRecord::remove() const {
    std::remove(path().c_str());
}

OptionsRestoreRecord::Values OptionsRestoreRecord::read(const std::string& path) {
    Values values;
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Skips the empty piece after the last line break and lines without an item name.
        if (equals <= 0)
            continue;
        const std::string item = line.left(equals).toStdString();
        if (isRestorable(item))
            values.emplace_back(item, QByteArray::fromPercentEncoding(line.mid(equals + 1)).toStdString());
    }
    return values;
}

bool OptionsRestoreRecord::giveBackInterruptedRun(const std::string& settingsFolder) {
    const OptionsRestoreRecord record(settingsFolder);
    if (!QFile::exists(QFile::decodeName(record.path().c_str())))
        return false;
    const Values values = read(record.path());
    const std::string global = settingsFolder + settings::QuorvinSettings::GLOBAL_XML;
    settings::XMLManager& manager = settings::SettingsBase::m_xmlmanager;
    const settings::XmlDocumentHandle document = manager.Load(global, kGlobalSection, false);
    for (const auto& [item, value] : values)
        manager.SetValue(document, kGlobalSection, item, value);
    if (!manager.Save(global)) {
        DebugLog("AutoStartFromCommandLine: cannot give back the settings an interrupted run's options "
                 "replaced; the record is kept for the next start");
        return false;
    }
    // Removed only after the save succeeded. Should the run end between the two, the next start
    // writes the same values again.
    record.remove();
    DebugLog("AutoStartFromCommandLine: the previous run ended without its shut-down; the %d settings its "
             "options replaced are given back",
             int(values.size()));
    return true;
}
