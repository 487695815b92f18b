/*
 * Turns environment variables into actions on the running program for integration tests. Most
 * hooks are single-shot timers owned by the application, so they fire on the GUI thread once the
 * event loop runs; others change the commander tree at once. armTestHooks therefore needs a built
 * and initialised global commander, and main calls it just before entering the loop. Without
 * OSTRIVANE_TEST_HOOKS the same functions exist but do nothing or give back the default.
 */
#include "application/TestHooks.h"

#include "application/Application.h"

#ifdef OSTRIVANE_TEST_HOOKS
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/MsgHandler.h"
#include "RTMP/BroadcastCommander.h"
#include "RTMP/MuxBroadcastCommander.h"
#include "RTMP/RTMPWriterCommander.h"
#include "RTMP/ReconnectCommander.h"
#include "application/GlobalCommander.h"
#include "application/QuitOnSignal.h"
#include "capture/VideoCaptureBackends.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/UICommander.h"
#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EmbeddedButton.h"
#include "monitoring/TestCommander.h"
#include "platform/videocapture/SimulatedCamera.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Returns -1 for a variable that is unset, not a number or negative, so 0 remains a valid delay:
// "250" gives 250, while "-5" and "soon" give -1.
int delayFromEnvironment(const char* name) {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms >= 0 ? ms : -1;
}

// Recurses until the thread's stack runs out; the frames cannot be folded away.
volatile bool g_deeper = true;
// Adding frame[0] after the call keeps this from being a tail call that reuses one frame. Each
// level takes at least 1 KiB, so a stack of 8 MiB is gone after at most 8192 levels.
int overflowStack(int depth) {
    volatile char frame[1024];
    frame[unsigned(depth) % sizeof(frame)] = char(depth);
    return g_deeper ? overflowStack(depth + 1) + frame[0] : frame[0];
}

} // namespace

// Opens the preferences on the video page, types the output size and presses SAVE, as a user does.
void saveOutputSize(const QByteArray& size) {
    // "1280x720" gives two sides. Any other number of parts leaves both flags false, and the
    // request is refused below.
    const QList<QByteArray> sides = size.split('x');
    bool widthOk = false;
    bool heightOk = false;
    const int width = sides.size() == 2 ? sides[0].toInt(&widthOk) : 0;
    const int height = sides.size() == 2 ? sides[1].toInt(&heightOk) : 0;
    UICommander* ui = getGlobalCommander()->m_uiCommander;
    SettingsCommander* settings = ui ? ui->settingsCommander() : nullptr;
    if (!widthOk || !heightOk || !settings || !settings->settingsWindow) {
        DebugLog("test hook: no output size saved (\"%s\", preferences %s)", size.constData(),
                 settings ? "present" : "absent");
        return;
    }
    // The command can live on the stack because execCommand runs it before returning and does not
    // take it over.
    ShowWindowsCmd show;
    show.windows = MAIN_WINDOW | SETTINGS_WINDOW;
    getGlobalCommander()->execCommand(&show);
    SettingsWindow* window = settings->settingsWindow;
    window->btnTabVideo->click();
    // Both sides as typed, whatever the ratio lock would make of the other.
    window->checkLockRatio->setChecked(false);
    window->editOutputX->setText(QString::number(width));
    window->editOutputY->setText(QString::number(height));
    DebugLog("test hook: saving the output size %dx%d in the preferences", width, height);
    window->btnSave->click();
    DebugLog("test hook: the preferences are %s",
             window->isVisible() ? "still open (not saved)" : "saved and closed");
}

