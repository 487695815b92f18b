/*
 * Decouples the stage behind from its senders through input queues and a thread of its own. On
 * each sender's thread the arrival notification looks for a stuck stage, thins or marks queued
 * packets and reports queue sizes; ThreadFunction takes packets from up to two queues and sends
 * them on. A start or stop packet carries a ticket, and its sender blocks after the append until
 * the packet has been passed on or the wait is given up. Locks nest in the order hookLock(),
 * m_incomingLock, queue lock, and commands to the root run without m_incomingLock.
 */
#include "Control/ThreadWrapperCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/PacketQueue.h"
#include "Control/RootServices.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kDefaultTcpTimeOutMs = 20000;
// Added to the TCP time-out setting: with the defaults a stage counts as stuck after more than
// 20000 + 5000 = 25000 ms without progress.
constexpr int kStuckMarginMs = 5000;
constexpr int kDefaultStartStopTimeOutMs = 300000;
constexpr int kDefaultMuxerQueueSizeMax = 300;
constexpr int kDefaultMuxerQueueSizeDrop = 60;
constexpr int kDefaultMuxerQueueErrorPercent = 30;
constexpr double kDropRateWindowMs = 5000.0;
// Sizes are reported from both sides of the queue: by the senders on arrivals 0, 5, 10 and so on,
// and by the wrapper's thread on every seventh take.
constexpr int kArrivalReportEvery = 5;
constexpr int kTakeReportEvery = 7;
constexpr int kDisplayEvery = 5;
constexpr uint32_t kDisplayTextColour = 4278190080u;

std::atomic<int> g_wrapperInstances{0};

// The start or stop packet this thread is sending, from the notification before the append to
// the one after it (both run on the sender's thread, back to back).
struct SenderTicket {
    const ThreadWrapperCommander* wrapper = nullptr;
    CommandPacketHandOver::Ticket ticket = 0;
};
// Thread-local because several senders can be between notification and post-notification at once,
// each with a ticket of its own.
thread_local SenderTicket t_senderTicket;

struct DisplayRow {
    int id;
    const char* text;
    int line;
};
constexpr DisplayRow kDisplayRows[] = {
    {ThreadWrapperCommander::MuxerWrapperId, "Audio-Video muxer queue: %1", 5},
    {ThreadWrapperCommander::VideoEncoderWrapperId, "H264 encoder queue: %1", 2},
    {ThreadWrapperCommander::AudioEncoderWrapperId, "MP3 encoder queue: %1", 4},
    {ThreadWrapperCommander::ProcessorWrapperId, "Processor queue: %1", 7},
};

// Returns null for an id without a row; QueueSizeDisplayDebugInfo then shows nothing.
const DisplayRow* displayRowFor(int id) {
    for (const DisplayRow& row : kDisplayRows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Answers true for two frame formats at most. A queue holding other formats therefore offers no
// key frame, and MuxerQueueDropFrames leaves it untouched.
bool isKeyFrame(Packet* packet) {
    if (packet->kind != Packet::VideoFrameKind)
        return false;
    const auto* frame = dynamic_cast<const VideoFrame*>(packet);
    if (!frame)
        return false;
    if (frame->format == VideoFrame::H264VSOFTS)
        return frame->qtKeyFrame;
    if (frame->format == VideoFrame::H264IPP)
        return frame->ippWords[2] != frame->ippWords[0];
    return false;
}

// Skipping marked frames keeps a later drop round from counting the same frame twice and makes its
// window begin at the first frame not yet given up.
bool isUnmarkedVideo(const Packet* packet) {
    return packet->kind == Packet::VideoFrameKind && !packet->dropped;
}

// Holds the locks of the audio and the video queue, always in that order.
class BothQueuesLock {
public:
    BothQueuesLock(PacketQueue* audio, PacketQueue* video) : m_audio(audio), m_video(video) {
        m_audio->Lock();
        m_video->Lock();
    }
    ~BothQueuesLock() {
        m_video->Unlock();
        m_audio->Unlock();
    }
    BothQueuesLock(const BothQueuesLock&) = delete;
    BothQueuesLock& operator=(const BothQueuesLock&) = delete;

private:
    PacketQueue* m_audio;
    PacketQueue* m_video;
};

} // namespace

// What an arrival found under the incoming lock and reports once the lock is released.
struct ThreadWrapperCommander::ArrivalReports {
    bool forceReset = false;
    // Zero means there is no error to report.
    int errorCode = 0;
    bool queueSizeDue = false;
    int pin0Size = 0;
    int pin1Size = 0;
    std::unique_ptr<NotifyMuxerInternetDropCmd> drop;
};

// The id starts as UnusedWrapperId, and until another is set the steps tied to a role stay off:
// thinning, the picture lag bound, the muxer drop and the size reports. The stuck test runs
// regardless and then reports ERROR_THREAD_STUCK.
ThreadWrapperCommander::ThreadWrapperCommander(CommandTarget* parent, const char* name, bool twoInputs)
    : CommandTarget(parent, name, true), m_twoInputs(twoInputs), m_instanceNumber(++g_wrapperInstances),
      m_now(&GetSystemTimeMillisec), m_profileId(Packet::kNoProfile),
      m_lastProgress(GetSystemTimeMillisec()) {
    DebugLog("Creating ThreadWrapperCommander");
    m_commander_id = UnusedWrapperId;
    DebugLog("Creating ThreadWrapperCommander Done");
}

ThreadWrapperCommander::~ThreadWrapperCommander() {
    // The loop uses this object's members: it must end before they go. (A thread that never
    // started would keep TerminateThread waiting its full time-out.)
    if (m_thread.isRunning())
        TerminateThread(false);
    // The queues go only after the thread has ended, since GetPacketFromQ reads them. Senders
    // still waiting on a ticket are let go last.
    freeIncomingConnections();
    m_handOver.releaseAll();
}

// ---- Commands -----------------------------------------------------------------------------------

void ThreadWrapperCommander::execCommand(Command* command) {
    // The handlers cast the command to its concrete class without a check, so each case must pair
    // a type id with the handler for exactly that class.
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStartBroadcastCmd(command);
        logHandlerLeave(command);
        return;
    case StopBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStopBroadcastCmd(command);
        logHandlerLeave(command);
        return;
    case ForceResetCommanderOnStuckCmd::kTypeId:
        logHandlerEnter(command);
        onForceResetCommanderOnStuckCmd(command);
        logHandlerLeave(command);
        return;
    case MemoryShortageAlertCmd::kTypeId:
        onMemoryShortageAlertCmd(command);
        return;
    case DisplayDebugInfoCmd::kTypeId:
        onDisplayDebugInfoCmd(command);
        return;
    default:
        // Neither executed nor passed on: the stage behind is reached through its own parent.
        return;
    }
}

