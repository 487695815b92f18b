/*
 * Watches the frame rate during a broadcast and advises the user once when it stays too low.
 * StartBroadcastCmd fixes the required rate and starts a ten-second timer; each check asks the top
 * commander for the total frame count, derives the rate and passes it to ShowMessageSuggestion.
 * After two shortfalls CheckDesktopResolution puts the advice in a window, or on the control bar
 * when the screen is being captured. m_lock covers a whole check, start or stop; m_modeLock and
 * m_areaLock are held only to copy values, and are taken after m_lock where both are needed.
 */
#include "monitoring/suggestions/QualitySuggestionCommander.h"

#include "monitoring/suggestions/SuggestionWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ToolkitTimers.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "settings/BroadcastFrameRate.h"
#include "settings/QuorvinSettings.h"

#include <mutex>

namespace {

// The one check timer in the process; it belongs to the commander that started it.
struct SuggestionTimer {
    explicit SuggestionTimer(QualitySuggestionCommander* owner) : owner(owner) {
        // The callback keeps a plain pointer to the owner, so the timer must be gone before the
        // owner is. The 10000 ms also fixes the divisor in GetActualFps.
        timerId = ToolkitTimers::current().start(10000, [owner] { owner->onQualitySuggestionCmd(); });
    }
    ~SuggestionTimer() { ToolkitTimers::current().stop(timerId); }
    // A copy would stop the same timer id a second time.
    SuggestionTimer(const SuggestionTimer&) = delete;
    SuggestionTimer& operator=(const SuggestionTimer&) = delete;

    QualitySuggestionCommander* owner;
    int timerId = 0;
};

std::unique_ptr<SuggestionTimer> g_suggestTimer;

// Without root services the English text is used, and "||" becomes a line break.
QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text).replace(QLatin1String("||"), "\n");
}

} // namespace

QualitySuggestionCommander::QualitySuggestionCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = 14;
}

QualitySuggestionCommander::~QualitySuggestionCommander() {
    // A timer started by another commander is left running.
    if (g_suggestTimer && g_suggestTimer->owner == this)
        g_suggestTimer.reset();
    delete m_window;
    m_window = nullptr;
}

void QualitySuggestionCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Quality Suggestion"));
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&progress);
    CommandTarget::initialize();
}

void QualitySuggestionCommander::ReceivePacket(Packet*, int) {}

void QualitySuggestionCommander::execCommand(Command* command) {
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStartBroadcastCmd();
        logHandlerLeave(command);
        break;
    case StopBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStopBroadcastCmd();
        logHandlerLeave(command);
        break;
    case CaptureAreaCmd::kTypeId:
        onCaptureAreaCmd(command);
        break;
    // Runs the same check as the timer does.
    case kQualitySuggestionCmdType:
        logHandlerEnter(command);
        onQualitySuggestionCmd();
        logHandlerLeave(command);
        break;
    case BroadcastingModeCmd::kTypeId:
        logHandlerEnter(command);
        onBroadcastingModeCmd(command);
        logHandlerLeave(command);
        break;
    default:
        break;
    }
}

bool QualitySuggestionCommander::isChecking() const {
    return g_suggestTimer && g_suggestTimer->owner == this;
}

// Only remembers the size; it is read later, when the advice is chosen.
void QualitySuggestionCommander::onCaptureAreaCmd(Command* command) {
    const auto* area = static_cast<CaptureAreaCmd*>(command);
    std::lock_guard<Mutex> lock(m_areaLock);
    m_capturedWidth = area->width;
    m_capturedHeight = area->height;
}

void QualitySuggestionCommander::onBroadcastingModeCmd(Command* command) {
    const int mode = static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode;
    {
        // The lock ends with this block, so it is not held while the window is removed and the top
        // commander is called.
        std::lock_guard<Mutex> lock(m_modeLock);
        m_broadcastingMode = mode;
    }
    // The screen comes into the broadcast: the hint's window would come with it.
    if (m_window && capturesScreen(mode)) {
        deleteWindow();
        showAdviceOnBar();
    }
}

// Returns whole frames per second, or 0 when there are no settings or no duration. A 0 makes the
// required rate smaller than any measured one, so with an allowance of 0 or more no shortfall is
// found.
int QualitySuggestionCommander::requiredFps() {
    RootServices* services = RootServices::of(this);
    settings::QuorvinSettings* settingsRoot = services ? services->settingsRoot() : nullptr;
    if (!settingsRoot) {
        DebugLog("QualitySuggestionCommander: no settings, no required frame rate");
        return 0;
    }
    int level = settingsRoot->GetCurrentSettingsLevel();
    // A multi-quality level stands for several profiles; the highest of them sets the rate to be
    // reached.
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = settingsRoot->GetHighestProfileForMultiQualityLevel(level);
    long duration = 0;
    long scale = 0;
    GetSettingsBroadcastFrameRate(duration, scale, settingsRoot->GetGlobal(),
                                  settingsRoot->GetGeneralLevel(level), *RootServices::topOf(this));
    // The rate is scale / duration, cut to an integer: 30000 / 1001 gives 29.
    return duration > 0 ? int(double(scale) / double(duration)) : 0;
}

