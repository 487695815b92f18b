#include "application/TestHooks.h"

#include "application/Application.h"

#ifdef OSTRIVANE_TEST_HOOKS
#include "Control/DebugLog.h"
#include "Control/MsgHandler.h"
#include "application/QuitOnSignal.h"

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
