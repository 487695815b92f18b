// Going live from the main window, and the window around a broadcast's start and stop.

#include "gui/main/MainDialogCommander.h"

#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommanderTimer.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

namespace {

// Turns a press of the broadcast button into a start request for the root, and moves the main
// window between its idle and live states when the start and stop commands arrive. The start
// handler raises the broadcasting flag, locks the controls and starts the tray blink. The stop is
// split in two: one handler clears the flag, the blink and the title, the other unlocks the
// controls and shows the window again. The progress base links these steps: -1 while live, the
// queue total once the source is broken off, 0 when the stop has finished.
constexpr int kBlinkIntervalMs = 1000;
// Must stay the same id that LoadHotkey registers the start key under; with another number the key
// would stay active during a broadcast.
constexpr unsigned kStartHotKeyId = 1;
constexpr char kLiveTitle[] = "Ostrivane Main Panel";
constexpr char kIdleTitle[] = "Marendowle Ostrivane";
constexpr char kTrayOn[] = ":/res/transp/ostrivane-icon-mac-menubar-on.png";
constexpr char kTrayOff[] = ":/res/transp/ostrivane-icon-mac-menubar-off.png";
constexpr char kTrayIdle[] = ":/res/transp/vry.png";

void setTitle(MainWindow& window, const char* title) {
    window.setWindowIconText(QString::fromUtf8(title));
    window.setWindowTitle(QString::fromUtf8(title));
}

} // namespace

// The camera check comes first because it posts its own message; a missing window or an empty
// channel list ends the press silently. The start hot key takes this same path, so it meets the
// same checks.
void MainDialogCommander::onbtnBroadcastClicked(bool) {
    assertOnGuiThread("MainDialogCommander::onbtnBroadcastClicked");
    if (HDCameraWarning())
        return;
    if (!m_mainWindow || m_mainWindow->comboChannel->count() == 0)
        return;
    DebugLog("MainDialogCommander:: Button broadcast pressed");
    // A press while a start runs asks again; the root goes on only from idle or a pending reconnect.
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::make_unique<StartBroadcastRequestCmd>());
}

// The row is used directly as an index into videoDevices, so the two must keep the same order.
// With two devices, rows 0 and 1 are looked up, while -1 (nothing selected) and 2 (a row without a
// device) give false.
bool MainDialogCommander::HDCameraWarning() {
    if (!m_mainWindow)
        return false;
    const int row = m_mainWindow->comboVideoSource->currentRow();
    if (row < 0 || size_t(row) >= videoDevices.size() ||
        videoDevices[size_t(row)].type != CaptureDeviceInfo::HDCAM_TYPE)
        return false;
    auto box = std::make_unique<MessageBoxCmd>(
        translate(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
        translate(QT_TRANSLATE_NOOP(
            "GlobalCommander",
            "Ostrivane does not support||HD mode for DV cameras.||Please change your DV camera to SD.")),
        MessageBoxCmd::Ok, false, 0);
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::move(box));
    // Still true when there is no root to post the box, so the start is refused either way.
    return true;
}

void MainDialogCommander::setBroadcastMode(bool live) {
    assertOnGuiThread("MainDialogCommander::setBroadcastMode");
    if (!m_mainWindow)
        return;
    MainWindow& window = *m_mainWindow;
    // This loop has to run before the click at the end: on the way back to idle the broadcast tab
    // is still disabled, and Qt ignores click() on a disabled button.
    for (QWidget* control :
         {static_cast<QWidget*>(window.btnSettings), static_cast<QWidget*>(window.btnSignout),
          static_cast<QWidget*>(window.comboChannel), static_cast<QWidget*>(window.btnClose),
          static_cast<QWidget*>(window.btnTabBroadcast)})
        control->setEnabled(!live);
    window.switchToPage(live ? MainWindow::PageChat : MainWindow::PageBroadcast);
    // The tab's own handler runs as for a click: its log line, and the page again.
    (live ? window.btnTabChat : window.btnTabBroadcast)->click();
}

