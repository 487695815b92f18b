/*
 * Turns a start packet into a timed run of ticks and sync packets, and a stop packet into its end.
 * The sender's thread stores packet copies, rates and limits in atomics and then releases the
 * semaphore the clock thread sleeps on. From there the clock thread runs cycle after cycle:
 * pending start, deadline for this period, pending stop, limits, tick and sync, rate report.
 * Packet copies change hands by atomic exchange, so each has one owner at a time. Counters and
 * smoothed values live in a CycleState that only the clock thread touches.
 */
#include "capture/FrameGrabberCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "Control/Semaphore.h"
#include "capture/FrameClockTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bits of the source mask in the start and stop source commands; a mask of 3 switches both
// sources.
constexpr int kCameraMask = 1;
constexpr int kDesktopMask = 2;

// Header, code, flags and a buffer of its own: the held copy outlives the packet it was made of.
CommandPacket* copyOfCommandPacket(const Packet* packet) {
    // The cast is unchecked, so the caller must pass a command packet; ReceivePacketNotification
    // tests the kind before it comes here.
    const auto* source = static_cast<const CommandPacket*>(packet);
    auto* copy = new CommandPacket(source->code);
    copy->copyPacketHeaderFrom(*source);
    copy->waitForFrame = source->waitForFrame;
    copy->takeNewest = source->takeNewest;
    copy->reservedFlag = source->reservedFlag;
    copy->reservedInteger = source->reservedInteger;
    copy->dropFactor = source->dropFactor;
    copy->reservedIndex = source->reservedIndex;
    // An empty source leaves the copy without a buffer, and when allocate fails the copy still
    // goes out, just without the payload.
    if (source->data && source->length > 0 && copy->allocate(source->length, nullptr))
        std::memcpy(copy->data, source->data, source->length);
    return copy;
}

} // namespace

FrameGrabberCommander::FrameGrabberCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, true), m_time(std::make_unique<FrameClockTime>()) {
    m_commander_id = kKindId;
    SetThreadPriority(QThread::HighPriority);
}

FrameGrabberCommander::~FrameGrabberCommander() {
    // The worker calls this object's handlers: it ends while they still exist.
    if (m_thread.isRunning())
        TerminateThread(false);
    // A copy still held here was never passed on, so it is this object's to delete; after an
    // exchange that yields null the delete does nothing.
    delete m_startPacket.exchange(nullptr);
    delete m_stopPacket.exchange(nullptr);
}

void FrameGrabberCommander::setStartSource(StartSource source) {
    m_startSource = std::move(source);
}

void FrameGrabberCommander::setTime(std::unique_ptr<FrameClockTime> time) {
    // A null time is ignored, because the clock thread uses m_time without a test.
    if (time)
        m_time = std::move(time);
}

void FrameGrabberCommander::initialize() {
    CommandTarget* top = RootServices::topOf(this);
    // The progress text needs a root to translate it and a separate top to receive it; without
    // either, initialization goes on silently.
    if (RootServices* root = RootServices::of(this); root && top != this) {
        ShowInitializingProgressCmd progress;
        progress.text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Frame Grabber"));
        top->execCommand(&progress);
    }
    CommandTarget::initialize();
}

void FrameGrabberCommander::execCommand(Command* command) {
    if (!command)
        return;
    switch (command->type()) {
    case StartBroadcastFinishedCmd::kTypeId:
        logHandlerEnter(command);
        // Ends the wait in runStartSequence, which posted this command to the GUI thread after
        // sending the start packet.
        m_startFinished.Notify();
        logHandlerLeave(command);
        break;
    case StartSourceCmd::kTypeId:
    case StopSourceCmd::kTypeId: {
        logHandlerEnter(command);
        const bool on = command->type() == StartSourceCmd::kTypeId;
        const int mask =
            on ? static_cast<StartSourceCmd*>(command)->mask : static_cast<StopSourceCmd*>(command)->mask;
        // A source whose bit is clear keeps its state: a stop with mask 1 turns the camera off and
        // leaves the desktop as it was.
        if (mask & kCameraMask)
            m_cameraOn.store(on);
        if (mask & kDesktopMask)
            m_desktopOn.store(on);
        logHandlerLeave(command);
        break;
    }
    case ChangeSourceFpsCmd::kTypeId:
        // The clock reads the rate once per cycle, so a change applies from the next period and
        // never splits a running one.
        m_fps.store(float(static_cast<ChangeSourceFpsCmd*>(command)->newFps));
        break;
    case SetFrameGrabberSync::kTypeId:
        logHandlerEnter(command);
        m_forceTimerPacing.store(static_cast<SetFrameGrabberSync*>(command)->sync);
        logHandlerLeave(command);
        break;
    default:
        break;
    }
    // The clock has no children of its own; whatever is hung below it still gets the command.
    CommandTarget::execCommand(command);
}

