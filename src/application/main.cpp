#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/MsgHandler.h"
#include "platform/desktop/ResourcesPath.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>

namespace {
constexpr const char* kVersion = "20.2.39";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    noteGuiThread();

    const QString folder = resourcesPath();
    if (folder.isEmpty())
        DebugLog("resources folder cannot be created; logging to standard output only");
    else
        InitializeMsgHandling(QFile::encodeName(folder + QStringLiteral("qt.log")).constData());

    DebugLog("------- PROGRAM START -------");
    DebugLog("Program ver: %s", kVersion);
    DebugLog(FlushDebugInformation());
    DebugLog("------- PROGRAM END -------");
    return EXIT_SUCCESS;
}
