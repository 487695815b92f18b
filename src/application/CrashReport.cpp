/*
 * Reports a crash at the next start instead of during the crash itself. InstallCrashReport() asks
 * for the signal that the previous run left in a marker file in the resources folder, has two zip
 * archives written to a private temporary folder if there was one, and then installs the handler
 * for this run. Failures are logged and do not stop the start.
 */
#include "application/CrashReport.h"

#include "Control/DebugLog.h"
#include "Control/Version.h"
#include "gui/account/CZLib.h"
#include "gui/account/SaveLogs.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/PrivateFolder.h"
#include "platform/desktop/ResourcesPath.h"

#include <QFile>


namespace {

QString markerPath(const QString& resourcesFolder) {
    return resourcesFolder + QStringLiteral(".crash_marker");
}

// Replaces an earlier archive: removes it, then creates the new one exclusively.
bool openFresh(CZLib& zip, const QString& path) {
    // The result is ignored: having no earlier archive is the normal case, and one that cannot be
    // removed makes the exclusive creation fail instead.
    QFile::remove(path);
    return zip.OpenExclusive(path);
}

} // namespace

// Both folders must end in "/", because file names are appended to them directly. The archives are
// independent: a failure in the first turns the result false, but the second is still attempted.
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
            bool added = SaveLogs::SaveAllLogs(&zip, resourcesFolder, QString(), SaveLogs::blankPasswordFilter());
            const QByteArray info = QByteArray("BreakpadAppVersion=") + kProgramVersion +
                                    "\nsignal=" + QByteArray::number(signal) + "\n";
            // AddData() stands before "&& added" so that crashinfo.txt is attempted even when
            // collecting the logs failed. For signal 11 its second line reads "signal=11".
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
    // Asked before install(), which uses the same marker for this run. A signal of 0 means there
    // is nothing to report.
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