void ThreadWrapperCommander::onStartBroadcastCmd(Command*) {
    DebugLog("ThreadWrapperCommander::onStartBroadcastCmd");
    // Starting again from 0 makes the next media arrival report the queue sizes at once. The other
    // per-broadcast state is reset in StartBroadcast, which the start packet triggers.
    m_arrivals.store(0);
}

void ThreadWrapperCommander::onStopBroadcastCmd(Command*) {
    DebugLog("ThreadWrapperCommander::onStopBroadcastCmd");
}

void ThreadWrapperCommander::onForceResetCommanderOnStuckCmd(Command*) {
    // The stages behind the wrapper act on it; the wrapper itself goes on.
}

void ThreadWrapperCommander::onMemoryShortageAlertCmd(Command* command) {
    // Only noted here: the next media arrival consumes the level in thinOnMemoryShortage. A second
    // alert before that arrival replaces the first, so the two do not add up.
    m_memoryShortageLevel.exchange(static_cast<MemoryShortageAlertCmd*>(command)->m_level);
}

void ThreadWrapperCommander::onDisplayDebugInfoCmd(Command* command) {
    m_displayDebugInfo.store(static_cast<DisplayDebugInfoCmd*>(command)->show);
}

// ---- The root -----------------------------------------------------------------------------------

CommandTarget* ThreadWrapperCommander::root() {
    return RootServices::topOf(this);
}

RootServices* ThreadWrapperCommander::host() {
    return RootServices::of(this);
}

void ThreadWrapperCommander::executeOnRoot(Command& command) {
    root()->execCommand(&command);
}

// Takes ownership. Without a root host the command is logged and destroyed on return, so callers
// get no sign that it was lost.
void ThreadWrapperCommander::postToGuiThread(std::unique_ptr<Command> command) {
    if (RootServices* found = host()) {
        found->execCommandInQtThread(std::move(command));
        return;
    }
    DebugLog("ThreadWrapperCommander(%s): no root to carry %s to the GUI thread, dropped", name(),
             command->typeStr());
}

void ThreadWrapperCommander::reportError(int errorCode) {
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = errorCode;
    postToGuiThread(std::move(error));
}

// ---- Arrivals, on the senders' threads ----------------------------------------------------------

void ThreadWrapperCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    DebugLog("ThreadWrapperCommander(%s): packet handed over directly on pin %d, deleted", name(), inputPin);
    delete packet;
}

// Runs on the sender's thread before the packet is appended, so the queue sizes read below do not
// include it yet.
void ThreadWrapperCommander::ReceivePacketNotification(Packet* packet, int inputPin) {
    if (packet->kind == Packet::CommandPacketKind)
        notifyCommandPacketArrival(static_cast<CommandPacket*>(packet));
    else
        notifyMediaArrival(packet, inputPin);
    CommandTarget::ReceivePacketNotification(packet, inputPin);
}

