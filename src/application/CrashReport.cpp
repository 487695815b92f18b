#include "application/CrashReport.h"

#include "Control/DebugLog.h"
#include "Control/Version.h"
#include "gui/account/CZLib.h"
#include "gui/account/SaveLogs.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/PrivateFolder.h"
#include "platform/desktop/ResourcesPath.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <sstream>

namespace {

const char* const kGlobalSettingsFile = "ostrivane_global.xml";

QString markerPath(const QString& resourcesFolder) {
    return resourcesFolder + QStringLiteral(".crash_marker");
}

// Replaces an earlier archive: removes it, then creates the new one exclusively.
bool openFresh(CZLib& zip, const QString& path) {
    QFile::remove(path);
    return zip.OpenExclusive(path);
}

} // namespace

QByteArray settingsWithoutPassword(const QString& settingsPath) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(QFile::encodeName(settingsPath).constData(),
                                                             pugi::parse_default | pugi::parse_comments);
    if (!parsed)
        return {};
    for (const pugi::xpath_node& found : document.select_nodes("//password")) {
        pugi::xml_node item = found.node();
        while (item.first_child())
            item.remove_child(item.first_child());
    }
    std::ostringstream out;
    document.save(out, "\t", pugi::format_default | pugi::format_no_empty_element_tags);
    return QByteArray::fromStdString(out.str());
}

bool archiveCrashReport(const QString& resourcesFolder, const QString& targetFolder, int signal) {
    // This run never redirects the system's audio output and the crashed run's pools are gone
    // with its process, so the first two steps of the hook have nothing left to undo.
    DebugLog("CrashReport::funCallback UninstallAudioOutputFilter");
    DebugLog("CrashReport::FreeUnusedMemory");

    bool ok = true;
    DebugLog("CrashReport::funCallback begin to archive resources");
    {
        CZLib zip;
        if (!openFresh(zip, targetFolder + QStringLiteral("crashreport.zip"))) {
            DebugLog("can't open zip file");
            ok = false;
        } else {
            const SaveLogs::FileFilter blankPassword = [](CZLib* archive, const QString& path,
                                                          const QString& prefix, bool& added) {
                if (!prefix.isEmpty() || QFileInfo(path).fileName() != QLatin1String(kGlobalSettingsFile))
                    return false;
                const QByteArray content = settingsWithoutPassword(path);
                added = !content.isEmpty() && archive->AddData(content.constData(), content.size(),
                                                               QLatin1String(kGlobalSettingsFile), prefix);
                if (content.isEmpty())
                    DebugLog("CrashReport: settings file cannot be read; left out of the report");
                return true;
            };
            bool added = SaveLogs::SaveAllLogs(&zip, resourcesFolder, QString(), blankPassword);
            const QByteArray info = QByteArray("BreakpadAppVersion=") + kProgramVersion +
                                    "\nsignal=" + QByteArray::number(signal) + "\n";
            added = zip.AddData(info.constData(), info.size(), QStringLiteral("crashinfo.txt"), QString()) &&
                    added;
            zip.Close();
            if (!added) {
                DebugLog("Can't save data to zip file");
                ok = false;
            }
        }
    }
    DebugLog("CrashReport::funCallback end to archive resources");

    DebugLog("CrashReport::funCallback begin to archive log");
    {
        CZLib zip;
        if (!openFresh(zip, targetFolder + QStringLiteral("crashreport_onlylog.zip"))) {
            DebugLog("can't open zip file 2");
            ok = false;
        } else {
            const bool added =
                SaveLogs::SaveOnlyLog(&zip, resourcesFolder + QStringLiteral("qt.log"), QString());
            zip.Close();
            if (!added) {
                DebugLog("Can't save data to zip file 2");
                ok = false;
            }
        }
    }
    DebugLog("CrashReport::funCallback end to archive log");
    return ok;
}

void InstallCrashReport() {
    const QString resources = resourcesPath();
    if (resources.isEmpty())
        return;
    const std::string marker = QFile::encodeName(markerPath(resources)).toStdString();
    if (const int signal = CrashHandler::previousCrashSignal(marker)) {
        DebugLog("CrashReport: the previous run ended with signal %d", signal);
        const std::string folder = privateTemporaryFolder();
        if (folder.empty())
            DebugLog("CrashReport: no private temporary folder; no crash report written");
        else
            archiveCrashReport(resources, QFile::decodeName(folder.c_str()), signal);
    }
    if (!CrashHandler::install(marker))
        DebugLog("CrashReport: cannot open the crash marker; crashes of this run go unreported");
}

void UninstallCrashReport() {
    CrashHandler::uninstall();
}
