#include "application/TestHooks.h"

#include "application/Application.h"

#ifdef OSTRIVANE_TEST_HOOKS
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/MsgHandler.h"
#include "application/GlobalCommander.h"
#include "application/QuitOnSignal.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <csignal>

namespace {

int delayFromEnvironment(const char* name) {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms >= 0 ? ms : -1;
}

} // namespace

void armTestHooks(Application& app) {
    if (const int quitAfter = delayFromEnvironment("OSTRIVANE_TEST_QUIT_AFTER_MS"); quitAfter >= 0) {
        QTimer::singleShot(quitAfter, &app, [] {
            DebugLog("test hook: quitting");
            QuitOnSignal::quitApplication();
            QCoreApplication::exit(0);
        });
    }
    if (const int boxAfter = delayFromEnvironment("OSTRIVANE_TEST_EXIT_BOX_AFTER_MS"); boxAfter >= 0) {
        QTimer::singleShot(boxAfter, &app, [&app] {
            DebugLog("test hook: a message box that ends the program");
            // Answered from inside the box's own modal run.
            auto* answer = new QTimer(&app);
            QObject::connect(answer, &QTimer::timeout, answer, [answer] {
                if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    answer->stop();
                    answer->deleteLater();
                    box->done(2);
                }
            });
            answer->start(50);
            MessageBoxCmd box(QStringLiteral("Test"), QStringLiteral("The program ends after this message."),
                              MessageBoxCmd::Ok, true, 0);
            getGlobalCommander()->execCommand(&box);
            DebugLog("test hook: the box answered %d", box.answer);
        });
    }
    if (const int crashAfter = delayFromEnvironment("OSTRIVANE_TEST_CRASH_AFTER_MS"); crashAfter >= 0) {
        QTimer::singleShot(crashAfter, &app, [] {
            DebugLog("test hook: crashing");
            DebugLogFlush();
            std::raise(SIGSEGV);
        });
    }
}
#else
void armTestHooks(Application&) {}
#endif
