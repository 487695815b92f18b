#pragma once

#include "Control/AudioTestRootServices.h"
#include "Control/CommandTarget.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/Mutex.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

#include <QImage>
#include <QString>
#include <QTranslator>

#include <atomic>
#include <memory>
#include <string>

class AudioCaptureBackends;
class CaptureManager;
class VideoCaptureBackends;
class EncoderCommander;
class FrameGrabberCommander;
struct FrameClockStart;
class MeasureCommander;
class MuxBroadcastCommander;
class ProcessorCommander;
class ReconnectCommander;
class SourceCommander;
class TestCommander;
class UICommander;
class UpdateCommander;

// The root of the commander tree and the one object through which the program reaches its shared
// services: the settings root, the capture manager, the packet memory, the way onto the GUI thread
// and the start and stop of a broadcast. The first getGlobalCommander builds it: settings loaded,
// capture manager and packet memory made, the ten top-level commanders built and wired. No worker
// runs until initialize; deleteGlobalCommander stops them, deletes the tree and saves the settings.
//
// Threads: built, initialised, destroyed and every handler run on the GUI thread. execCommand
// may be called from any thread; a GUI command that arrives on another thread is carried over to
// the GUI thread and the caller waits for it. Workers and device callbacks hand commands over with
// execCommandInQtThread. The members the stages read (broadcast state, modes, first error) are
// written on the GUI thread before the start packet leaves and are atomic for those readers.
class GlobalCommander : public CommandTarget, public RootServices, public AudioTestRootServices {
public:
    static constexpr int kCommanderId = 8;
    // How long a worker's GUI command waits for the GUI thread to take it up.
    static constexpr int kDefaultGuiHandOverTimeoutMs = 5000;
    // How often teardown repeats that a worker still runs.
    static constexpr int kDefaultStuckWorkerLogMs = 5000;

    GlobalCommander();
    ~GlobalCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // What the commanders of the tree ask of the root.
    void execCommandInQtThread(std::unique_ptr<Command> command) override;
    int globalIntSetting(const std::string& key, int defaultValue) override;
    bool globalBoolSetting(const std::string& key, bool defaultValue) override;
    std::string levelName(int level) override;
    std::vector<CommandTarget*> queueSizeListeners() override;
    settings::QuorvinSettings* settingsRoot() override { return &m_settings; }
    std::string logsPath() override;
    QString translate(const char* text) override { return tr(text); }
    PacketMemoryAllocator* packetMemory() override { return &m_memoryAllocator; }
    int firstErrorCode() override { return m_firstErrorCode.load(); }
    int broadcastState() override { return m_broadcastState.load(); }
    bool changeBroadcastState(int expected, int desired) override {
        return m_broadcastState.compare_exchange_strong(expected, desired);
    }
    void checkSourceEnables() override {
        CheckAudioRecordEnable();
        CheckCameraEnable();
    }
    void multiQualityPrepareForStart() override;
    void multiQualityRestoreAfterStop() override;
    bool audioRecordEnabled() override { return m_audioRecordEnabled.load(); }
    bool gameMode() override { return m_gameMode.load(); }
    bool cameraEnabled() override { return m_cameraEnabled.load(); }
    std::shared_ptr<CaptureManager> captureManager() override { return m_captureManager; }

    // The translated text, "||" turned into line breaks.
    static QString tr(const char* text);
    static QTranslator g_translator;

    void CreateChilds();
    void MakeConnections();
    // The frame clock's rates at a start, from the settings and the selected device.
    FrameClockStart frameClockStart();
    void MakeDisconnections();

    void onStartBroadcastCmd(Command* command);
    void onStopBroadcastCmd(Command* command);
    void onStartBroadcastRequestCmd(Command* command);
    void onStartBroadcastFinishedCmd(Command* command);
    void onStopBroadcastRequestCmd(Command* command);
    void onStopBroadcastFinishedCmd(Command* command);
    void onBroadcastErrorNotifyCmd(Command* command);
    void onConnectAudioGrabberCmd(Command* command);