void ThreadWrapperCommander::notifyCommandPacketArrival(CommandPacket* packet) {
    switch (packet->code) {
    case CommandPacket::Stop:
        // The ticket is issued before the append, so the wrapper's thread finds it however soon it
        // takes the packet. The post-notification on this same thread picks it up and waits on it.
        t_senderTicket = {this, m_handOver.issue(packet)};
        break;
    case CommandPacket::Start: {
        t_senderTicket = {this, m_handOver.issue(packet)};
        // Starts are counted as they arrive, stops as they pass on the wrapper's thread: one lock
        // keeps each count and the step it makes due together, so the steps run in counted order.
        std::lock_guard<Mutex> lock(hookLock());
        countCommandPacket(packet);
        // The start hook runs before the start packet is queued, so the counters and limits are
        // already reset when the first media of the broadcast arrive.
        if (takeStartHook())
            StartBroadcast(packet);
        break;
    }
    case CommandPacket::FrameTick:
        DebugLog("ThreadWrapperCommander:: Get Frame receive (IT is Impossible), FIX ME!!");
        break;
    default:
        break;
    }
}

// Blocks only after a start or stop packet, which makes these two synchronous for their sender: it
// goes on when the wrapper's thread has finished SendPacket for them. After media there is no
// ticket and it returns at once.
void ThreadWrapperCommander::ReceivePacketPostNotification(int inputPin) {
    CommandTarget::ReceivePacketPostNotification(inputPin);
    if (t_senderTicket.wrapper != this)
        return;
    const CommandPacketHandOver::Ticket ticket = t_senderTicket.ticket;
    // Cleared before the wait, because the reset issued in awaitHandOver runs on this thread too,
    // and a nested post-notification must not find a ticket already in use.
    t_senderTicket = {};
    awaitHandOver(ticket);
}

// Waits up to the limit, asks for a reset, then waits up to the limit once more. With the default
// setting of 300000 ms the sender can be held for about ten minutes before the ticket is
// abandoned.
void ThreadWrapperCommander::awaitHandOver(CommandPacketHandOver::Ticket ticket) {
    const int limitMs = m_waitLimitMs.load();
    if (m_handOver.waitFor(ticket, limitMs))
        return;
    DebugLog("ThreadWrapperCommander(%s)(%i):: *******Waiting thread time out (%dms). Force Reset Call",
             name(), m_instanceNumber, limitMs);
    ForceResetCommanderOnStuckCmd reset;
    if (m_commander_id == MuxerWrapperId)
        reset.stuckWrapper = this; // an output chain resets alone
    executeOnRoot(reset);
    if (m_handOver.waitFor(ticket, limitMs))
        return;
    // Waiting on without end would hang the sender, often the GUI thread: give up and let the
    // root stop and restart the broadcast.
    DebugLog("ThreadWrapperCommander(%s)(%i):: start or stop packet still not passed on after %dms more, "
             "giving up (error %d)",
             name(), m_instanceNumber, limitMs, ERROR_THREAD_STUCK);
    m_handOver.abandon(ticket);
    reportError(ERROR_THREAD_STUCK);
}

void ThreadWrapperCommander::notifyMediaArrival(Packet* packet, int inputPin) {
    // Media wait while a start or stop packet is on its way, so they never overtake it.
    if (m_handOver.hasOutstanding())
        m_handOver.waitForEarlier(m_waitLimitMs.load());

    ArrivalReports reports;
    {
        std::lock_guard<Mutex> lock(m_incomingLock);
        if (packet->kind == Packet::VideoFrameKind)
            ++m_videoFrames;
        PacketQueue* pin0Queue = queueOfPin(0);
        PacketQueue* pin1Queue = queueOfPin(1);
        // Both sizes are read once, and the steps below work from these values. An input that is
        // not connected counts as empty.
        const int pin0Size = pin0Queue ? pin0Queue->Size() : 0;
        const int pin1Size = pin1Queue ? pin1Queue->Size() : 0;

        thinOnMemoryShortage(pin0Queue, pin0Size);
        detectStuckStage(inputPin, pin0Size, pin1Size, reports);
        // What the bound deletes is no sign of progress: the stuck test must still see a stage
        // that takes nothing.
        const int stale = inputPin == 0 ? boundPictureLag(*packet, pin0Queue) : 0;
        // detectStuckStage has just noted the size expected at the next arrival, which counts the
        // deleted pictures. With 10 queued it noted 11; if 3 are deleted, 7 remain and the new
        // packet makes 8, so 3 come off.
        m_recordedSize[0] -= stale;

        // The reported sizes count the arriving packet on its own pin: 10 queued, 3 stale and 1
        // arriving on pin 0 give 8.
        if (m_arrivals.fetch_add(1) % kArrivalReportEvery == 0) {
            reports.queueSizeDue = true;
            reports.pin0Size = pin0Size - stale + (inputPin == 0 ? 1 : 0);
            reports.pin1Size = pin1Size + (inputPin == 1 ? 1 : 0);
        }

        if (m_commander_id == MuxerWrapperId && m_antilagUse) {
            // Pin 1 carries the audio and pin 0 the video, hence the swapped arguments. The check
            // comes before the window update, so a drop report carries the percentage smoothed up
            // to the last closed window.
            reports.drop = CheckMuxerQueue(pin1Queue, pin0Queue);
            updateDropRateWindow(packet->time);
        }
    }

    // Commands walk the tree, whose handlers may take other commanders' locks: none of ours is
    // held while they run.
    if (reports.forceReset) {
        ForceResetCommanderOnStuckCmd reset;
        if (m_commander_id == MuxerWrapperId)
            reset.stuckWrapper = this; // an output chain resets alone
        executeOnRoot(reset);
    }
    if (reports.errorCode != 0)
        reportError(reports.errorCode);
    if (reports.queueSizeDue)
        QueueSizeNotification(reports.pin0Size, reports.pin1Size);
    if (reports.drop)
        postToGuiThread(std::move(reports.drop));
}