void FrameGrabberCommander::ReceivePacket(Packet*, int) {}

void FrameGrabberCommander::ReceivePacketNotification(Packet* packet, int inputPin) {
    if (packet && packet->kind == Packet::CommandPacketKind) {
        const int32_t code = static_cast<CommandPacket*>(packet)->code;
        if (code == CommandPacket::Start || code == CommandPacket::Stop) {
            countCommandPacket(packet);
            if (code == CommandPacket::Start && takeStartHook())
                OnStartCommandPacket(packet);
            else if (code == CommandPacket::Stop && takeStopHook())
                OnStopCommandPacket(packet);
        }
    }
    // The base class sees every packet, including null and those handled above.
    CommandTarget::ReceivePacketNotification(packet, inputPin);
}

void FrameGrabberCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("FrameGrabberCommander::StartBroadcast");
    RootServices* root = RootServices::of(this);
    m_frameLimit.store(root ? root->globalIntSetting("encode_only_x_frames", 0) : 0);
    // Must come before the clock thread is released: a confirmation left from an earlier start
    // would otherwise end the new wait at once.
    m_startFinished.Reset();
    // The exchange returns an earlier copy that was never sent, and it is deleted here; a stop
    // left over from before is dropped in the same way.
    delete m_startPacket.exchange(copyOfCommandPacket(startPacket));
    delete m_stopPacket.exchange(nullptr);
    m_stopPending.store(false);
    m_startPending.store(true);

    const FrameClockStart start = m_startSource ? m_startSource() : FrameClockStart{};
    m_fps.store(float(start.fps));
    m_deviceFps.store(start.deviceFps);
    m_packetMemory.store(start.packetMemory);
    DebugLog("FrameGrabberCommander: Fps %.2f (%.2f dev)", double(m_fps.load()), start.deviceFps);

    // The setting is in seconds, so the default of 300 becomes 300000 ms. The limit applies only
    // to a preview-only run with no audio test; in all other cases it is set to 0.
    double timeLimitMs = (root ? root->globalIntSetting("preview_only_time_limit", 300) : 0) * 1000.0;
    if (!root || !root->globalBoolSetting("rtmp_preview_only", false) || start.audioTestRunning)
        timeLimitMs = 0;
    // A negative limit means none.
    m_timeLimitMs.store(std::max(0.0, timeLimitMs));
    if (timeLimitMs > 0)
        DebugLog("FrameGrabberCommander: Limit recording time %.2f ms", timeLimitMs);

    // Everything above is written before the clock thread is let go.
    m_running.store(true, std::memory_order_release);
    // Wakes ThreadFunction from its acquire; m_running is already true, so the thread enters its
    // cycle loop instead of going back to sleep.
    queueSemaphore().release(1);
    CommandTarget::OnStartCommandPacket(startPacket);
}

void FrameGrabberCommander::OnStopCommandPacket(Packet* stopPacket) {
    DebugLog("FrameGrabberCommander::StopBroadcast");
    delete m_stopPacket.exchange(copyOfCommandPacket(stopPacket));
    // With the start flag cleared, a start not yet passed on stays in m_startPacket, where
    // runStopSequence finds it and drops both packets.
    m_startPending.store(false);
    // The release store pairs with the acquire load in runCycle: a clock thread that sees the flag
    // also sees the stop copy stored before it.
    m_stopPending.store(true, std::memory_order_release);
    CommandTarget::OnStopCommandPacket();
}

int FrameGrabberCommander::ThreadFunction() {
    beginThreadLoop();
    while (isRunning()) {
        // Sleeps here between broadcasts. A wake-up without m_running set falls through the inner
        // loop and either sleeps again or, when the thread is to end, leaves.
        queueSemaphore().acquire();
        CycleState state;
        state.lastReportTime = state.broadcastStartTime = m_time->now();
        // Seeds the smoothed rate with the nominal one, so the first report does not climb up from
        // zero.
        state.measuredFps = m_fps.load();
        while (isRunning() && m_running.load(std::memory_order_acquire)) {
            if (!runCycle(state))
                break;
        }
    }
    endThreadLoop();
    return 1;
}