void QualitySuggestionCommander::onStartBroadcastCmd() {
    DebugLog("QualitySuggestionCommander::onStartBroadcastCmd");
    std::lock_guard<Mutex> lock(m_lock);
    // Read once per broadcast, so settings changed while it runs count from the next start.
    m_requiredFps = requiredFps();
    RootServices* services = RootServices::of(this);
    // By default no shortfall is allowed: 29 frames against a required 30 already counts as one.
    m_allowedShortfall = services ? services->globalIntSetting("borderresolutionscreen", 0) : 0;
    // Without services, with hints turned off or with "capture_game" set, no timer is started
    // below.
    m_enabled = services && !services->globalBoolSetting("neverresolutionscreen", false) &&
                !services->globalBoolSetting("capture_game", false);
    m_suggested = false;
    m_shortfallSeen = false;
    // The first check then measures from a count of 0.
    m_lastTotalFrames = 0;
    m_checkCount = 0;
    // A timer that already runs is kept and its period is not restarted.
    if (!g_suggestTimer && m_enabled)
        g_suggestTimer = std::make_unique<SuggestionTimer>(this);
    DebugLog("QualitySuggestionCommander::onStartBroadcastCmd started.");
}

void QualitySuggestionCommander::onQualitySuggestionCmd() {
    std::lock_guard<Mutex> lock(m_lock);
    GetTotalFramesCmd frames;
    // The command carries the answer back: the top commander's side fills in the frame count and
    // the camera interval.
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&frames);
    const int actual = GetActualFps(frames.totalFrames);
    ShowMessageSuggestion(actual, frames.cameraInterval);
}

// The mean rate since the last check, assuming ten seconds between checks: from 1200 to 1459
// frames is 259 / 10 = 25. A counter that went back gives a result of 0 or less, which
// ShowMessageSuggestion skips unless the drop is too small to matter.
int QualitySuggestionCommander::GetActualFps(int totalFrames) {
    const int actual = (totalFrames - m_lastTotalFrames) / 10;
    m_lastTotalFrames = totalFrames;
    return actual;
}

// Advises on the second shortfall without a good check between them. With 30 required and 5
// allowed, 26 is fine (4 <= 5) and clears the mark, a first 24 (6 > 5) sets it, and another 24
// brings the advice.
void QualitySuggestionCommander::ShowMessageSuggestion(int actualFps, double frameInterval) {
    // m_checkCount serves only to keep the routine log lines to the first ten checks.
    if (m_checkCount < 10)
        DebugLog("- ShowMessageSuggestion -");
    if (m_suggested) {
        ++m_checkCount;
        return;
    }
    const auto logCheck = [&] {
        DebugLog("Check Quality Suggestion m_required_fps(%i) - act_fps(%i) > %i fd(%.3f)", m_requiredFps,
                 actualFps, m_allowedShortfall, frameInterval);
    };
    if (m_checkCount < 10)
        logCheck();
    // A rate of 0 or less is no measurement: it neither counts as a shortfall nor clears one
    // already seen.
    if (actualFps > 0) {
        if (m_requiredFps - actualFps <= m_allowedShortfall) {
            m_shortfallSeen = false;
        } else if (!m_shortfallSeen) {
            m_shortfallSeen = true;
        } else {
            logCheck();
            // Stays set until the next broadcast starts, so later checks only count themselves.
            m_suggested = true;
            int mode = 0;
            {
                std::lock_guard<Mutex> modeLock(m_modeLock);
                mode = m_broadcastingMode;
            }
            CheckDesktopResolution(mode, int(frameInterval));
        }
    }
    ++m_checkCount;
}

void QualitySuggestionCommander::CheckDesktopResolution(int mode, int frameInterval) {
    // An earlier hint goes in every case, even when the mode turns out to be unknown.
    deleteWindow();
    int width = 0;
    int height = 0;
    {
        std::lock_guard<Mutex> lock(m_areaLock);
        width = m_capturedWidth;
        height = m_capturedHeight;
    }
    switch (mode) {
    case 1:
        DebugLog("QualitySuggestionCommander::CheckDesktopResolution Show message box quaity suggestion for "
                 "web cam "
                 "mode");
        break;
    case 0:
    case 2:
    case 4:
        DebugLog("QualitySuggestionCommander::CheckDesktopResolution Show message box quaity suggestion for "
                 "screen "
                 "mode or 3d mode");
        break;
    default:
        DebugLog("QualitySuggestionCommander::CheckDesktopResolution Unknown recording mode");
        // Leaving here means adviceText below gets only modes it has a text for, not the one that
        // yields null.
        return;
    }
    // A window on a captured screen would appear in the broadcast, so the advice goes to the
    // status line.
    if (capturesScreen(mode)) {
        showAdviceOnBar();
        return;
    }
    const char* text = adviceText(mode, width, height, frameInterval);
    m_window = new SuggestionWindow(SuggestionWindow::QualitySuggestion);
    // The buttons get their handlers before the window becomes visible, so the first click is
    // already handled.
    CreateHandlers();
    m_window->titleLabel->setText(translated(this, kTitle));
    m_window->textLabel->setText(translated(this, text));
    // A hint shows only while the user has not turned them off, so the box comes unticked: the
    // choice to turn them off is the user's.
    m_window->SetCheck(false);
    m_window->setModal(false);
    m_window->setVisible(true);
}