// Searches the first two connections by pin number, as a pin need not sit at the index of the same
// value. Returns null when the pin is not connected. The callers hold m_incomingLock, which keeps
// the records in place.
PacketQueue* ThreadWrapperCommander::queueOfPin(int inputPin) {
    for (size_t index = 0; index < 2; ++index) {
        IncomingPinConnection* record = incomingConnectionAt(index);
        if (record && record->inputPin == inputPin)
            return record->queue.get();
    }
    return nullptr;
}

void ThreadWrapperCommander::thinOnMemoryShortage(PacketQueue* pin0Queue, int pin0Size) {
    // One thinning per alert, whatever stands behind the wrapper.
    const int level = m_memoryShortageLevel.exchange(0);
    if (level <= 0)
        return;
    if (m_commander_id != VideoEncoderWrapperId && m_commander_id != ProcessorWrapperId)
        return;
    if (!pin0Queue)
        return;
    // Each level stands for 10 percent of the queue, rounded down: level 3 with 25 packets gives 3
    // * 10 * 25 / 100 = 7.
    const int count = int(unsigned(level) * 10u * unsigned(pin0Size) / 100u);
    DebugLog("ThreadWrapperCommander(%s): Drop %d video %d main frame", name(), count, 0);
    pin0Queue->EraseRandom(count);
}

// Returns how many pictures were dropped from the queue, so that the caller can correct its size
// bookkeeping. Wrappers other than the processor's are not bounded.
int ThreadWrapperCommander::boundPictureLag(const Packet& arriving, PacketQueue* pin0Queue) {
    if (m_commander_id != ProcessorWrapperId || !pin0Queue)
        return 0;
    // onArrival works on the bare container, which has no locking of its own, so the queue is
    // locked around the call.
    pin0Queue->Lock();
    const int dropped = m_pictureLag.onArrival(arriving, pin0Queue->GetPacketQueueUnsafe());
    pin0Queue->Unlock();
    if (dropped == 0)
        return 0;
    m_stalePicturesDropped += dropped;
    m_stalePictureLog.logAt(
        m_now(),
        "ThreadWrapperCommander(%s): %d pictures waited more than %d ms of stream time (sync "
        "%.1f) and are dropped (%d dropped in this broadcast)",
        name(), dropped, int(kProcessorPictureLagMs), m_pictureLag.newestSync(), m_stalePicturesDropped);
    return dropped;
}

// Infers progress from the queue size instead of asking the thread. Having noted 4 after an
// arrival, the next arrival on that pin finds 4 if nothing was taken and 3 if one packet was.
// Since only arrivals run the test, an idle input raises no alarm.
void ThreadWrapperCommander::detectStuckStage(int inputPin, int pin0Size, int pin1Size,
                                              ArrivalReports& reports) {
    const double now = m_now();
    bool moved = false;
    if (inputPin == 0 || inputPin == 1) {
        const int sizeNow = inputPin == 0 ? pin0Size : pin1Size;
        // The size after the previous arrival on this pin; anything else means the thread took some.
        moved = sizeNow != m_recordedSize[inputPin];
        // One more than now, for the packet the sender is about to append.
        m_recordedSize[inputPin] = sizeNow + 1;
    }
    if (moved) {
        m_lastProgress = now;
        return;
    }
    const double elapsed = now - m_lastProgress;
    if (elapsed <= double(m_stuckTimeoutMs.load()))
        return;
    DebugLog("ThreadWrapperCommander(%s): thread stuck %.3f ms timeout (Sending De freeze)", name(), elapsed);
    // Restarts the clock, so a stage that stays stuck is reported once per time-out and not on
    // each arrival.
    m_lastProgress = now;
    // Only noted here, because the caller holds m_incomingLock; it sends the reset and the error
    // after releasing it.
    reports.forceReset = true;
    switch (m_commander_id) {
    case MuxerWrapperId:
        break; // the connection's own watch reports a stuck muxer
    case VideoEncoderWrapperId:
        reports.errorCode = ERROR_VIDEO_ENCODER_STUCK;
        break;
    case AudioEncoderWrapperId:
        reports.errorCode = ERROR_AUDIO_ENCODER_STUCK;
        break;
    default:
        reports.errorCode = ERROR_THREAD_STUCK;
        break;
    }
}

