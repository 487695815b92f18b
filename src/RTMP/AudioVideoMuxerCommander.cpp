/*
 * Merges two packet streams into one sequence ordered by packet time. ReceivePacket drops what
 * must not pass, sends straight on when not interleaving, and otherwise queues the packet under
 * m_queueLock, then runs drain and releaseOverBound. Both release packets through send, which
 * tracks the sound timing that drain uses to let pictures go early. A start resets this state and
 * chooses the mode; a stop flushes what is still queued.
 */
#include "RTMP/AudioVideoMuxerCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "Control/Semaphore.h"

#include <typeinfo>
#include <memory>

AudioVideoMuxerCommander::AudioVideoMuxerCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false), m_videoQueue(std::make_shared<Semaphore>(0)),
      m_audioQueue(std::make_shared<Semaphore>(0)) {
    m_commander_id = kCommanderId;
}

AudioVideoMuxerCommander::~AudioVideoMuxerCommander() {
    FreeBuffers();
}

void AudioVideoMuxerCommander::FreeBuffers() {
    m_videoQueue.Clear();
    m_audioQueue.Clear();
}

void AudioVideoMuxerCommander::initialize() {
    CommandTarget* top = RootServices::topOf(this);
    RootServices* root = RootServices::of(this);
    // Without root services there is no translation, and when this object is itself the top there
    // is nobody above to tell.
    if (!root || top == this)
        return;
    ShowInitializingProgressCmd progress;
    progress.text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Muxer"));
    top->execCommand(&progress);
}

void AudioVideoMuxerCommander::execCommand(Command* command) {
    const int type = command->type();
    if (type == ForceResetCommanderOnStuckCmd::kTypeId || type == SetStopTimePointFromSourceCmd::kTypeId) {
        logHandlerEnter(command);
        if (type == SetStopTimePointFromSourceCmd::kTypeId) {
            const double time = static_cast<SetStopTimePointFromSourceCmd*>(command)->stopTimePoint;
            // The time is stored before the flag, so a packet thread that sees the flag also sees
            // the time. The other way round it could compare against the 0 left by a start and
            // drop everything from time 0 on.
            m_stopTime = time;
            m_stopTimeSet = true;
            DebugLog("AudioVideoMuxerCommander:: Cutting frame time %.2f", time);
        }
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void AudioVideoMuxerCommander::notifyQueueSizes(int video, int audio) {
    RootServices* root = RootServices::of(this);
    if (!root)
        return;
    auto notice = std::make_unique<NotifyAudioVideoMuxerInternalQueueSizeCmd>();
    notice->firstQueueSize = video;
    notice->secondQueueSize = audio;
    notice->profileId = m_profileId;
    root->execCommandInQtThread(std::move(notice));
}

// Takes ownership of the packet: each path deletes it, queues it or sends it on.
void AudioVideoMuxerCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!isStarted()) {
        static RateLimitedLog s_invalid;
        s_invalid.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)",
                      typeid(this).name()); // the pointer type's name, "P24AudioVideoMuxerCommander"
        delete packet;
        return;
    }
    // Tested before the interleaving check, so the cut also applies to packets that bypass the
    // queues.
    if (m_stopTimeSet && packet->time >= m_stopTime) {
        delete packet;
        return;
    }
    if (!m_interleaving) {
        SendPacket(packet, inputPin);
        return;
    }
    // The sizes are taken before this packet joins a queue. The unsigned cast keeps the remainder
    // non-negative.
    if (uint32_t(packet->id) % 7 == 0)
        notifyQueueSizes(m_videoQueue.Size(), m_audioQueue.Size());
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Past this check 1 - inputPin is the other stream and a valid index into m_releasedPastBound.
    if (inputPin != 0 && inputPin != 1) {
        delete packet;
        return;
    }
    PacketQueue& own = inputPin == 0 ? m_videoQueue : m_audioQueue;
    if (m_stalledPin == 1 - inputPin)
        m_stalledPin = -1; // the silent stream is back
    // A stream coming back after the other was released past the bound: what is older than the
    // released part cannot wait for it any more.
    if (own.Empty() && packet->time <= m_releasedPastBound[1 - inputPin]) {
        send(packet, inputPin);
        return;
    }
    // drain goes first, so the bound applies only to packets that the other stream cannot yet
    // place.
    own.Add(packet);
    drain();
    releaseOverBound();
}