void armTestHooks(Application& app) {
    // The lambda keeps its own copy of the text, as it runs after this scope has ended.
    if (const QByteArray size = qgetenv("OSTRIVANE_TEST_SAVE_OUTPUT_SIZE"); !size.isEmpty()) {
        // Posted, so the preferences meet the initialised tree, before any go-live request.
        QTimer::singleShot(0, &app, [size] { saveOutputSize(size); });
    }
    if (const int goLiveAfter = delayFromEnvironment("OSTRIVANE_TEST_GOLIVE_AFTER_MS"); goLiveAfter >= 0) {
        // Armed after the tree runs, so the request meets initialised commanders.
        QTimer::singleShot(goLiveAfter, &app, [] {
            DebugLog("test hook: going live");
            // Ownership goes with the command, which runs later, when this lambda has returned.
            getGlobalCommander()->execCommandInQtThread(std::make_unique<StartBroadcastRequestCmd>());
        });
    }
    // Zero leaves the normal interval in place here, whereas the delays accept it. A value of 100
    // lets the ten steps pass in about a second.
    if (const int tick = delayFromEnvironment("OSTRIVANE_TEST_RECONNECT_TICK_MS"); tick > 0) {
        // Set before any broadcast, on the GUI thread that runs the countdown.
        getGlobalCommander()->m_reconnectCommander->setTickIntervalMs(tick);
    }
    if (const int delay = delayFromEnvironment("OSTRIVANE_TEST_PUBLISH_DELAY_MS"); delay >= 0) {
        // Set before any broadcast: the writers read it when a start reaches them.
        for (const MuxBroadcastProfile& profile : getGlobalCommander()->m_muxBroadcastCommander->profiles()) {
            // Built afresh for each profile, so everything but the publish delay has its default
            // value.
            RTMPWriterCommander::Environment environment;
            environment.publishDelayMs = delay;
            profile.broadcaster->rtmpWriter().setEnvironment(environment);
        }
    }
    if (const QByteArray seedText = qgetenv("OSTRIVANE_TEST_STRESS_SEED"); !seedText.isEmpty()) {
        bool ok = false;
        // The flag tells a bad text from a real 0, which is a usable seed.
        const unsigned seed = seedText.toUInt(&ok);
        if (!ok) {
            DebugLog("test hook: OSTRIVANE_TEST_STRESS_SEED \"%s\" is not a number, no stress run", seedText.constData());
        } else {
            // Posted, so it runs once the event loop has the initialised tree.
            getGlobalCommander()->m_testCommander->reseed(seed);
            // The seed is set before the command is posted, so the run starts from it.
            getGlobalCommander()->execCommandInQtThread(std::make_unique<TestCmd>());
        }
    }
    if (const int quitAfter = delayFromEnvironment("OSTRIVANE_TEST_QUIT_AFTER_MS"); quitAfter >= 0) {
        QTimer::singleShot(quitAfter, &app, [] {
            DebugLog("test hook: quitting");
            QuitOnSignal::quitApplication();
            // This 0 becomes the program's exit status, unless main finds that a worker overran
            // the shutdown.
            QCoreApplication::exit(0);
        });
    }
    if (const int exitAfter = delayFromEnvironment("OSTRIVANE_TEST_EXIT_AFTER_MS"); exitAfter >= 0) {
        QTimer::singleShot(exitAfter, &app, [] {
            DebugLog("test hook: the tray menu's Exit");
            // Looked up when the timer fires, not when it is armed, and both commanders are
            // checked for null.
            if (UICommander* ui = getGlobalCommander()->m_uiCommander; ui && ui->mainDialogCommander())
                ui->mainDialogCommander()->onbtnExitPressed();
        });
    }
    // "WIDTHxHEIGHT:FILE": the simulated camera replays the YUYV pictures of FILE at that size.
    if (const QByteArray replay = qgetenv("OSTRIVANE_TEST_CAMERA_FRAMES"); !replay.isEmpty()) {
        // Split at the first colon, so the file name may contain more of them: "640x480:a.yuv"
        // gives 640, 480 and "a.yuv". Without a colon the path stays empty.
        const qsizetype colon = replay.indexOf(':');
        const QList<QByteArray> sides = replay.left(colon).split('x');
        const int width = sides.size() == 2 ? sides[0].toInt() : 0;
        const int height = sides.size() == 2 ? sides[1].toInt() : 0;
        const std::string path = colon > 0 ? replay.mid(colon + 1).toStdString() : std::string();
        SimulatedCamera* camera = getGlobalCommander()->m_videoBackends->simulatedCamera();
        const bool replaying = camera && camera->replayFrom(path, width, height);
        DebugLog("test hook: the simulated camera %s %dx%d pictures of \"%s\"",
                 replaying ? "replays the" : "cannot replay", width, height, path);
    }
    // The simulated camera pulled out and plugged back in, as a user would. Both delays count from
    // the moment the camera first streams, however long the start took on a busy machine.
    const int unplugAfter = delayFromEnvironment("OSTRIVANE_TEST_UNPLUG_CAMERA_AFTER_MS");
    const int replugAfter = delayFromEnvironment("OSTRIVANE_TEST_REPLUG_CAMERA_AFTER_MS");
    if (unplugAfter >= 0 || replugAfter >= 0) {
        // Polls every 50 ms on the GUI thread until the camera streams.
        auto* watch = new QTimer(&app);
        watch->setInterval(50);
        QObject::connect(watch, &QTimer::timeout, &app, [watch, &app, unplugAfter, replugAfter] {
            SimulatedCamera* camera = getGlobalCommander()->m_videoBackends->simulatedCamera();
            // Only a camera that exists but does not stream yet keeps the timer going; a missing
            // one falls through, so that the polling ends with a log line.
            if (camera && !camera->streaming())
                return;
            // Stopping first makes sure the delays are armed only once. The timer is deleted later
            // because this code runs inside its own signal.
            watch->stop();
            watch->deleteLater();
            if (!camera) {
                DebugLog("test hook: no simulated camera to plug or unplug");
                return;
            }
            DebugLog("test hook: the simulated camera streams");
            // The flag is the state to set: false unplugs, true plugs in. Both delays start now,
            // so 1000 and 3000 leave the camera out for two seconds.
            for (const auto& [after, plugged] : {std::pair{unplugAfter, false}, std::pair{replugAfter, true}}) {
                if (after < 0)
                    continue;
                // The init-capture copies the value, since the loop's binding is gone when the
                // timer fires.
                QTimer::singleShot(after, &app, [plugged = plugged] {
                    DebugLog("test hook: %s the simulated camera", plugged ? "plugging in" : "unplugging");
                    // Fetched again, as the pointer seen while polling may be out of date by now.
                    if (SimulatedCamera* now = getGlobalCommander()->m_videoBackends->simulatedCamera())
                        now->setPlugged(plugged);
                });
            }
        });
        watch->start();
    }
    if (const int boxAfter = delayFromEnvironment("OSTRIVANE_TEST_EXIT_BOX_AFTER_MS"); boxAfter >= 0) {
        QTimer::singleShot(boxAfter, &app, [&app] {
            DebugLog("test hook: a message box that ends the program");
            // Answered from inside the box's own modal run.
            auto* answer = new QTimer(&app);
            QObject::connect(answer, &QTimer::timeout, answer, [answer] {
                // There is no active modal widget until the box is up, so earlier ticks do
                // nothing. The timer stops before done(), which keeps it from answering a later
                // dialog.
                if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    answer->stop();
                    answer->deleteLater();
                    box->done(2);
                }
            });
            // Has to start before the box is executed, because the call below comes back only with
            // the answer.
            answer->start(50);
            MessageBoxCmd box(QStringLiteral("Test"), QStringLiteral("The program ends after this message."),
                              MessageBoxCmd::Ok, true, 0);
            getGlobalCommander()->execCommand(&box);
            DebugLog("test hook: the box answered %d", box.answer);
        });
    }
    if (const int overflowAfter = delayFromEnvironment("OSTRIVANE_TEST_OVERFLOW_WORKER_AFTER_MS");
        overflowAfter >= 0) {
        QTimer::singleShot(overflowAfter, &app, [] {
            DebugLog("test hook: a worker thread overflows its stack");
            // Flushed now, because the overflow ends the process and would take unwritten lines
            // with it.
            DebugLogFlush();
            // Detached, because destroying a joinable std::thread calls std::terminate, which
            // would end the run in a different way from the overflow.
            std::thread([] { overflowStack(0); }).detach();
        });
    }
    if (const int crashAfter = delayFromEnvironment("OSTRIVANE_TEST_CRASH_AFTER_MS"); crashAfter >= 0) {
        QTimer::singleShot(crashAfter, &app, [] {
            DebugLog("test hook: crashing");
            DebugLogFlush();
            // raise() signals the calling thread, so this crash happens on the GUI thread, unlike
            // the overflow above.
            std::raise(SIGSEGV);
        });
    }
}

// Must be called before box.exec(), whose event loop fires the timer. It shares the quit delay, so
// a test that sets only that variable also gets past a refused start. The box is the context, so
// the timer goes away with it.
void armStartupRefusalAnswer(QMessageBox& box) {
    if (const int answerAfter = delayFromEnvironment("OSTRIVANE_TEST_QUIT_AFTER_MS"); answerAfter >= 0)
        QTimer::singleShot(answerAfter, &box, [&box] {
            DebugLog("test hook: answering the box that refuses the start");
            box.accept();
        });
}

// A value of 0 counts as set; a negative or unreadable one gives the default.
int noticeFadeMs(int productDefault) {
    const int fade = delayFromEnvironment("OSTRIVANE_TEST_NOTICE_FADE_MS");
    return fade >= 0 ? fade : productDefault;
}
#else
// The same signatures let main call the hooks without conditional code.
void armTestHooks(Application&) {}
void armStartupRefusalAnswer(QMessageBox&) {}
int noticeFadeMs(int productDefault) {
    return productDefault;
}
#endif
