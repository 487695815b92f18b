#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"
#include "platform/desktop/SystemFigures.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Command;
class GlobalMemoryAllocator;
class QNetworkAccessManager;
class RootServices;
class VideoFrame;

namespace settings {
class QuorvinSettings;
}

// The health monitor on the encoded streams, between the encoders and the output chains: input
// pins 0 and 1 take encoded video and audio, output pins 0 and 1 pass every packet on unchanged.
// On the way it counts frames and bytes; once per second of media time (a video packet 1000 ms or
// more past the previous check) it measures frame rates and bitrate, memory and processor load,
// times the automatic restart and sends the control bar its read-outs and the status code. Queue
// notices drive the adaptive frame rate; camera notices the camera drop check; at the last stop
// it reports the broadcast's figures to the service's "/trace" endpoint.
//
// Threads: built, wired and destroyed on the GUI thread. ReceivePacket runs on the encoders'
// threads under the packet lock, which also covers the check cycle and the start and stop hooks.
// Queue notices run on the worker stages' threads and decide the frame rate under the frame-rate
// lock; camera notices and the loss notices run on the GUI thread (camera figures under the camera
// lock, loss flags and times atomic). The statistics request is made on the GUI thread, which owns
// the network access manager. Wall time comes from the time source (tests inject their clock); the
// root is the commander at the top of the tree. No thread of its own; it has no children.
class MeasureCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 10;
    static constexpr int kLevelCount = 11; // settings::SettingsLevelType 0 to 10
    static constexpr int kDefaultStatsTimeoutMs = 10000;
    using TimeSource = double (*)();

    // One quality profile of a multi-quality broadcast.
    struct ProfileFpsInfo {
        std::atomic<int> totalFrames{0};
        int framesInInterval = 0;
        double frameRate = 0;
        int profileId = 0;
    };

    MeasureCommander(CommandTarget* parent, const char* name);
    ~MeasureCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;

    void CreateProfiles();
    int GetProfileFpsIndex(const VideoFrame* frame) const;
    int GetMinProfileFrames() const;
    double GetMinProfileFps() const;

    void ProcessFps();
    void MemoryCheck(bool log);
    // used and total in KB: the resident size and the physical memory. False when no figures were
    // ever read; a failed read keeps the last figures.
    bool GetMemoryInfo(double& used, double& total, bool log);
    void CpuCheck();
    void CalcFpsBitrate();
    void ConnectionLostProcess();
    void CheckAutoRestart();
    void SendStats();

    void onGetTotalFramesCmd(Command* command);
    void onNotifyAudioVideoMuxerQueueSizeCmd(Command* command);
    void onNotifyVideoEncoderQueueSizeCmd(Command* command);
    void onNotifyProcessorQueueSizeCmd(Command* command);
    void onNotifyCameraDropFramesCmd(Command* command);
    void onNotifyMuxerInternetDropCmd(Command* command);
    void onNotifyConnectionLostCmd(Command* command);
    void onNotifyConnectionLostReconnectSuccessfullCmd(Command* command);
    void onGetAverageBandWidthCmd(Command* command);
    void onSendStatsCmd(Command* command);
    void onDisplayDebugInfoCmd(Command* command);

    // Set between broadcasts. Tests inject the clock, the fixture tree the figures are read from
    // and a short statistics time-out; the application hands over its packet memory.
    void setTimeSource(TimeSource now) { m_now = now; }
    void setSystemFiguresRoot(const std::string& folder) { m_figures = SystemFigures(folder); }
    void setPacketMemory(GlobalMemoryAllocator* memory) { m_packetMemory = memory; }
    void setStatsTimeoutMs(int ms) { m_statsTimeoutMs = ms; }

    // Read-outs for the debug figures and tests.
    double currentFrameRate() const;
    double baseFrameRate() const;
    double outputFrameRate() const;
    double bitrate() const;
    double processorLoad() const;
    double averageBandwidth() const { return m_averageBandwidth.load(); }
    int statusCode() const;
    const ProfileFpsInfo* profile(size_t index) const;