// Leaves at most one queue filled. With video 40 and audio 23 and 46 queued, 23 leaves, then 40,
// and 46 follows only if a picture stamped 46 or later is waiting or arrives.
void AudioVideoMuxerCommander::drain() {
    while (!m_videoQueue.Empty() && !m_audioQueue.Empty()) {
        const double video = m_videoQueue.Front()->time;
        const double audio = m_audioQueue.Front()->time;
        if (audio > video)
            send(m_videoQueue.FrontPop(), 0);
        else
            send(m_audioQueue.FrontPop(), 1);
    }
    // The next sound frame starts no earlier than where the last one sent ends.
    while (m_audioQueue.Empty() && !m_videoQueue.Empty() && m_audioStep > 0 &&
           m_videoQueue.Front()->time < m_lastAudioTime + m_audioStep)
        send(m_videoQueue.FrontPop(), 0);
}

void AudioVideoMuxerCommander::send(Packet* packet, int pin) {
    if (pin == 1) {
        const double step = packet->time - m_lastAudioTime;
        // The first sound frame has no predecessor to measure from, and a late one gives a
        // negative step; neither counts. Sound at 0, 23, 46 and 92 keeps the step at 23.
        if (m_audioSent && step > 0 && (m_audioStep == 0 || step < m_audioStep))
            m_audioStep = step;
        if (!m_audioSent || packet->time > m_lastAudioTime)
            m_lastAudioTime = packet->time;
        m_audioSent = true;
    }
    SendPacket(packet, pin);
}

void AudioVideoMuxerCommander::releaseOverBound() {
    const bool videoWaits = !m_videoQueue.Empty() && m_audioQueue.Empty();
    const bool audioWaits = !m_audioQueue.Empty() && m_videoQueue.Empty();
    if (!videoWaits && !audioWaits)
        return;
    const int pin = videoWaits ? 0 : 1;
    PacketQueue& queue = videoWaits ? m_videoQueue : m_audioQueue;
    const double newest = queue.GetPacketQueueUnsafe().back()->time;
    if (newest - queue.Front()->time <= m_waitBoundMs)
        return;
    if (m_stalledPin != pin)
        m_stallLog.log("AudioVideoMuxerCommander: no %s for over %.0f ms, %s goes out alone",
                       videoWaits ? "audio" : "video", m_waitBoundMs, videoWaits ? "video" : "audio");
    m_stalledPin = pin;
    // With a bound of 1000 and packets at 0, 500 and 1040, only 0 leaves, as the span is then 540.
    // The newest packet has span 0, so a bound of zero or more never empties the queue.
    while (newest - queue.Front()->time > m_waitBoundMs) {
        Packet* oldest = queue.FrontPop();
        m_releasedPastBound[pin] = oldest->time;
        send(oldest, pin);
    }
}

void AudioVideoMuxerCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("AudioVideoMuxerCommander::OnStartCommandPacket");
    FreeBuffers();
    if (startPacket)
        m_profileId = startPacket->profileId;
    m_stopTime = 0;
    m_stopTimeSet = false;
    m_releasedPastBound[0] = m_releasedPastBound[1] = -1;
    m_stalledPin = -1;
    m_audioSent = false;
    m_lastAudioTime = 0;
    m_audioStep = 0;
    RootServices* root = RootServices::of(this);
    // When sound is not recorded, pictures would wait for a stream that never comes, so packets
    // pass straight through.
    m_interleaving = root && root->audioRecordEnabled();
    CommandTarget::OnStartCommandPacket(startPacket);
}

void AudioVideoMuxerCommander::OnStopCommandPacket() {
    DebugLog("AudioVideoMuxerCommander::OnStopCommandPacket() enter");
    m_interleaving = false;
    // drain has left at most one queue filled, so emptying video first does not upset the order.
    // The loops rely on FrontPop giving null when empty, and they run before the base class
    // handles the stop.
    while (Packet* video = m_videoQueue.FrontPop())
        SendPacket(video, 0);
    while (Packet* audio = m_audioQueue.FrontPop())
        SendPacket(audio, 1);
    notifyQueueSizes(0, 0);
    FreeBuffers();
    DebugLog("AudioVideoMuxerCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}
