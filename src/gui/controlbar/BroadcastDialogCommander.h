#pragma once

#include "Control/CommandTarget.h"
#include "Control/RateLimitedLog.h"
#include "gui/widgets/EventHandler.h"
#include "monitoring/GuiStressTarget.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BroadcastDialogCommanderTimer;
class BroadcastWindow;
class CornerWindow;
class CornerWindowsContainer;
class DesktopHandler;
class HotKeyControllerMac;
class PreviewWindow;
class QWidget;

// The commander of the broadcast control bar. It owns the bar (GuiWindowMask 0x08), the frame
// pieces around the captured desktop region (0x20) and the separate big preview (0x40). It turns
// the program's commands into changes of the bar (read-outs, preview pictures, status line, mode
// buttons, minimize and restore) and the bar's clicks and the broadcast's global hot keys into
// commands (stop, source mode, audio mixer, capture area). At a broadcast start it captions the
// buttons with their hot keys, chooses where the preview goes, places the bar along the bottom of
// the main window's monitor, applies the first capture region, registers the hot keys and starts
// a 33 ms timer that drives the region's zoom and keeps the bar on the main window's monitor; the
// stop undoes that and saves the region. It has no pins and no children, and passes no command on.
//
// Threads: everything runs on the GUI thread except PreviewCmd, which the pipeline's preview thread
// executes synchronously: its handler reads only atomic flags and, under the commander's preview
// lock (taken before a window's own lock), hands the picture to the windows, which copy it before
// the call returns. Once the destructor has begun, the handler finds no window.
class BroadcastDialogCommander : public CommandTarget, public GuiStressTarget {
public:
    static constexpr int kCommanderId = 35;
    static constexpr int kTimerIntervalMs = 33;

    enum BroadcastingButton {
        ButtonStop = 0,
        ButtonCamera = 1,
        ButtonScreen = 2,
        Button2DMix = 3,
        Button3DMix = 4,
        ButtonMinimize = 5,
        ButtonZoomIn = 6,
        ButtonZoomOut = 7
    };

    using TimeSource = std::function<double()>;
    using DesktopFactory = std::function<std::shared_ptr<DesktopHandler>()>;

    BroadcastDialogCommander(CommandTarget* parent, const char* name);
    ~BroadcastDialogCommander() override;

    // Tests: the program clock and the monitors (DesktopHandler::CreateInstance by default).
    void setTimeSource(TimeSource now);
    void setDesktopFactory(DesktopFactory factory);

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Commands.
    void onQuitCmd();
    void onControlBarSetInfoCmd(Command* command);
    void onPreviewCmd(Command* command);
    void onMinimizeButtonPressedCmd();
    void onMinimizeAllWindowsCmd();
    void onBroadcastingModeCmd(Command* command);
    void onBroadcastStatusMessageCmd(Command* command);
    void onStartBroadcastCmd();
    void onStopBroadcastCmd();
    void onChangeDesktopResolutionCmd();

    // Controls (the stress test presses the stop and mode handlers).
    void onPreviewLeftClick();
    void onBtnStopPressed();
    void onBtnCameraPressed();
    void onBtnScreenPressed();
    void onBtn2DMixPressed();
    void onBtn3DMixPressed();
    void onBtnMinimizePressed();
    // A close of the bar from outside while live: asks whether to stop the broadcast.
    void onBarCloseRequested();
    void onBtnAudioMixer();
    void onBtnColorCorrection();
    void onBtnZoomInPressed();
    void onBtnZoomInReleased();
    void onBtnZoomOutPressed();
    void onBtnZoomOutReleased();
    void onGrabbedAreaMoved();

    // Bar buttons by BroadcastingButton; values outside 0..7 do nothing.
    void SetButtonState(int button, int state);
    void SimulateButtonPress(int button);

