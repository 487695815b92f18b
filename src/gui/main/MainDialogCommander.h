#pragma once

#include "Control/CaptureDeviceInfo.h"
#include "Control/CommandTarget.h"
#include "gui/main/BroadcastStatistics.h"
#include "gui/widgets/EventHandler.h"
#include "monitoring/GuiStressTarget.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class DebugStatsWindow;
class FileDownloader;
class GlobalKeyGrabber;
class MainPageAddresses;
class QNetworkAccessManager;
class HotKeyControllerMac;
class MainDialogCommanderTimer;
class MainWindow;
class MessageWindow;
class WaitingWindow;
namespace settings {
class QuorvinSettings;
}

// The commander of the main window. It owns the main window, the waiting window (on screen from
// construction), the debug statistics window and the program's one hot-key controller, answers the
// queries about them (GetMainWindowCmd, GetHotKeysControllerCmd, GetGameModeCmd, GetCameraModeCmd)
// and keeps the pipeline's statistics. It has no children: every command ends in its execCommand,
// which never runs the command's execute().
//
// Threads: built, initialised, destroyed and every window handler run on the GUI thread. The
// statistics notices and StopBroadcastBreakSourceCmd arrive on pipeline threads; their handlers
// only store into atomic members.
class MainDialogCommander : public QObject, public CommandTarget, public GuiStressTarget {
    Q_OBJECT

public:
    static constexpr int kCommanderId = 36;

    MainDialogCommander(CommandTarget* parent, const char* name);
    ~MainDialogCommander() override;

    void initialize() override;
    // Every command enters the dialog here: the figure notices that only store end in the
    // statistics, with no handler call; every other command goes on to runRoute(). For a
    // store-only notice it takes no lock, allocates nothing and logs nothing.
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Fills the main window's controls from the settings; at start-up and before each showing.
    void LoadControls();
    // Registers hot keys 1 (start) and 9 (minimise) from the stored keys, each once.
    void LoadHotkey();

    // The quality, channel and video-source lists (MainDialogCommanderQuality.cpp,
    // MainDialogCommanderSources.cpp).
    // Rebuilds the quality list from the level table and selects the current level (row 0 when it
    // has no row).
    void UpdateQualityCombo();
    // Rebuilds the video-source list from the capture devices, certified ones first, and selects
    // devicePathToSelect (the first device when it names none, "No Camera" for "none"); a changed
    // "capture_device" is stored and announced with SelectedDeviceChangedCmd.
    void UpdateVideoSourceCombo();
    // The list's badge and width (214 for a capture card, else 329) and the promotion page.
    void UpdateVideoSourceComboButton(bool certified, bool card);
    // True, with the warning box posted, when the selected device is an HDV camera.
    bool HDCameraWarning();
    // The devices behind the video-source rows, in row order; a hot-plug notice while live only
    // marks the list for a rebuild at the stop.
    std::vector<CaptureDeviceInfo> videoDevices;
    bool deviceListChanged = false;

    // Loads the promotion and main pages with the account's channel, user and password; a web host
    // that is not allowed loads nothing and logs why.
    void LoadWebViews();
    void loadWebViewAd(bool certified);
    // Where links are opened; tests record them. Null restores the desktop's browser.
    using UrlOpener = std::function<bool(const QByteArray&)>;
    void setUrlOpener(UrlOpener opener);

    // After a broadcast that stopped without an error: asks for the recording's name, keeps or
    // deletes the service's copy and names the local copy (MainDialogCommanderSession.cpp).
    virtual void SaveRecording();
    // How long the recording service may stay silent; 10 s unless a test sets it.
    void setRecordingServiceTimeout(int ms) { m_recordingServiceTimeoutMs = ms; }
    // The key grabber the hot-key controller is built on; before initialize (tests). Null: the
    // session's.
    void useKeyGrabber(std::unique_ptr<GlobalKeyGrabber> grabber);
    // The preferences window, with hot key 1 released until the main window's controls load again.
    void OpenPreferences();
    void onmenuRefreshOccured();
    void callbackMinimizePressed();

    // The waiting window's bar (the percent as given; the bar clamps its drawing) and status text,
    // both repainted at once: start-up runs no event loop between its steps.
    void ShowProgress(int percent, const QString& text);
    // "Processing 12.50%" under the bar while the queues drain; a negative or non-finite percent
    // hides the text.
    void ShowBackGroundProgress(double percent);
    // Zeroes the statistics at a broadcast's start.
    void ResetStats();

