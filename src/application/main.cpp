#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/MsgHandler.h"
#include "application/CrashReport.h"
#include "application/SystemReport.h"
#include "application/Version.h"
#include "platform/desktop/ResourcesPath.h"
#include "platform/desktop/ShippedFiles.h"
#include "platform/desktop/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>

int main(int argc, char** argv) {
    const QString folder = resourcesPath();
    SingleInstance instance(folder);
    if (!folder.isEmpty() && instance.isSecondInstance()) {
        DebugLog("second application instance can not run");
        return EXIT_SUCCESS;
    }

    QCoreApplication app(argc, argv);
    noteGuiThread();
    InstallCrashReport();

    if (folder.isEmpty())
        DebugLog("resources folder cannot be created; logging to standard output only");
    else
        InitializeMsgHandling(QFile::encodeName(folder + QStringLiteral("qt.log")).constData());

    DebugLog("\r\n\r\n------- PROGRAM START -------");
    DebugLog("Program ver: %s", kProgramVersion);
    if (!folder.isEmpty()) {
        for (const QString& name : installMissingDefaults(folder))
            DebugLog("default file %s installed", name);
    }
    if (!folder.isEmpty() && !writeSystemReport(folder + QStringLiteral("systeminfo.log")))
        DebugLog("systeminfo.log cannot be written");

    DebugLog(FlushDebugInformation());
    DebugLog("------- PROGRAM END -------");
    UninstallCrashReport();
    return EXIT_SUCCESS;
}