// Reads the area itself because it is also called on a mode change, outside a check.
void QualitySuggestionCommander::showAdviceOnBar() {
    int width = 0;
    int height = 0;
    {
        std::lock_guard<Mutex> lock(m_areaLock);
        width = m_capturedWidth;
        height = m_capturedHeight;
    }
    BroadcastStatusMessageCmd status;
    status.status = kBarAdviceStatus;
    // Both sides must be larger: 1920 x 1080 asks for a lower screen resolution, while 1366 x 768
    // asks for lower quality, since 768 is not above 768.
    status.textIndex = width > 1024 && height > 768 ? LowerScreenResolution : LowerQuality;
    DebugLog("QualitySuggestionCommander: the advice (%d) goes to the control bar's status line, out of the "
             "captured screen",
             status.textIndex);
    // m_areaLock is already released here, so the receivers may send a new capture area.
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&status);
}

// Returns the untranslated text with its "||" breaks; the caller translates it. For mode 1 the
// frame interval decides: 33 blames the broadcast, 150 the camera. The other known modes go by the
// captured size, with the same limits as showAdviceOnBar.
const char* QualitySuggestionCommander::adviceText(int mode, int width, int height, int frameInterval) {
    switch (mode) {
    case 1:
        return frameInterval <= 100
                   ? QT_TRANSLATE_NOOP(
                         "GlobalCommander",
                         "It seems that the broadcast is not able to reach||the FPS requested. You might "
                         "want to lower||the quality in the Broadcast tab.")
                   : QT_TRANSLATE_NOOP(
                         "GlobalCommander",
                         "It seems that the camera cannot reach the FPS||requested. You can reduce camera "
                         "resolution||(Video tab, Settings button), or increase the light");
    case 0:
    case 2:
    case 4:
        return width > 1024 && height > 768
                   ? QT_TRANSLATE_NOOP("GlobalCommander",
                                       "It seems that the broadcast is not able to reach||the FPS requested. "
                                       "You might want to reduce your||screen resolution to 1024 x 768.")
                   : QT_TRANSLATE_NOOP("GlobalCommander",
                                       "It seems that the broadcast is not able to reach||the FPS requested. "
                                       "You might want to lower||the quality in the main Ostrivane dialog.");
    default:
        return nullptr;
    }
}

// Needs an existing window; the handlers are members of this commander.
void QualitySuggestionCommander::CreateHandlers() {
    m_window->btnClose->setPressedEvent(&m_closeHandler);
    m_window->btnOk->setPressedEvent(&m_okHandler);
}

void QualitySuggestionCommander::btnOkPressed() {
    if (!m_window)
        return;
    // Read while m_window is still set, because onStopBroadcastCmd clears it.
    const bool checked = m_window->IsChecked();
    // "neverresolutionscreen" is the opposite of m_enabled, so it is written only when the box
    // changes the choice: ticked while hints are on stores true.
    if (m_enabled != !checked) {
        m_enabled = !checked;
        if (RootServices* services = RootServices::of(this); services && services->settingsRoot())
            services->settingsRoot()->GetGlobal()->SetItemValue("neverresolutionscreen",
                                                                settings::XmlValue(checked));
    }
    m_window->done(0);
    // Any answer ends the checks for this broadcast. That call takes m_lock, so this handler does
    // not hold it.
    onStopBroadcastCmd();
}

void QualitySuggestionCommander::btnClosePressed() {
    if (!m_window)
        return;
    m_window->done(0);
    // Closing ends the checks as Ok does, but the tick box is not read and the setting stays.
    onStopBroadcastCmd();
}

void QualitySuggestionCommander::deleteWindow() {
    if (!m_window)
        return;
    // The call may come from one of the window's own buttons: the window goes once that event is
    // handled.
    m_window->hide();
    m_window->deleteLater();
    // Cleared at once, so a further click or call finds no window although the object still waits
    // for its deletion.
    m_window = nullptr;
}

void QualitySuggestionCommander::onStopBroadcastCmd() {
    DebugLog("QualitySuggestionCommander::onStopBroadcastCmd");
    std::lock_guard<Mutex> lock(m_lock);
    // Destroying the object stops the toolkit timer; the next StartBroadcastCmd creates a new one
    // if hints are still wanted.
    g_suggestTimer.reset();
    deleteWindow();
    DebugLog("QualitySuggestionCommander::onStopBroadcastCmd stoped.");
}