// The flag is set before anything else because LoadHotkey and onDeviceStateEventCmd read it to
// decide what they must leave alone while live.
void MainDialogCommander::onStartBroadcastCmd(Command*) {
    assertOnGuiThread("MainDialogCommander::onStartBroadcastCmd");
    broadcasting = true;
    DebugLog("MainDialogCommander::onStartBroadcastCmd");
    if (m_mainWindow) {
        m_mainWindow->updateTrayIconMenu(true);
        setTitle(*m_mainWindow, kLiveTitle);
    }
    if (RootServices* root = RootServices::of(this); root && root->settingsRoot())
        root->settingsRoot()->Save();
    // Released until the main window shows after the stop (LoadHotkey leaves it while live).
    if (m_hotKeyController)
        m_hotKeyController->unregisterHotKey(kStartHotKeyId);
    setBroadcastMode(true);
    ResetStats();
    if (m_mainWindow)
        m_mainWindow->btnBroadcast->setDown(false);
    // Negative stands for a broadcast whose queues are not being drained yet.
    // onStopBroadcastBreakSourceCmd later replaces it from a pipeline thread, which is why the
    // member is atomic; a total of 80 is then stored as 80.0.
    m_backgroundProgressBase.store(-1.0, std::memory_order_relaxed);
    // A start without a stop between replaces the running blink.
    m_blinkTimer.reset();
    // The reset before this line matters: assignment alone would build the new timer while the old
    // one still existed.
    m_blinkTimer = std::make_unique<MainDialogCommanderTimer>(this, kBlinkIntervalMs);
}

// The phase flips even without a window. From its initial true, the first tick shows the "on"
// image and the second the "off" image, so at 1000 ms a step a full blink takes two seconds.
void MainDialogCommander::OnTimerEvent() {
    const bool phase = m_blinkPhase;
    m_blinkPhase = !m_blinkPhase;
    if (m_mainWindow)
        m_mainWindow->setTrayIcon(phase ? kTrayOn : kTrayOff);
}

void MainDialogCommander::onStopBroadcastBreakSourceCmd(Command*) {
    // The pipeline clock's thread: the drain is measured from the total of the last refresh.
    m_backgroundProgressBase.store(double(m_statistics.totalQueueSize()), std::memory_order_relaxed);
}

void MainDialogCommander::onStopBroadcastFinishedCmd(Command*) {
    assertOnGuiThread("MainDialogCommander::onStopBroadcastFinishedCmd");
    DebugLog("MainDialogCommander::onStopBroadcastCmd");
    broadcasting = false;
    // The queues are drained: a late display notice must not show the progress again.
    m_backgroundProgressBase.store(0.0, std::memory_order_relaxed);
    if (m_mainWindow)
        m_mainWindow->setTrayIcon(kTrayIdle);
    // Without this, the next tick would draw a blink image over the idle icon set just above.
    m_blinkTimer.reset();
    if (m_mainWindow)
        setTitle(*m_mainWindow, kIdleTitle);
    if (m_debugStatsWindow)
        m_debugStatsWindow->hide();
    // One rebuild covers however many notices came in while live. Those notices did not touch
    // m_devicePathToSelect, so a camera plugged in during the broadcast is listed but not selected
    // on that account.
    if (deviceListChanged) {
        UpdateVideoSourceCombo();
        deviceListChanged = false;
    }
}

// After a clean stop the waiting window is hidden before SaveRecording asks its questions, and the
// controls stay locked until it returns. With a non-zero error code both steps are skipped, and
// the window is unlocked and shown all the same.
void MainDialogCommander::onShowMainDialogOnStop(Command* command) {
    assertOnGuiThread("MainDialogCommander::onShowMainDialogOnStop");
    if (static_cast<ShowMainDialogOnStop*>(command)->errorCode == 0) {
        m_waitingWindow->hide();
        SaveRecording();
    }
    setBroadcastMode(false);
    if (m_mainWindow) {
        m_mainWindow->updateTabView();
        m_mainWindow->updateTrayIconMenu(false);
    }
    // Showing the main window also brings the start hot key back, but LoadHotkey takes it only if
    // broadcasting is already false by then.
    ShowWindowsCmd show;
    show.windows = MAIN_WINDOW;
    runAtTop(show);
}

void MainDialogCommander::onDeviceStateEventCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onDeviceStateEventCmd");
    if (broadcasting) {
        deviceListChanged = true;
        return;
    }
    // A hidden window rebuilds its list when it shows.
    if (!m_mainWindow || !m_mainWindow->isVisible())
        return;
    auto* event = static_cast<DeviceStateEventCmd*>(command);
    // For state 0 the path must be stored before the rebuild, which reads it to choose the row.
    // State 1 rebuilds around the path already chosen, and other states change nothing.
    if (event->state == 0) {
        m_devicePathToSelect = event->path;
        UpdateVideoSourceCombo();
    } else if (event->state == 1) {
        UpdateVideoSourceCombo();
    }
}
