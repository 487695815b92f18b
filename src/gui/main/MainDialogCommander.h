#pragma once

#include "Control/CommandTarget.h"

#include <QObject>

#include <array>
#include <atomic>
#include <memory>

class DebugStatsWindow;
class HotKeyControllerMac;
class MainDialogCommanderTimer;
class MainWindow;
class MessageWindow;
class WaitingWindow;

// The commander of the main window. It owns the main window, the waiting window (on screen from
// construction), the debug statistics window and the program's one hot-key controller, answers the
// queries about them (GetMainWindowCmd, GetHotKeysControllerCmd, GetGameModeCmd, GetCameraModeCmd)
// and keeps the pipeline's statistics. It has no children: every command ends in its execCommand,
// which never runs the command's execute().
//
// Threads: built, initialised, destroyed and every window handler run on the GUI thread. The
// statistics notices and StopBroadcastBreakSourceCmd arrive on pipeline threads; their handlers
// only store into atomic members.
class MainDialogCommander : public QObject, public CommandTarget {
    Q_OBJECT

public:
    static constexpr int kCommanderId = 36;
    static constexpr int kProfileSlots = 32;

    MainDialogCommander(CommandTarget* parent, const char* name);
    ~MainDialogCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Fills the main window's controls before it shows.
    void LoadControls() {}
    // Zeroes the statistics at a broadcast's start.
    void ResetStats() {}
    void onBlinkTimer() {}

    // Null before initialize (the waiting window exists from construction).
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    WaitingWindow* waitingWindow() const { return m_waitingWindow.get(); }
    DebugStatsWindow* debugStatsWindow() const { return m_debugStatsWindow.get(); }
    HotKeyControllerMac* hotKeyController() const { return m_hotKeyController.get(); }
    int progressMax() const { return m_progressMax; }
    int progressStep() const { return m_progressStep; }
    // The row of "No Camera" in the video-source drop-down; -1 until the list is built.
    int noCameraRow = -1;

    // The statistics as the notices left them; any thread.
    struct QueueSizes {
        std::atomic<int> video{0};
        std::atomic<int> audio{0};
    };
    const QueueSizes& muxerQueueSizes(int profileId) const;
    const QueueSizes& muxerInternalQueueSizes(int profileId) const;
    int videoEncoderQueueSize() const { return m_videoEncoderQueue.load(); }
    int audioEncoderQueueSize() const { return m_audioEncoderQueue.load(); }
    int processorQueueSize() const { return m_processorQueue.load(); }
    int audioGrabberQueueSize() const { return m_audioGrabberQueue.load(); }
    int totalQueueSize() const;
    double backgroundProgressBase() const { return m_backgroundProgressBase.load(); }

    // The dispatch: which handler an id selects and whether its calls are logged. Null for an id
    // this commander does not handle.
    using Handler = void (MainDialogCommander::*)(Command*);
    struct Route {
        int id;
        bool logged;
        Handler handler;
    };
    static const Route* routeOf(int id);

private:
    void onQuitCmd(Command* command);
    void onStopBroadcastBreakSourceCmd(Command* command);
    void onShowProgressCmd(Command* command);
    void onSetProgressMaxCmd(Command* command);
    void onGetHotKeysControllerCmd(Command* command);
    void onGetGameModeCmd(Command* command);
    void onGetCameraModeCmd(Command* command);
    void onGetMainWindowCmd(Command* command);
    void onDisplayDebugStatsCmd(Command* command);
    void onNotifyAudioVideoMuxerQueueSizeCmd(Command* command);
    void onNotifyAudioVideoMuxerInternalQueueSizeCmd(Command* command);
    void onNotifyVideoEncoderQueueSizeCmd(Command* command);
    void onNotifyAudioEncoderQueueSizeCmd(Command* command);
    void onNotifyProcessorQueueSizeCmd(Command* command);
    void onNotifyCameraDropFramesCmd(Command* command);
    void onNotifyEffectFrameDropCmd(Command* command);
    void onNotifyEffectQueueSizeCmd(Command* command);
    void onNotifyMuxerInternetDropCmd(Command* command);
    void onNotifyAudioGrabberQueueSizeCmd(Command* command);
    void onNotifyVideoBitrateCmd(Command* command);
    void onNotifyAudioBitrateCmd(Command* command);
    void onNotifyMemoryInfoCmd(Command* command);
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

    std::array<QueueSizes, kProfileSlots> m_muxerQueues;
    std::array<QueueSizes, kProfileSlots> m_muxerInternalQueues;
    std::atomic<int> m_videoEncoderQueue{0};
    std::atomic<int> m_audioEncoderQueue{0};
    std::atomic<int> m_processorQueue{0};
    std::atomic<int> m_cameraMissingFrames{0};
    std::atomic<int> m_cameraDroppedFrames{0};
    std::atomic<int> m_cameraQueue{0};
    std::atomic<int> m_effectDroppedFrames{0};
    std::atomic<int> m_effectQueue{0};
    std::atomic<int> m_internetDroppedVideo{0};
    std::atomic<int> m_internetDroppedAudio{0};
    std::atomic<int> m_audioGrabberQueue{0};
    std::atomic<int> m_videoKbps{0};
    std::atomic<int> m_audioKbps{0};
    std::atomic<int> m_packetMemoryKb{0};
    std::atomic<double> m_backgroundProgressBase{0.0};
};