// Closes a window at the first packet more than 5000 ms of stream time after its start, and blends
// its drop rate into the average. With 30 of 150 frames dropped the window has 20 percent, and an
// average of 0 becomes 0.08 * 20 = 1.6.
void ThreadWrapperCommander::updateDropRateWindow(double packetTime) {
    if (m_windowStart >= 0 && packetTime <= m_windowStart + kDropRateWindowMs)
        return;
    // A window without new video leaves the average as it is, which also avoids a division by
    // zero. On the first packet after a start the negative start time skips this, and the call
    // only opens a window.
    if (m_windowStart >= 0 && m_videoFrames > m_windowVideoFrames) {
        const double percent = double(m_droppedVideoTotal - m_windowDroppedVideo) * 100.0 /
                               double(m_videoFrames - m_windowVideoFrames);
        m_smoothedDropPercent = 0.92 * m_smoothedDropPercent + 0.08 * percent;
    }
    m_windowStart = packetTime;
    m_windowVideoFrames = m_videoFrames;
    m_windowDroppedVideo = m_droppedVideoTotal;
}

double ThreadWrapperCommander::smoothedDropPercent() {
    std::lock_guard<Mutex> lock(m_incomingLock);
    return m_smoothedDropPercent;
}

template <typename Notice> void ThreadWrapperCommander::notifySingleQueueSize(int queueSize) {
    Notice notice;
    notice.queueSize = queueSize;
    executeReportOnRoot(notice);
}

void ThreadWrapperCommander::executeReportOnRoot(Command& report) {
    {
        // StartBroadcast replaces the list under this lock, so the listeners are copied into the
        // report under it, and the report runs after it is released. Callers must not hold
        // m_incomingLock.
        std::lock_guard<Mutex> lock(m_incomingLock);
        for (CommandTarget* listener : m_reportListeners)
            report.AddCommandTarget(*listener);
    }
    executeOnRoot(report);
}

// Called from the senders' threads and from the wrapper's thread, in both cases without
// m_incomingLock. An id not listed here reports nothing.
void ThreadWrapperCommander::QueueSizeNotification(int pin0Size, int pin1Size) {
    switch (m_commander_id) {
    case MuxerWrapperId: {
        NotifyAudioVideoMuxerQueueSizeCmd notice;
        notice.videoQueueSize = pin0Size;
        notice.audioQueueSize = pin1Size;
        notice.profileIndex = m_profileId.load();
        executeReportOnRoot(notice);
        return;
    }
    case VideoEncoderWrapperId:
        return notifySingleQueueSize<NotifyVideoEncoderQueueSizeCmd>(pin0Size);
    case AudioEncoderWrapperId:
        // The fan-out feeds an audio encoder on input 1 alone: both lanes count, whichever is fed.
        return notifySingleQueueSize<NotifyAudioEncoderQueueSizeCmd>(pin0Size + pin1Size);
    case ProcessorWrapperId:
        return notifySingleQueueSize<NotifyProcessorQueueSizeCmd>(pin0Size);
    default:
        return;
    }
}

// ---- Start and stop -----------------------------------------------------------------------------

void ThreadWrapperCommander::StartBroadcast(CommandPacket* startPacket) {
    RootServices* settings = host();
    const int profile = startPacket->profileId;
    const std::string level = settings ? settings->levelName(profile) : std::to_string(profile);
    DebugLog("ThreadWrapperCommander::(%s)StartBroadcast Level(%s)", name(), level);

    // Read before taking the incoming lock: the settings store has locks of its own.
    const auto readInt = [settings](const char* key, int fallback) {
        return settings ? settings->globalIntSetting(key, fallback) : fallback;
    };
    const auto readBool = [settings](const char* key, bool fallback) {
        return settings ? settings->globalBoolSetting(key, fallback) : fallback;
    };
    const int stuckTimeout = readInt("tcp_time_out", kDefaultTcpTimeOutMs) + kStuckMarginMs;
    const int waitLimit = readInt("start_stop_time_out", kDefaultStartStopTimeOutMs);
    const bool display = readBool("display_debug_info", false);
    const bool antilag = readBool("antilag_use", true);
    const int queueLimit = readInt("muxer_queue_size_max", kDefaultMuxerQueueSizeMax);
    const int dropDistance = readInt("muxer_queue_size_drop", kDefaultMuxerQueueSizeDrop);
    const int errorPercent = readInt("muxer_queue_size_error_percent", kDefaultMuxerQueueErrorPercent);
    std::vector<CommandTarget*> listeners =
        settings ? settings->queueSizeListeners() : std::vector<CommandTarget*>{};

    {
        // Everything is replaced under one lock, so an arrival sees either the old settings and
        // counters or the new ones, not a mixture.
        std::lock_guard<Mutex> lock(m_incomingLock);
        m_profileId.store(profile);
        m_profileName = level;
        m_recordedSize[0] = m_recordedSize[1] = 0;
        // Without this, the pause since the previous broadcast would count as time without
        // progress, and the first arrival could report a stuck stage.
        m_lastProgress = m_now();
        m_stuckTimeoutMs.store(stuckTimeout);
        m_waitLimitMs.store(waitLimit);
        m_displayDebugInfo.store(display);
        // No real total is negative, so the first size is shown even when it is 0.
        m_lastShownSize.store(-1);
        m_antilagUse = antilag;
        m_muxerQueueLimit = queueLimit;
        m_muxerDropDistance = dropDistance;
        m_muxerErrorPercent = errorPercent;
        m_droppedVideoTotal = m_droppedAudioTotal = 0;
        m_droppedMs = 0;
        m_windowVideoFrames = m_windowDroppedVideo = -1;
        // A negative start means that no window is open; the next arrival the muxer wrapper checks
        // opens one at its own packet time.
        m_windowStart = -1.0;
        m_smoothedDropPercent = 0.0;
        m_videoFrames = 0;
        m_reportListeners = std::move(listeners);
        m_pictureLag.reset();
        m_stalePicturesDropped = 0;
    }
    DebugLog("ThreadWrapperCommander: Time out %.3f accept", double(stuckTimeout));
    DebugLog("ThreadWrapperCommander: Muxer (internet) queue limit size(%d) drop(%d) ErrorPrc(%d)",
             queueLimit, dropDistance, errorPercent);
}