    // Hot keys.
    void setHotkeys();
    void CornerWindowsContainerShowRevert();
    void callbackHotkeyStopPressed();
    void callbackHotkeyCameraPressed();
    void callbackHotkeyScreenPressed();
    void callbackHotkey2DMixPressed();
    void callbackHotkey3DMixPressed();
    void callbackHotkeyZoomInPressed();
    void callbackHotkeyZoomInReleased();
    void callbackHotkeyZoomOutPressed();
    void callbackHotkeyZoomOutReleased();
    void callbackHotkeyGreenBracketsPressed();
    static void callbackHotkeyDisplayDebugStatsPressed(void* owner);
    static void callbackHotkeyDisplayDebugInfoPressed(void* owner);
    static void callbackHotkeyMinimizePressed(void* owner);

    // Start, stop and placement.
    void AlignControls(bool previewInBar);
    void OnTimerEvent();
    // The bar along the bottom of the work area, 96 rows high.
    static QRect barGeometry(const QRect& workArea);

    // The status line: one image of the icon and the text in the style.
    static QImage GenerateStatusImage(const QString& text, const class TextStyle& style, const QImage& icon);
    void InitializeStatusImages();
    void showStatus(const QImage& image);
    // Status 4 of BroadcastStatusMessageCmd: the recorder could not write; until it opens a file
    // again (LocalFileNameCmd, on the recorder's thread) the line says so instead of a perfect
    // stream, and a lost connection no longer claims the local recording goes on.
    static constexpr int kRecordingFailedStatus = 4;
    // Status 5: the quality hint's frame-rate advice (text index 0: lower the screen resolution,
    // 1: lower the quality). It takes the place of the perfect stream's line for the rest of the
    // broadcast; the monitor's problems still show over it while they last.
    static constexpr int kQualityAdviceStatus = 5;
    bool isRecordingFailed() const { return m_recordingFailed.load(); }

    // GuiStressTarget.
    void pressStop() override { onBtnStopPressed(); }
    void pressMode(Mode mode) override;

    // Null until initialize.
    BroadcastWindow* broadcastWindow() const { return m_bar.get(); }
    QWidget* controlBarWindow() const;
    PreviewWindow* previewWindow() const { return m_previewWindow.get(); }
    CornerWindowsContainer& cornerWindows() { return *m_corners; }
    // The capture frame as the GUI root shows and hides it around a broadcast: shown, it waits
    // while the camera alone is on air and comes with the next mode that shows the desktop.
    void showCaptureFrame();
    void hideCaptureFrame();
    bool isPreviewInWindow() const { return m_previewInWindow.load(); }
    bool isPreviewInBar() const { return m_previewInBar.load(); }
    bool isBarActive() const { return m_barActive; }
    bool hasTimer() const { return m_barTimer != nullptr; }
    bool recordingAtStart() const { return m_recordingAtStart; }
    // The status line the bar shows, and the pixel size of the buttons' hot-key captions.
    const QImage& shownStatusImage() const { return m_shownStatus; }
    int captionPixelSize() const { return m_captionPixelSize; }

private:
    HotKeyControllerMac* hotKeyController();
    QWidget* mainWindow();
    // Executes the command through the top of the tree.
    void execThroughRoot(Command* command);
    void placeBar(const QRect& workArea);
    void saveEffectMode(int effectMode, int broadcastingMode);
    // Caption and font of the buttons from the stored hot keys.
    void setHotkeyCaptions(bool camera);
    void applyFirstRegion(const QRect& mainMonitor);
    void watchScreens();
    static void toggleDebug(void* owner, const char* key, const char* on, const char* off, bool stats);

    using Handler = EventHandler<BroadcastDialogCommander>;

    std::unique_ptr<CornerWindowsContainer> m_corners;
    std::vector<std::unique_ptr<CornerWindow>> m_cornerPieces;
    std::unique_ptr<BroadcastWindow> m_bar;
    std::unique_ptr<PreviewWindow> m_previewWindow;