bool FrameGrabberCommander::runCycle(CycleState& state) {
    if (m_startPending.load(std::memory_order_acquire))
        runStartSequence(state);

    float fps = m_fps.load();
    // The floor of 1 fps keeps the division below finite and the frame time at 1000 ms or less;
    // storing it back makes fps() show the rate in use.
    if (fps < 1.0f) {
        fps = 1.0f;
        m_fps.store(fps);
    }
    const double now = m_time->now();
    // A negative lastCycleStart marks a first cycle or one the timer did not pace; there is no
    // planned start to compare with, so lateness is 0.
    const double lateness = state.lastCycleStart < 0 ? 0 : now - state.lastCycleStart - state.lastPeriod;
    const double frame = 1000.0 / double(fps);
    // Shortens the period after a late start and stretches it after an early one. At 25 fps the
    // frame is 40 ms: a cycle planned for 1040 that starts at 1046 is 6 ms late and gets 34 ms, so
    // the next one falls on 1080 again. The limit of half a frame keeps the period within 20 to 60
    // ms.
    const double period = frame - std::min(frame / 2, std::max(-frame / 2, lateness));
    state.lastPeriod = period;
    // Started before the packets are sent, so the time the stages spend on them counts as part of
    // the period.
    m_time->startTimer(period);

    // Tested before the limits, because a broadcast past its limit skips the rest of every cycle
    // and could otherwise never be stopped.
    if (m_stopPending.load(std::memory_order_acquire)) {
        runStopSequence();
        return false;
    }
    // Past a limit the clock keeps cycling without ticks until the stop packet arrives.
    if (handleLimits(state, now))
        return true;
    sendTickAndSync(state, fps, now);
    reportRate(state);
    return true;
}

void FrameGrabberCommander::runStartSequence(CycleState& state) {
    // Takes the copy out of the shared slot, so neither a later start nor the destructor can
    // delete it while it is being sent.
    CommandPacket* start = m_startPacket.exchange(nullptr);
    if (!start)
        return;
    if (RootServices* root = RootServices::of(this)) {
        auto progress = std::make_unique<ShowStartingProgressCmd>();
        progress->text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Starting Source"));
        post(std::move(progress));
    }
    // Once the program quits the GUI thread confirms nothing: the clock does not wait for it then.
    GuiAnswers::Watch quit(RootServices::guiAnswersOf(this), m_startFinished);
    // The start goes out before the confirmation is posted, so the answer cannot arrive ahead of
    // the start itself.
    SendPacket(start, 0);
    post(std::make_unique<StartBroadcastFinishedCmd>());
    // Cleared before the wait: a start that arrives while waiting sets the flag again, and
    // clearing it afterwards would lose it.
    m_startPending.store(false);
    DebugLog("FrameGrabberCommander: Waiting for start finished command");
    // A stop that came meanwhile ends the broadcast in the next cycle: nothing to report then.
    if (!m_time->waitFor(m_startFinished, kHandshakeTimeoutMs) && !m_stopPending.load()) {
        DebugLog("FrameGrabberCommander: the start was not confirmed within %d ms, ticking without it",
                 kHandshakeTimeoutMs);
        postError(ERROR_THREAD_STUCK);
    }
    // Time limit and rate count from here, so a handshake of up to 20 seconds does not use up
    // preview time or lower the first rate.
    state.lastReportTime = state.broadcastStartTime = m_time->now();
    state.limitCycles = 0;
    state.syncSequence = 0;
    state.cyclesSinceReport = 0;
}

void FrameGrabberCommander::runStopSequence() {
    StopBroadcastBreakSourceCmd breakSource;
    // Runs directly on the clock thread, ahead of the stop packet, unlike the commands that go
    // through post.
    RootServices::topOf(this)->execCommand(&breakSource);
    m_running.store(false);
    CommandPacket* stop = m_stopPacket.exchange(nullptr);
    if (CommandPacket* start = m_startPacket.exchange(nullptr)) {
        // Start and stop came before a cycle passed the start on: the stages behind have seen
        // neither, and a stop alone would leave their counts below zero.
        DebugLog("FrameGrabberCommander: stopped before the start was passed on, neither is sent");
        delete start;
        delete stop;
        stop = nullptr;
    }
    if (stop)
        SendPacket(stop, 0);
    // Posted even when neither packet was sent, so the GUI thread hears the end of the broadcast
    // in both cases.
    post(std::make_unique<StopBroadcastFinishedCmd>());
}

