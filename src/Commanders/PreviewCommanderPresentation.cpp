/*
 * Takes pictures from the video queue one per step, sends each on for display and holds it until
 * the next is due. Without sound the time stamps alone set the pace; with sound a step first tops
 * up the player, then picks the picture that fits the player's clock. The steps share a wait
 * correction, which carries the time one step lost or gained into the next wait.
 */
#include "Commanders/PreviewCommander.h"

#include "Control/AudioFrame.h"
#include "Control/VideoFrame.h"
#include "audio/AudioPlayBase.h"

#include <deque>
#include <memory>

// The presentation steps of the preview's thread: each shows one picture for as long as the time
// stamps say (or waits for data), pacing itself by the timer's deadline minus the previous step's
// overrun.

void PreviewCommander::idleSleep() {
    m_pacing->startTimer(kIdleSleepMs);
    m_pacing->waitTimer();
}

// Cuts to two below the limit, so the next picture does not trigger another cut: 13 queued asks
// for 5 to go and leaves 8.
void PreviewCommander::LimitVideoQueueSize() {
    const int size = m_videoQueue.Size();
    if (size > kVideoQueueLimit)
        m_videoQueue.EraseRandom(size - kVideoQueueLimit + 2);
}

// Both queues must be over the limit. Each is then cut to 15: 24 queued asks for 24 + 5 - 20 = 9
// to go.
void PreviewCommander::LimitAudioVideoQueueSize() {
    const int videoSize = m_videoQueue.Size();
    const int audioSize = m_audioQueue.Size();
    if (videoSize <= kAudioVideoQueueLimit || audioSize <= kAudioVideoQueueLimit)
        return;
    m_videoQueue.EraseRandom(videoSize + kAudioVideoQueueLimit / 4 - kAudioVideoQueueLimit);
    m_audioQueue.EraseRandom(audioSize + kAudioVideoQueueLimit / 4 - kAudioVideoQueueLimit);
}

double PreviewCommander::startPictureTimer(const Packet& first, const Packet& next) {
    double wait = next.time - first.time + m_waitCorrection;
    if (wait > kLongestPictureMs) {
        m_longGapLog.log("PreviewCommander: %.2f ms to the next picture, shown for %.0f ms", wait,
                         kLongestPictureMs);
        wait = kLongestPictureMs;
    }
    m_pacing->startTimer(wait);
    return wait;
}

// The elapsed time runs from t0, before trimming and sending, so that work is paid for too. A 40
// ms wait that took 43 ms leaves -3, and the next 40 ms picture waits 37. Idle steps leave the
// correction alone.
void PreviewCommander::finishStep(double waitMs, double t0) {
    m_pacing->waitTimer();
    m_waitCorrection = waitMs - (m_pacing->now() - t0);
}

void PreviewCommander::PreviewFrameNoAudio() {
    // Two pictures are needed because the second one's time stamp says how long the first is
    // shown.
    if (m_videoQueue.Size() < 2 || !m_previewRunning.load()) {
        idleSleep();
        return;
    }
    const double t0 = m_pacing->now();
    LimitVideoQueueSize();
    std::unique_ptr<Packet> first(m_videoQueue.FrontPop());
    if (!first) {
        idleSleep();
        return;
    }
    double wait = 0.0;
    {
        // The next picture stays queued; the lock keeps a stop from deleting it under the read.
        m_videoQueue.Lock();
        const std::deque<Packet*>& queue = m_videoQueue.GetPacketQueueUnsafe();
        if (queue.empty()) {
            m_videoQueue.Unlock();
            idleSleep();
            return;
        }
        wait = startPictureTimer(*first, *queue.front());
        m_videoQueue.Unlock();
    }
    sendPicture(static_cast<const VideoFrame&>(*first));
    // Freed before the wait, so the picture's buffer is not held for its whole display time.
    first.reset();
    finishStep(wait, t0);
}

void PreviewCommander::PreviewFrameWithAudio() {
    if (!m_previewRunning.load() || m_videoQueue.Empty() || m_audioQueue.Empty() || !m_player) {
        idleSleep();
        return;
    }
    const double t0 = m_pacing->now();
    LimitAudioVideoQueueSize();
    m_videoQueue.Lock();
    m_audioQueue.Lock();
    // Each way out calls this before sleeping or sending; otherwise the sender's thread would be
    // stuck at the queues meanwhile.
    const auto unlock = [this] {
        m_audioQueue.Unlock();
        m_videoQueue.Unlock();
    };
    std::deque<Packet*>& video = m_videoQueue.GetPacketQueueUnsafe();
    std::deque<Packet*>& audio = m_audioQueue.GetPacketQueueUnsafe();
    if (video.empty() || audio.empty()) {
        unlock();
        idleSleep();
        return;
    }
    const double vFirst = video.front()->time;
    const double vLast = video.back()->time;
    const double aFirst = audio.front()->time;
    const double aLast = audio.back()->time;
    const double playing = m_player->PlayingTimeStamp();
    // Queues that do not overlap in time wait for the other kind of data to catch up.
    if (aLast <= vFirst || vLast + kAudioBufferTargetMs <= aFirst) {
        unlock();
        idleSleep();
        return;
    }
    while (m_player->BufferedDuration() < kAudioBufferTargetMs && !audio.empty()) {
        std::unique_ptr<Packet> sound(audio.front());
        audio.pop_front();
        m_player->PlayAudio(sound->data, int(sound->length), sound->time);
    }
    std::unique_ptr<Packet> first;
    for (;;) {
        // With the player at 1000 ms, a picture at 1030 waits, one at 970 is dropped and one at
        // 985 is shown. Requiring two queued pictures guarantees that video.front() still exists
        // after the loop.
        if (video.size() < 2 || video.front()->time > playing + kVideoToleranceMs) {
            unlock();
            idleSleep();
            return;
        }
        first.reset(video.front());
        video.pop_front();
        // A picture the sound has already passed is dropped unshown.
        if (playing > first->time + kVideoToleranceMs)
            continue;
        break;
    }
    const double wait = startPictureTimer(*first, *video.front());
    unlock();
    sendPicture(static_cast<const VideoFrame&>(*first));
    first.reset();
    finishStep(wait, t0);
}
