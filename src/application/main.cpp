#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/MsgHandler.h"
#include "Control/Version.h"
#include "application/Application.h"
#include "application/AutoStartFromCommandLine.h"
#include "application/BroadcastSettingsQueries.h"
#include "application/CrashReport.h"
#include "application/GlobalCommander.h"
#include "application/OptionsRestoreRecord.h"
#include "application/QuitOnSignal.h"
#include "application/ShowRequest.h"
#include "application/SystemReport.h"
#include "application/TestHooks.h"
#include "application/Translation.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/widgets/ApplicationWindows.h"
#include "gui/widgets/SystemLook.h"
#include "gui/widgets/ToolkitFonts.h"
#include "h264vsofts/IppLibrary.h"
#include "platform/desktop/ResourcesPath.h"
#include "platform/desktop/SecretServiceKeyring.h"
#include "platform/desktop/ShippedFiles.h"
#include "platform/desktop/SingleInstance.h"
#include "recording/StartupRecovery.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <unistd.h>

namespace {

// The web engine refuses to start its sandbox as root (a container's only user): such a run turns
// it off, as any other user keeps it. Set before the application object exists.
bool turnOffWebSandboxForRoot() {
    if (::geteuid() != 0)
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

// A resources folder or lock that cannot be used ends the run before any setting is read: the
// reason on standard error and in a box, then a failure status.
int refuseToStart(const QString& reason) {
    std::fprintf(stderr, "ostrivane cannot start: %s\n", reason.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ostrivane"),
                    GlobalCommander::tr("Ostrivane cannot start.") + QStringLiteral("\n\n") + reason,
                    QMessageBox::Ok);
    armStartupRefusalAnswer(box);
    box.exec();
    return EXIT_FAILURE;
}

// An exception nobody caught, or a failed assertion in a library: say what happened, then let the
// crash handler see the abort, so the run ends with a failure status and leaves its report.
[[noreturn]] void onTerminate() {
    const std::exception_ptr current = std::current_exception();
    try {
        if (current)
            std::rethrow_exception(current);
        DebugLog("PROGRAM TERMINATED without an exception");
    } catch (const std::exception& e) {
        DebugLog("PROGRAM TERMINATED by an uncaught exception: %s", e.what());
    } catch (...) {
        DebugLog("PROGRAM TERMINATED by an uncaught exception of unknown type");
    }
    DebugLogFlush();
    std::abort();
}

void execute(Command& command) {
    getGlobalCommander()->execCommand(&command);
}

// How long a second copy waits for the running one to answer.
constexpr int kShowAnswerMs = 3000;

// A second copy was started: this copy comes to the front as the tray's "Show" brings it, its
// minimised windows restored.
void bringToFront() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isMinimized())
            window->showNormal();
    }
    MinimizeAllWindowsCmd show;
    execute(show);
    activateApplication();
}

// Another copy holds the instance lock: it is asked to show its window, and this one ends with a
// failure status and the reason on standard error.
int endAsSecondCopy(const QString& folder) {
    QString error;
    const QByteArray where = QFile::encodeName(folder);
    if (askRunningCopyToShow(showRequestPath(folder), kShowAnswerMs, error))
        std::fprintf(
            stderr,
            "ostrivane: another copy is running with the resources folder %s; its window was brought "
            "to the front\n",
            where.constData());
    else
        std::fprintf(
            stderr,
            "ostrivane: another copy is running with the resources folder %s; its window could not be "
            "brought to the front: %s\n",
            where.constData(), error.toLocal8Bit().constData());
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    const QString folder = resourcesPath();
    QString refusal = resourcesFolderProblem(folder);
    SingleInstance instance(folder);
    if (refusal.isEmpty()) {
        if (instance.isSecondInstance())
            return endAsSecondCopy(folder);
        refusal = instance.failure();
    }
    const bool sandboxOff = turnOffWebSandboxForRoot();
    std::set_terminate(onTerminate);
    std::srand(unsigned(std::time(nullptr)));

    // The web views (the preferences window's channel page among them) share one GL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    if (!refusal.isEmpty())
        return refuseToStart(refusal);
    // From here a quit signal waits in the pipe until the event loop runs.
    QuitOnSignal quitOnSignal;
    app.setFontId(installToolkitFonts());
    installSystemLook();
    InstallCrashReport();
    QCoreApplication::addLibraryPath(QString::fromStdString(Application::librariesPath()));

    InitializeMsgHandling(QFile::encodeName(Application::logsPath() + QStringLiteral("qt.log")).constData());
    DebugLog("\r\n\r\n------- PROGRAM START -------");
    DebugLog("Program ver: %s", kProgramVersion);
    if (sandboxOff)
        DebugLog("running as root: the web pages run without their sandbox");
    for (const QString& name : installMissingDefaults(folder))
        DebugLog("default file %s installed", name);
    // Before anything reads the settings: what an interrupted run's options replaced.
    OptionsRestoreRecord::giveBackInterruptedRun(QFile::encodeName(folder).toStdString());

    settings::QuorvinSettings* settingsRoot = GetSettings();
    const settings::SettingsHandler<settings::GlobalSettings> global = settingsRoot->GetGlobal();
    global->UseKeyring(SecretServiceKeyring::ifSessionBus());
    installTranslation(app, Application::resourcesPath(), chooseLanguage(*global));
    if (!writeSystemReport(Application::logsPath() + QStringLiteral("systeminfo.log")))
        DebugLog("systeminfo.log cannot be written");

    IppOpen();
    std::unique_ptr<AutoStartFromCommandLine> commandLine;
    try {
        commandLine = std::make_unique<AutoStartFromCommandLine>(argc, argv, settingsRoot);
    } catch (const std::exception&) {
        DebugLog("Error create object autoStart");
    }

    SetProgressMaxCmd progressMax;
    progressMax.steps = 24;
    execute(progressMax);
    ShowProgressCmd progress;
    progress.percent = 0;
    progress.text = GlobalCommander::tr("Initialization");
    execute(progress);
    getGlobalCommander()->initialize();
    ShowRequestListener showRequests(&bringToFront);
    showRequests.listen(showRequestPath(folder));
    // Recordings an interrupted run left unfinished are finished now, off the GUI thread.
    auto recovery = std::make_unique<StartupRecovery>(*getGlobalCommander());
    ShowInitializingProgressCmd starting;
    starting.text = GlobalCommander::tr("Starting ...");
    execute(starting);

    const std::string userName = global->User_name();
    if (global->GetItemValue<bool>("remember_user", false) && !userName.empty()) {
        LoginCmd login;
        login.userName = userName;
        login.password = global->Password();
        execute(login);
    } else {
        ShowWindowsCmd windows;
        windows.windows = LOGIN_WINDOW;
        execute(windows);
    }

    app.connectProcessIdleTimer();
    armTestHooks(app);
    quitOnSignal.setListening(true);
    // A box that ends the program leaves the loop with 1.
    const int loopStatus = app.exec();
    quitOnSignal.setListening(false);

    commandLine.reset(); // the options give their values back before the root saves the settings
    app.disconnectProcessIdleTimer();
    recovery.reset();
    deleteGlobalCommander();
    IppClose();
    DebugLog(FlushDebugInformation());
    DebugLog("------- PROGRAM END -------");
    UninstallCrashReport();
    // A worker that would not stop in time was waited for; the run still counts as failed.
    if (GlobalCommander::workerOverranShutdown())
        return EXIT_FAILURE;
    return loopStatus;
}