bool FrameGrabberCommander::handleLimits(CycleState& state, double now) {
    const int frameLimit = m_frameLimit.load();
    if (frameLimit != 0)
        ++state.limitCycles;
    // The counter already includes this cycle: with a limit of 100, cycles 1 to 100 send their
    // ticks and cycle 101 is the first held back.
    const bool frameLimitReached = frameLimit != 0 && state.limitCycles > frameLimit;
    const double timeLimitMs = m_timeLimitMs.load();
    const double elapsed = m_time->now() - state.broadcastStartTime;
    const bool timeLimitReached = timeLimitMs > 0 && elapsed > timeLimitMs;
    if (!frameLimitReached && !timeLimitReached)
        return false;
    // No tick is sent on this path, so this wait is what keeps the loop from spinning; the cycle
    // start is recorded here because sendTickAndSync is skipped.
    m_time->waitTimer();
    state.lastCycleStart = now;
    if (state.limitReported)
        return true;
    // The errors follow 300 ms after the ticks have ceased, once per wake-up. If both limits are
    // passed in the same cycle, both are posted.
    m_time->startTimer(kLimitGraceMs);
    m_time->waitTimer();
    if (frameLimitReached) {
        DebugLog("FrameGrabberCommander: Broadcast stopped after %d frames", frameLimit);
        postError(ERROR_FRAME_LIMIT);
    }
    if (timeLimitReached) {
        DebugLog("FrameGrabberCommander: Broadcast stopped after %.2f ms", elapsed);
        postError(ERROR_PREVIEW_TIME_LIMIT);
    }
    state.limitReported = true;
    return true;
}

void FrameGrabberCommander::sendTickAndSync(CycleState& state, float fps, double now) {
    auto* tick = new CommandPacket(CommandPacket::FrameTick);
    tick->time = m_time->now();
    const bool cameraOn = m_cameraOn.load();
    const double deviceFps = m_deviceFps.load();
    // A device at 30 fps or slower paces a 30 fps broadcast; one at 60 fps is 30 over and leaves
    // the pacing to the timer.
    bool cameraPaced = cameraOn && !m_desktopOn.load() && deviceFps - double(fps) <= 0.1;
    if (cameraPaced) {
        tick->waitForFrame = true;
    } else if (cameraOn) {
        const double surplus = std::max(0.0, deviceFps - double(fps));
        // Moves a fifth of the way to the surplus share on each tick. For a 60 fps device and a 30
        // fps broadcast the share is 0.5, so the factor goes 0, 0.1, 0.18 and on towards 0.5. A
        // slower device has a surplus of 0.
        state.dropFactor = 0.8 * state.dropFactor + 0.2 * (deviceFps > 0 ? surplus / deviceFps : 0.0);
        // Logs the first non-zero factor and then only moves of more than 0.1, so the smoothing
        // does not fill the log.
        if (std::abs(state.dropFactor - state.loggedDropFactor) > 0.1 ||
            (state.loggedDropFactor == 0 && state.dropFactor != 0)) {
            DebugLog("FrameGrabberCommander: Dropping camera frame factor %.3f", state.dropFactor);
            state.loggedDropFactor = state.dropFactor;
        }
        tick->dropFactor = state.dropFactor;
    }
    if (!isStarted())
        m_invalidCallLog.logAt(now, "%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)",
                               className());
    SendPacket(tick, 0);
    // Forced timer pacing changes only the wait below; the tick has already gone out with its
    // waitForFrame flag.
    if (m_forceTimerPacing.load())
        cameraPaced = false;

    Packet* sync = Packet::createSyncPacket(state.syncSequence++, m_packetMemory.load());
    // Read after the tick's work is done, so the sync packet carries its own time and not that of
    // the tick.
    sync->time = m_time->now();
    SendPacket(sync, 0);

    // Stays negative when the camera paces: the deadline set in runCycle is not waited for, and
    // the next cycle must not correct against it.
    state.lastCycleStart = -1.0;
    if (!cameraPaced) {
        m_time->waitTimer();
        state.lastCycleStart = now;
    }
}

void FrameGrabberCommander::reportRate(CycleState& state) {
    ++state.cyclesSinceReport;
    const double now = m_time->now();
    const double elapsed = now - state.lastReportTime;
    if (elapsed < 1000.0)
        return;
    // Uses the real length of the window, which is at least a second: 30 cycles in 1200 ms are 25
    // fps, and a smoothed value of 30 then moves to 29.
    const double rate = state.cyclesSinceReport * 1000.0 / elapsed;
    state.measuredFps = 0.8 * state.measuredFps + 0.2 * rate;
    auto info = std::make_unique<ControlBarSetInfoCmd>();
    info->frameRate = state.measuredFps;
    post(std::move(info));
    state.lastReportTime = now;
    state.cyclesSinceReport = 0;
}

void FrameGrabberCommander::post(std::unique_ptr<Command> command) {
    // Without a root there is no GUI thread to reach, and the command is deleted unsent.
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::move(command));
}

void FrameGrabberCommander::postError(int code) {
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = code;
    post(std::move(error));
}