    // Null before initialize (the waiting window exists from construction).
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    WaitingWindow* waitingWindow() const { return m_waitingWindow.get(); }
    DebugStatsWindow* debugStatsWindow() const { return m_debugStatsWindow.get(); }
    HotKeyControllerMac* hotKeyController() const { return m_hotKeyController.get(); }
    int progressMax() const { return m_progressMax; }
    int progressStep() const { return m_progressStep; }
    const std::string& devicePathToSelect() const { return m_devicePathToSelect; }
    const QString& previewOnlyText() const { return m_previewOnlyText; }
    const QIcon& certifiedIcon() const { return m_certifiedIcon; }
    QNetworkAccessManager* networkManager() const { return m_networkManager.get(); }
    // The row of "No Camera" in the video-source drop-down; -1 until the list is built.
    int noCameraRow = -1;

    // The broadcast's figures as the notices left them; any thread.
    BroadcastStatistics& statistics() { return m_statistics; }
    const BroadcastStatistics& statistics() const { return m_statistics; }
    double backgroundProgressBase() const { return m_backgroundProgressBase.load(std::memory_order_relaxed); }

    // Going live and the window around a broadcast's start and stop (MainDialogCommanderBroadcast.cpp).
    // Locks (live) or unlocks the settings, sign-out, channel, close and broadcast-tab controls and
    // shows the chat (live) or the broadcast page.
    void setBroadcastMode(bool live);
    // One step of the tray icon's blink while live.
    void OnTimerEvent();
    // The blink timer of a running broadcast; null while idle.
    MainDialogCommanderTimer* blinkTimer() const { return m_blinkTimer.get(); }
    bool broadcasting = false;
    // GuiStressTarget: the stress test's go-live press.
    void pressGoLive() override { onbtnBroadcastPressed(); }
    void callbackHotkeyStartPressed() { onbtnBroadcastPressed(); }

    // The dispatch: which handler an id selects and whether its calls are logged. Null for an id
    // this commander does not handle, and for the figure notices that only store: execCommand
    // hands those to the statistics itself, before any route.
    using Handler = void (MainDialogCommander::*)(Command*);
    struct Route {
        int id;
        bool logged;
        Handler handler;
    };
    static const Route* routeOf(int id);

    // The actions of the tray menu, the application menu, the video-source drop-down and the window's
    // callbacks, reached through the handlers below. They do nothing until their work lands.
    void onmenuLogoffOccured();
    void onmenuStopBroadcastOccured();
    // The window manager closed the main window while live: asks, as the control bar's close does,
    // whether to stop; Yes stops as the tray's Stop does.
    void onmainWindowCloseWhileLive();
    void onmenuShowOstrivaneOccured();
    void onmenuShowControlBarOccured();
    void oncomboVideoSourceOccured();
    // The certified devices' page of the user guide.
    void oncomboVideoSourceUrlOccured();
    void onmainWindowOccured();
    void onmenuAboutOccured();
    void onmenuPreferencesOccured();
    void onmenuAutoLoginOccured();
    void onmenuSelItemOccured();
    // Links clicked in the two views open in the desktop's browser (http, https and mailto only).
    void onwebviewAdOccured();
    void onwebviewMainOccured();
    void onfileDownloadOccured() {}
    // The fourth web callback, which nothing fires.
    void ondirectShowOccured() {}

public slots:
    void oncomboChannelActivated(int index);
    void oncomboQualityActivated(int index);
    void onbtnCameraClicked(bool checked);
    void onbtnScreenClicked(bool);
    void onbtnGameClicked(bool);
    void onbtnPreferencesClicked(bool);
    void onbtnInputSourcesClicked(bool);
    void onbtnCloseClicked(bool);
    void onbtnExitClicked(bool);
    void onbtnMinimizeClicked(bool);
    void onbtnSettingsClicked(bool);
    void onbtnSignoutClicked(bool);
    void onbtnTabBroadcastClicked(bool);
    void onbtnTabChatClicked(bool);
    void onbtnTabPromoteClicked(bool);
    void onbtnTabPlayerClicked(bool);
    void onbtnCloseMessageBoxClicked(bool);
    void onbtnOkMessageBoxClicked(bool);
    void onbtnBroadcastClicked(bool);
    void onbtnExitPressed();
    void onbtnBroadcastPressed() { onbtnBroadcastClicked(false); }

private:
    using Handler0 = EventHandler<MainDialogCommander>;

    // Hands the handlers to the window's menus, drop-down and callbacks, and connects the two
    // style-sheet drop-downs; then connects the buttons' clicks.
    void CreateHandlers();
    void CreateConnectors();
    // The command's handler from the route table, logged where the table says.
    void runRoute(int id, Command* command);
    // Runs the command through the whole tree, from its top.
    void runAtTop(Command& command);
    QString translate(const char* text);
    void showProgressStep(const QString& text);