// Runs on the wrapper's thread with hookLock() held, after the stop was taken from its queue and
// before it is sent. Outside a muxer wrapper the stop may have overtaken media, and those are
// deleted here, so they do not follow it into the stage behind.
void ThreadWrapperCommander::StopBroadcast() {
    DebugLog("ThreadWrapperCommander::StopBroadcast");
    // Start and stop packets still queued stay: their senders wait for them, and each one moves
    // the start counter when it passes.
    std::lock_guard<Mutex> lock(m_incomingLock);
    if (m_commander_id == ProcessorWrapperId)
        DebugLog("ThreadWrapperCommander(%s): %d pictures dropped in this broadcast to keep the chain within "
                 "%d ms of the stream",
                 name(), m_stalePicturesDropped, int(kProcessorPictureLagMs));
    for (size_t index = 0; IncomingPinConnection* record = incomingConnectionAt(index); ++index) {
        PacketQueue& queue = *record->queue;
        queue.Lock();
        auto& packets = queue.GetPacketQueueUnsafe();
        std::erase_if(packets, [](Packet* packet) {
            if (packet->kind == Packet::CommandPacketKind)
                return false;
            // The queue holds plain pointers, so the packet must be deleted before its entry is
            // erased.
            delete packet;
            return true;
        });
        queue.Unlock();
    }
}

// Handles one packet already taken from its queue and completes its ticket on each path that has a
// packet, since a sender may be blocked on it.
void ThreadWrapperCommander::ProcessCommandPacket(Packet* packet, bool fromPin1) {
    if (!packet) {
        DebugLog("ThreadWrapperCommander::ProcessCommandPacket: Bad situation. Empty packet");
        return;
    }
    // Ticket and code are both read before SendPacket, as the packet belongs to the next stage
    // afterwards.
    const CommandPacketHandOver::Ticket ticket = m_handOver.take(packet);
    const int32_t code = static_cast<CommandPacket*>(packet)->code;
    if (code != CommandPacket::Start && code != CommandPacket::Stop) {
        DebugLog("ThreadWrapperCommander:: Bad Command =(");
        delete packet;
        m_handOver.complete(ticket);
        return;
    }
    if (code == CommandPacket::Stop) {
        std::lock_guard<Mutex> lock(hookLock());
        countCommandPacket(packet);
        // Several starts can be open at once: the queues are emptied only by the stop that brings
        // the counter back to 0. An earlier stop is still passed on.
        if (takeStopHook() && startCounter() == 0)
            StopBroadcast();
    }
    SendPacket(packet, fromPin1 ? 1 : 0);
    // Completed only after SendPacket has returned, so the waiting sender goes on when the next
    // stage has already received the packet.
    m_handOver.complete(ticket);
}

// ---- The wrapper's thread -----------------------------------------------------------------------

int ThreadWrapperCommander::ThreadFunction() {
    m_handOver.open();
    beginThreadLoop();
    while (isRunning()) {
        queueSemaphore().acquire();
        // Tested again because the flag can change while the thread sleeps on the semaphore;
        // nothing more is taken after that.
        if (!isRunning())
            break;
        bool fromPin1 = false;
        int pin1Size = 0;
        int pin0Size = 0;
        Packet* packet = GetPacketFromQ(fromPin1, pin1Size, pin0Size);
        // A wake-up can find nothing to take, for instance after StopBroadcast has emptied the
        // queues. The loop then simply waits again.
        if (!packet)
            continue;
        if (packet->kind == Packet::CommandPacketKind) {
            ProcessCommandPacket(packet, fromPin1);
            continue;
        }
        // The sizes were read before the take, so they include this packet. With a single input
        // pin1Size stays 0 even for audio, so the size of the one queue is used.
        packet->queueSize = m_twoInputs && fromPin1 ? pin1Size : pin0Size;
        packet->wrapperId = -1;
        SendPacket(packet, fromPin1 ? 1 : 0);
    }
    qWarning("%s exited from it's thread loop", name().c_str());
    // What is still queued is never passed on now: its senders must not wait for it, or a stop
    // sent into a pipeline being torn down would hold its sender (the frame clock) for good.
    if (const int awaited = m_handOver.close(); awaited > 0)
        DebugLog("ThreadWrapperCommander(%s): the thread ended with %d start or stop packets not passed on, "
                 "their senders go on",
                 name(), awaited);
    endThreadLoop();
    return 1;
}