    void ShowWaitingWindow();
    void ShowMessage(const QString& text, bool large);
    void ShowCrashWarning(settings::SettingsHandler<settings::GlobalSettings> global);
    // One box naming every level whose damaged file the settings replaced by its shipped copy;
    // posted, so that it never holds the start.
    void ShowSettingsResetNotice();

    std::string GetVideoFolderPath() override;
    Mutex* desktopCaptureLock() override { return &m_desktopRegionMutex; }
    const QImage* certifiedMark(bool highlighted) override {
        return highlighted ? &m_certifiedImageHighlighted : &m_certifiedImage;
    }
    void CheckCameraEnable();
    // The card driver, the streaming boxes' registry and the cards found at start, into the capture
    // manager.
    void buildCardRegistry();
    void CheckAudioRecordEnable();

    // True once a worker had to be waited for past its stop time-out at teardown; the program then
    // ends with a failure status.
    static bool workerOverranShutdown() { return s_workerOverran.load(); }
    // Tests shorten these waits; the program keeps the defaults.
    void setGuiHandOverTimeoutMs(int ms) { m_guiHandOverTimeoutMs = ms; }
    void setStuckWorkerLogMs(int ms) { m_stuckWorkerLogMs = ms; }
    bool stopPendingAfterStart() const { return m_stopAfterStart; }

    // Read directly by the stages.
    settings::QuorvinSettings m_settings;
    // The camera back end; registered while the root lives, before the capture manager uses it.
    std::unique_ptr<VideoCaptureBackends> m_videoBackends;
    std::unique_ptr<AudioCaptureBackends> m_audioBackends;
    std::shared_ptr<CaptureManager> m_captureManager;
    MuxBroadcastCommander* m_muxBroadcastCommander = nullptr;
    TestCommander* m_testCommander = nullptr;
    FrameGrabberCommander* m_frameGrabberCommander = nullptr;
    SourceCommander* m_sourceCommander = nullptr;
    ProcessorCommander* m_processorCommander = nullptr;
    EncoderCommander* m_encoderCommander = nullptr;
    UICommander* m_uiCommander = nullptr;
    MeasureCommander* m_measureCommander = nullptr;
    UpdateCommander* m_updateCommander = nullptr;
    ReconnectCommander* m_reconnectCommander = nullptr;
    std::atomic<bool> m_gameMode{false};
    std::atomic<bool> m_audioRecordEnabled{false};
    std::atomic<bool> m_cameraEnabled{false};
    std::atomic<int> m_broadcastState{0};
    std::atomic<int> m_firstErrorCode{0};
    Mutex m_desktopRegionMutex;
    double m_maxAudioGain = 0;
    QImage m_certifiedImage;
    QImage m_certifiedImageHighlighted;
    GlobalMemoryAllocator m_memoryAllocator;
    bool m_autoRestartInProgress = false;

private:
    // Runs a GUI command that arrived on another thread on the GUI thread and waits for it.
    void execOnGuiThread(Command* command);
    // Whether this type is one the root handles (and logs) itself.
    static bool handlesType(int type);
    void dispatch(Command* command);

    int broadcastingMode();
    int progressStepCount();
    void refreshGameMode();
    void abandonStart();
    void reactToFirstError();
    void reconnect();
    QString frameLimitMessage();
    QString previewLimitMessage();
    void drawCertifiedBadges();
    void waitForWorkers();
    void deleteChildren();
    // Clears the member that names `child`.
    void forgetChild(const CommandTarget* child);

    // The ten top-level children, in the order teardown deletes them; the members above name them.
    std::vector<std::unique_ptr<CommandTarget>> m_ownedChildren;

    bool m_treeInitialised = false;
    // A stop asked for while starting; carried out as soon as the start has finished.
    bool m_stopAfterStart = false;
    int m_guiHandOverTimeoutMs = kDefaultGuiHandOverTimeoutMs;
    int m_stuckWorkerLogMs = kDefaultStuckWorkerLogMs;
    static std::atomic<bool> s_workerOverran;
};

// The root, built by the first call (on the GUI thread, before any other thread exists).
GlobalCommander* getGlobalCommander();
// The root when it is built, null before and after; builds nothing.
GlobalCommander* existingGlobalCommander();
// Deletes the root when there is one; a later getGlobalCommander builds a new one.
void deleteGlobalCommander();