    Handler m_previewClick{this, &BroadcastDialogCommander::onPreviewLeftClick};
    Handler m_stop{this, &BroadcastDialogCommander::onBtnStopPressed};
    Handler m_camera{this, &BroadcastDialogCommander::onBtnCameraPressed};
    Handler m_screen{this, &BroadcastDialogCommander::onBtnScreenPressed};
    Handler m_mix2D{this, &BroadcastDialogCommander::onBtn2DMixPressed};
    Handler m_mix3D{this, &BroadcastDialogCommander::onBtn3DMixPressed};
    Handler m_zoomInPressed{this, &BroadcastDialogCommander::onBtnZoomInPressed};
    Handler m_zoomInReleased{this, &BroadcastDialogCommander::onBtnZoomInReleased};
    Handler m_zoomOutPressed{this, &BroadcastDialogCommander::onBtnZoomOutPressed};
    Handler m_zoomOutReleased{this, &BroadcastDialogCommander::onBtnZoomOutReleased};
    Handler m_minimize{this, &BroadcastDialogCommander::onBtnMinimizePressed};
    Handler m_closeRequested{this, &BroadcastDialogCommander::onBarCloseRequested};
    Handler m_regionMoved{this, &BroadcastDialogCommander::onGrabbedAreaMoved};
    Handler m_audioMixer{this, &BroadcastDialogCommander::onBtnAudioMixer};
    Handler m_colorCorrection{this, &BroadcastDialogCommander::onBtnColorCorrection};

    std::unique_ptr<BroadcastDialogCommanderTimer> m_barTimer;
    double m_lastTickTime = 0;
    std::atomic<bool> m_previewInBar{false};
    std::atomic<bool> m_previewInWindow{false};
    bool m_recordingAtStart = false;
    std::shared_ptr<DesktopHandler> m_desktopHandler;
    QRect m_lastWorkArea;
    QWidget* m_trackedWindow = nullptr;
    std::vector<QImage> m_cpuStatusImages;
    std::vector<QImage> m_internetStatusImages;
    std::vector<QImage> m_connectionStatusImages;
    QImage m_perfectStatusImage;
    QImage m_recordingFailedStatusImage;
    QImage m_qualityAdviceImage; // null while no advice was given in this broadcast
    void takeQualityAdvice(int advice);
    // The monitor's last status, and the stream levels whose connection the writers reported
    // lost and not yet back (GUI thread).
    int m_monitorStatus = 0;
    std::vector<int> m_lostLevels;
    std::atomic<bool> m_recordingFailed{false};
    // The line for the monitor's "all well", corrected by what the notices said.
    const QImage& calmStatusImage() const;
    void onConnectionNotice(int level, bool lost);
    bool m_barActive = false;
    bool m_frameWanted = false; // the capture frame is up, or would be but for the camera
    bool m_cameraOnAir = false; // the last mode chosen is the camera alone
    void showFrameNow();
    QImage m_shownStatus;
    int m_captionPixelSize = 0;

    TimeSource m_now;
    DesktopFactory m_makeDesktop;
    std::unique_ptr<QObject> m_screenWatch;
    // Held by the preview handler while it hands a picture on, and by the destructor while it
    // takes the windows away from it.
    std::mutex m_previewLock;
    bool m_previewsGone = false;
    RateLimitedLog m_droppedPicture;
};

// The 33 ms tick of a running broadcast. GUI thread.
class BroadcastDialogCommanderTimer : public QObject {
    Q_OBJECT
public:
    explicit BroadcastDialogCommanderTimer(BroadcastDialogCommander* owner) : owner(owner) {}
    ~BroadcastDialogCommanderTimer() override;
    void start(int intervalMs) { timerId = startTimer(intervalMs); }

    int timerId = 0;
    BroadcastDialogCommander* owner;

protected:
    void timerEvent(QTimerEvent* event) override;
};