// Takes at most one packet and returns null when there is none. The sizes are those before the
// take. The queues are read under m_incomingLock, while the reports and the display run after it
// is released, as they execute commands on the root.
Packet* ThreadWrapperCommander::GetPacketFromQ(bool& fromPin1, int& pin1Size, int& pin0Size) {
    assertThreadContract(!m_thread.isRunning() || m_thread.isCurrentThread(),
                         "ThreadWrapperCommander::GetPacketFromQ");
    Packet* taken = nullptr;
    fromPin1 = false;
    pin1Size = pin0Size = 0;
    {
        std::lock_guard<Mutex> lock(m_incomingLock);
        if (!m_twoInputs) {
            if (IncomingPinConnection* first = incomingConnectionAt(0)) {
                pin0Size = first->queue->Size();
                taken = takeControlPacket(first->queue.get(), nullptr, fromPin1);
                if (!taken) {
                    taken = first->queue->FrontPop();
                    // With a single input this flag tells the kind, not the source: audio frames
                    // leave on output 1 and everything else on output 0.
                    fromPin1 = taken && taken->kind == Packet::AudioFrameKind;
                }
            }
        } else {
            PacketQueue* pin0Queue = queueOfPin(0);
            PacketQueue* pin1Queue = queueOfPin(1);
            pin0Size = pin0Queue ? pin0Queue->Size() : 0;
            pin1Size = pin1Queue ? pin1Queue->Size() : 0;
            taken = takeControlPacket(pin0Queue, pin1Queue, fromPin1);
            // Only this thread takes from the queues, so what Front shows is what FrontPop takes.
            Packet* front0 = taken || !pin0Queue ? nullptr : pin0Queue->Front();
            Packet* front1 = taken || !pin1Queue ? nullptr : pin1Queue->Front();
            // Merges the two inputs by time, and on a tie pin 0 goes first. An empty queue does
            // not hold up the other: with nothing on pin 0, the front of pin 1 leaves at once
            // whatever its time.
            if (front0 && (!front1 || front0->time <= front1->time)) {
                taken = pin0Queue->FrontPop();
            } else if (front1) {
                taken = pin1Queue->FrontPop();
                fromPin1 = true;
            }
        }
    }
    if (m_takes % kTakeReportEvery == 0)
        QueueSizeNotification(pin0Size, pin1Size);
    if (taken && m_displayDebugInfo.load())
        QueueSizeDisplayDebugInfo(taken, pin0Size + pin1Size);
    ++m_takes;
    return taken;
}

// Lets a start or stop overtake the queued media, so its sender need not wait until the backlog is
// worked off. Returns null when there is none, and the caller then takes by normal order.
Packet* ThreadWrapperCommander::takeControlPacket(PacketQueue* pin0Queue, PacketQueue* pin1Queue,
                                                  bool& fromPin1) {
    // In front of a muxer the media are encoded already and cheap to pass on: everything encoded
    // before the stop reaches the recording and the server, so there the stop keeps its place.
    if (m_commander_id == MuxerWrapperId)
        return nullptr;
    // Every start or stop on its way holds a ticket until it has passed: without one, no scan.
    if (!m_handOver.hasOutstanding())
        return nullptr;
    Packet* first0 = pin0Queue ? pin0Queue->FirstOfKind(Packet::CommandPacketKind) : nullptr;
    Packet* first1 = pin1Queue ? pin1Queue->FirstOfKind(Packet::CommandPacketKind) : nullptr;
    if (first0 && first1) {
        // One on each pin: the one issued first leaves first.
        const CommandPacketHandOver::Ticket ticket0 = m_handOver.ticketOf(first0);
        const CommandPacketHandOver::Ticket ticket1 = m_handOver.ticketOf(first1);
        // The lower ticket was issued earlier: with 7 on pin 0 and 5 on pin 1, pin 1 goes first. A
        // packet with ticket 0 has none and yields to one that has; if both have none, pin 0 goes
        // first. The other stays queued for a later take.
        if (ticket1 != 0 && (ticket0 == 0 || ticket1 < ticket0))
            first0 = nullptr;
        else
            first1 = nullptr;
    }
    if (first0 && pin0Queue->Take(first0)) {
        fromPin1 = false;
        return first0;
    }
    if (first1 && pin1Queue->Take(first1)) {
        fromPin1 = true;
        return first1;
    }
    return nullptr;
}

