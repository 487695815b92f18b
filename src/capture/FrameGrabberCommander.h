#pragma once

#include "Control/CommandTarget.h"
#include "Control/Event.h"
#include "Control/RateLimitedLog.h"

#include <atomic>
#include <functional>
#include <memory>

class CommandPacket;
class FrameClockTime;
class PacketMemoryAllocator;

// What the clock takes from the running program at every start.
struct FrameClockStart {
    double fps = 21.0;                             // the broadcast frame rate
    double deviceFps = 30.0;                       // the selected capture device's frame rate
    bool audioTestRunning = false;                 // the preferences' audio test owns the pipeline
    PacketMemoryAllocator* packetMemory = nullptr; // where the sync packets' buffers come from
};

// The master clock of a broadcast. Its own high-priority thread sends, once per frame period, a
// frame tick and then a sync packet on output pin 0, framed by the copies of the start and stop
// packets that arrive on input pin 0. The sources behind it have no thread: a tick's work runs on
// the clock thread. The clock also runs the start handshake with the GUI thread, ends a broadcast
// after the configured number of frames or the preview time limit, and reports the measured rate.
//
// Pacing: an absolute-deadline timer at 1000 / fps ms with lateness correction (at most half a
// period either way); when only the camera is active and the device is not faster than the
// broadcast by more than 0.1 fps, the camera's delivery paces the ticks instead. Otherwise, with
// the camera active, a smoothed drop factor tells the camera how many surplus frames to drop.
//
// Threads: start and stop packets are seen on the sender's thread (the GUI thread) before they
// are queued; the clock thread never takes them from its queue. Rates and source flags change from
// any thread while the clock runs. Everything the GUI must see is posted to the GUI thread.
class FrameGrabberCommander : public CommandTarget {
public:
    static constexpr int kKindId = 32;
    static constexpr int kHandshakeTimeoutMs = 20000;
    static constexpr double kLimitGraceMs = 300;

    using StartSource = std::function<FrameClockStart()>;

    FrameGrabberCommander(CommandTarget* parent, const char* name);
    ~FrameGrabberCommander() override;

    // Before initialize: where the rates come from at every start (without it the defaults of
    // FrameClockStart stand), and the time the clock runs on.
    void setStartSource(StartSource source);
    void setTime(std::unique_ptr<FrameClockTime> time);

    void initialize() override;
    void execCommand(Command* command) override;
    // The clock thread never takes packets from its queue.
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceivePacketNotification(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    using CommandTarget::OnStopCommandPacket;
    void OnStopCommandPacket(Packet* stopPacket);
    int ThreadFunction() override;

    float fps() const { return m_fps.load(); }

private:
    // What the clock thread keeps between cycles, fresh at every wake-up.
    struct CycleState {
        double lastReportTime = 0;
        double broadcastStartTime = 0;
        int limitCycles = 0;
        bool limitReported = false;
        double lastCycleStart = -1.0;
        double lastPeriod = 0;
        int syncSequence = 0;
        int cyclesSinceReport = 0;
        double dropFactor = 0;
        double loggedDropFactor = 0;
        double measuredFps = 0;
    };

    // One cycle; false when the stop sequence ran and the clock goes idle.
    bool runCycle(CycleState& state);
    void runStartSequence(CycleState& state);
    void runStopSequence();
    bool handleLimits(CycleState& state, double now);
    void sendTickAndSync(CycleState& state, float fps, double now);
    void reportRate(CycleState& state);
    void post(std::unique_ptr<Command> command);
    void postError(int code);

    std::unique_ptr<FrameClockTime> m_time;
    StartSource m_startSource;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_startPending{true};
    std::atomic<bool> m_stopPending{false};
    std::atomic<bool> m_cameraOn{false};
    std::atomic<bool> m_desktopOn{false};
    std::atomic<bool> m_forceTimerPacing{false};
    std::atomic<float> m_fps{21.0f};
    std::atomic<double> m_deviceFps{30.0};
    std::atomic<int> m_frameLimit{0};
    std::atomic<double> m_timeLimitMs{0};
    std::atomic<PacketMemoryAllocator*> m_packetMemory{nullptr};
    std::atomic<CommandPacket*> m_startPacket{nullptr};
    std::atomic<CommandPacket*> m_stopPacket{nullptr};
    Event m_startFinished;
    RateLimitedLog m_invalidCallLog;
};