private:
    // The services of the root at the top of the tree; null in a tree without them.
    RootServices* services();
    settings::QuorvinSettings* settingsRoot();
    // Runs the command through the whole tree from its top, on this thread.
    void execThroughRoot(Command& command);
    // Hands the command to the GUI thread (through the root); dropped with a log line without one.
    void post(std::unique_ptr<Command> command);
    // The error codes that end a broadcast are posted once per broadcast each.
    enum class OnceError { CameraDrops, QueueLimit, AutoRestart, Count };
    void postErrorOnce(OnceError which, int code);
    void checkCycle(double packetTime);
    void updateStatus(double now);
    void postStatus(int code, int counter);
    void displayText(const QString& text, int line);
    bool anyConnectionLost() const;
    void readStartSettings();

    TimeSource m_now;
    GlobalMemoryAllocator* m_packetMemory = nullptr;
    SystemFigures m_figures;
    int m_statsTimeoutMs = kDefaultStatsTimeoutMs;

    // Packet path: the packet lock guards these (and the check cycle that reads them).
    mutable Mutex m_packetLock;
    std::atomic<int> m_totalFrames{0};
    int m_framesInInterval = 0;
    int64_t m_bytesInInterval = 0;
    int64_t m_totalBytes = 0;
    std::atomic<bool> m_displayDebugInfo{false};
    int m_lastShownOutputRate = -1;
    double m_outputFps = 15;
    double m_bitrate = 0;
    double m_bitrateSum = 0;
    int m_bitrateSamples = 0;
    double m_lastCheckTime = -1;
    double m_startTime = -1;
    double m_memoryPercent = 0;
    double m_restartInterval = -1;
    int m_outputQueueLimit = 500;
    bool m_antilagUse = false;
    int m_droppedTimeSeen = 0;
    bool m_memoryFiguresRead = false;
    double m_lastUsedKb = 0;
    double m_lastTotalKb = 0;
    bool m_memoryReadLogged = false;
    uint64_t m_previousBusyTicks = 0;
    uint64_t m_previousIdleTicks = 0;
    double m_previousCpuSampleTime = -1;
    double m_cpuLoad = 0;
    bool m_cpuReadLogged = false;
    int m_status = 0;
    double m_problemTime = 0;
    double m_statusSentTime = 0;
    int m_statusCounter = 0;
    std::atomic<bool> m_multiQuality{false};
    // Rebuilt at the start under both locks; the total-frames query reads it under the profile lock.
    std::vector<std::unique_ptr<ProfileFpsInfo>> m_profiles;
    mutable std::mutex m_profilesLock;

    // Written by the notices on other threads, read by the check cycle and ProcessFps.
    std::atomic<int> m_videoEncoderQueue{0};
    std::atomic<int> m_outputVideoQueue{0};
    std::atomic<int> m_outputAudioQueue{0};
    std::atomic<int> m_processorQueue{0};
    std::atomic<int> m_droppedTimeMs{0};
    std::atomic<int> m_lastShownEncoderQueue{-1};
    std::atomic<double> m_lastCheckPacketTime{-1};
    std::atomic<double> m_averageBandwidth{0};
    std::array<std::atomic<bool>, kLevelCount> m_lost{};
    std::array<std::atomic<double>, kLevelCount> m_lostTime{};
    // In-place reconnections of this broadcast: one each time every lost connection is back.
    std::atomic<int> m_reconnections{0};
    std::array<std::atomic<bool>, size_t(OnceError::Count)> m_errorPosted{};

    // Frame-rate adaptation, decided under its own lock by whichever worker reports.
    mutable std::mutex m_fpsLock;
    double m_encoderQueueThreshold = 5;
    double m_encoderQueueEffect = 10000;
    double m_baseFps = 15;
    double m_currentFps = 15;
    double m_lastFpsLogTime = -1;

    // Camera drops, one baseline per camera device, under the camera lock.
    struct CameraBaseline {
        double previousNoticeTime = -1;
        int previousCount = 0;
        double dropFactor = 0;
    };
    mutable Mutex m_cameraLock;
    double m_cameraThreshold = 0;
    std::map<int, CameraBaseline> m_cameras;

    // GUI thread only.
    std::unique_ptr<QNetworkAccessManager> m_network;

    RateLimitedLog m_queueLimitLog;
    RateLimitedLog m_dropFactorLog;
    RateLimitedLog m_restartLog;
};