void ThreadWrapperCommander::QueueSizeDisplayDebugInfo(Packet* packet, int totalSize) {
    const DisplayRow* row = displayRowFor(m_commander_id);
    if (!row)
        return;
    // The encoder and processor rows are refreshed only when a sync packet is taken, the others on
    // every fifth take.
    const bool perSync = row->id == VideoEncoderWrapperId || row->id == ProcessorWrapperId;
    if (perSync && packet->kind != Packet::SyncPacketKind)
        return;
    if (!perSync && m_takes % kDisplayEvery != 0)
        return;
    // Stores the new total and compares it with the previous one in one step, so an unchanged size
    // is not drawn again.
    if (m_lastShownSize.exchange(totalSize) == totalSize)
        return;
    DisplayTextCmd display;
    display.text = QString(row->text).arg(totalSize);
    display.line = row->line;
    display.textColour = kDisplayTextColour;
    display.backgroundColour = -1;
    executeOnRoot(display);
}

// ---- Anti-lag in front of the muxer -------------------------------------------------------------

std::unique_ptr<NotifyMuxerInternetDropCmd> ThreadWrapperCommander::CheckMuxerQueue(PacketQueue* audioQueue,
                                                                                    PacketQueue* videoQueue) {
    if (!audioQueue || !videoQueue)
        return nullptr;
    if (audioQueue->Size() <= m_muxerQueueLimit && videoQueue->Size() <= m_muxerQueueLimit)
        return nullptr;
    // Held through both counting and marking, so the wrapper's thread cannot remove a packet that
    // the iterators below still point to.
    BothQueuesLock locked(audioQueue, videoQueue);
    if (QueueCalcInternetMarketPacket(audioQueue) <= m_muxerQueueLimit ||
        QueueCalcInternetMarketPacket(videoQueue) <= m_muxerQueueLimit)
        return nullptr;
    return MuxerQueueDropFrames(audioQueue, videoQueue);
}

// Needs the queue locked by the caller. Marked packets stay queued until they are taken, so
// counting them would start another drop round while the last one is still draining.
int ThreadWrapperCommander::QueueCalcInternetMarketPacket(PacketQueue* queue) {
    int unmarked = 0;
    for (const Packet* packet : queue->GetPacketQueueUnsafe()) {
        if (!packet->dropped)
            ++unmarked;
    }
    return unmarked;
}

std::unique_ptr<NotifyMuxerInternetDropCmd>
ThreadWrapperCommander::MuxerQueueDropFrames(PacketQueue* audioQueue, PacketQueue* videoQueue) {
    auto& video = videoQueue->GetPacketQueueUnsafe();
    auto& audio = audioQueue->GetPacketQueueUnsafe();
    const auto first = std::find_if(video.begin(), video.end(), isUnmarkedVideo);
    if (first == video.end()) {
        DebugLog("ThreadWrapperCommander: Muxer drop fail: No keyframe found (It is strange)");
        return nullptr;
    }

    // The first key frame at the drop distance or beyond; else the last one before it.
    auto chosen = video.end();
    auto remembered = video.end();
    // Positions count every entry after the first unmarked frame, whatever its kind. With a
    // distance of 60 and key frames at 30, 50 and 90, the one at 90 is chosen; with only 30 and
    // 50, the one at 50.
    int position = 1;
    for (auto it = std::next(first); it != video.end(); ++it, ++position) {
        if (!isKeyFrame(*it))
            continue;
        if (position >= m_muxerDropDistance) {
            chosen = it;
            break;
        }
        remembered = it;
    }
    if (chosen == video.end())
        chosen = remembered;
    if (chosen == video.end())
        return nullptr; // no key frame to resume at: leave the queue alone

    int markedVideo = 0;
    const double windowStart = (*first)->time;
    double windowEnd = windowStart;
    // The chosen key frame stays unmarked: H.264 frames between key frames depend on earlier ones,
    // so decoding can resume only there. Other kinds of packet in the range keep their state.
    for (auto it = first; it != chosen; ++it) {
        if (!isUnmarkedVideo(*it))
            continue;
        (*it)->dropped = true;
        windowEnd = (*it)->time;
        ++markedVideo;
    }
    int markedAudio = 0;
    for (Packet* packet : audio) {
        if (packet->kind != Packet::AudioFrameKind || packet->dropped)
            continue;
        // Both ends belong to the window, and its end is the time of the last marked frame, not of
        // the key frame. For frames marked from 1000 to 1960, audio at 1960 is marked and audio at
        // 1980 is kept.
        if (packet->time < windowStart || packet->time > windowEnd)
            continue;
        packet->dropped = true;
        ++markedAudio;
    }

    m_droppedVideoTotal += markedVideo;
    m_droppedAudioTotal += markedAudio;
    m_droppedMs += windowEnd - windowStart;
    auto report = std::make_unique<NotifyMuxerInternetDropCmd>();
    // The report carries totals since the start of the broadcast, while the log line below gives
    // the counts of this round.
    report->droppedVideoFrames = m_droppedVideoTotal;
    report->droppedAudioFrames = m_droppedAudioTotal;
    report->droppedMs = m_droppedMs;
    report->dropPercent = m_smoothedDropPercent;
    DebugLog("ThreadWrapperCommander: Muxer[%s] drop %d video and %d audio frames (V%d A%d) TS(%.2f - %.2f)",
             m_profileName, markedVideo, markedAudio, int(video.size()), int(audio.size()), windowStart,
             windowEnd);
    return report;
}