    void onQuitCmd(Command* command);
    void onUpdateQualityComboCmd(Command* command);
    void onChannelsInfoCmd(Command* command);
    // Sets the chosen device's path and stores a changed "capture_device".
    void storeSelectedDevice();
    // The root's settings; null without a root.
    settings::QuorvinSettings* settingsStore();
    void onLoadWebViewCmd(Command* command);
    MainPageAddresses pageAddresses();
    void openLink(const QString& link);
    void onShowBackGroundProgressCmd(Command* command);
    void onShowStepProgressCmd(Command* command);
    void onShowTrayIconCmd(Command* command);
    void onStopBroadcastBreakSourceCmd(Command* command);
    void onShowProgressCmd(Command* command);
    void onSetProgressMaxCmd(Command* command);
    void onGetHotKeysControllerCmd(Command* command);
    void onGetGameModeCmd(Command* command);
    void onGetCameraModeCmd(Command* command);
    void onGetMainWindowCmd(Command* command);
    void onDisplayDebugStatsCmd(Command* command);
    void onNotifyAudioVideoMuxerInternalQueueSizeCmd(Command* command);
    void onNotifyEffectFrameDropCmd(Command* command);
    void onNotifyEffectQueueSizeCmd(Command* command);
    void onControlBarSetInfoCmd(Command* command);
    void onOutPutInfoCmd(Command* command);
    void onWriteStatsToLogCmd(Command* command);
    // Sums the queues, reports the total and the drain, and fills the debug window when it shows;
    // at most once per 50 ms.
    void UpdateDebugStatsWindow();
    void onStartBroadcastCmd(Command* command);
    void onStopBroadcastFinishedCmd(Command* command);
    void onShowMainDialogOnStop(Command* command);
    void onDeviceStateEventCmd(Command* command);
    void onMinimizeAllWindowsCmd(Command* command);
    // The handlers of the ids whose work is the main window's start-up, broadcast and page code.
    void onWindowWork(Command*) {}

    static const Route kRoutes[];

    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<WaitingWindow> m_waitingWindow;
    std::unique_ptr<DebugStatsWindow> m_debugStatsWindow;
    std::unique_ptr<MainDialogCommanderTimer> m_blinkTimer;
    std::unique_ptr<HotKeyControllerMac> m_hotKeyController;
    int m_progressMax = 1;
    int m_progressStep = 0;
    std::unique_ptr<MessageWindow> m_messageWindow;
    std::string m_devicePathToSelect;
    QString m_previewOnlyText;
    QIcon m_certifiedIcon;
    std::shared_ptr<QNetworkAccessManager> m_networkManager;
    std::unique_ptr<FileDownloader> m_fileDownloader;
    UrlOpener m_urlOpener;
    bool m_pluginTokenLogged = false;
    std::unique_ptr<GlobalKeyGrabber> m_keyGrabber;
    int m_recordingServiceTimeoutMs = 10000;

    Handler0 m_logoffHandler{this, &MainDialogCommander::onmenuLogoffOccured};
    Handler0 m_stopBroadcastHandler{this, &MainDialogCommander::onmenuStopBroadcastOccured};
    Handler0 m_showOstrivaneHandler{this, &MainDialogCommander::onmenuShowOstrivaneOccured};
    Handler0 m_showControlBarHandler{this, &MainDialogCommander::onmenuShowControlBarOccured};
    Handler0 m_videoSourceHandler{this, &MainDialogCommander::oncomboVideoSourceOccured};
    Handler0 m_videoSourceUrlHandler{this, &MainDialogCommander::oncomboVideoSourceUrlOccured};
    Handler0 m_mainWindowHandler{this, &MainDialogCommander::onmainWindowOccured};
    Handler0 m_aboutHandler{this, &MainDialogCommander::onmenuAboutOccured};
    Handler0 m_preferencesHandler{this, &MainDialogCommander::onmenuPreferencesOccured};
    Handler0 m_autoLoginHandler{this, &MainDialogCommander::onmenuAutoLoginOccured};
    Handler0 m_selItemHandler{this, &MainDialogCommander::onmenuSelItemOccured};
    Handler0 m_broadcastPressedHandler{this, &MainDialogCommander::onbtnBroadcastPressed};
    Handler0 m_exitPressedHandler{this, &MainDialogCommander::onbtnExitPressed};
    Handler0 m_webviewAdHandler{this, &MainDialogCommander::onwebviewAdOccured};
    Handler0 m_webviewMainHandler{this, &MainDialogCommander::onwebviewMainOccured};
    Handler0 m_fileDownloadHandler{this, &MainDialogCommander::onfileDownloadOccured};
    Handler0 m_directShowHandler{this, &MainDialogCommander::ondirectShowOccured};
    Handler0 m_closeWhileLiveHandler{this, &MainDialogCommander::onmainWindowCloseWhileLive};

    BroadcastStatistics m_statistics;
    // The tray image of the next blink: one phase for the whole run, not reset by a new broadcast.
    bool m_blinkPhase = true;
    std::atomic<double> m_backgroundProgressBase{0.0};
};
