/*
 * Plays PCM through an output queue as a chain of records that move between three lists. PlayAudio
 * fills a record and appends it to the pending ones, PlayAudioBuffer hands the oldest to the
 * queue, and the queue's callback returns it to the spares and pulls in the next. The same
 * callback moves the clock anchor from which the playing time is computed. Create must succeed
 * before audio is heard, and Destroy drains the queue before disposing of it.
 */
#include "audio/AudioQueuePlayer.h"

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

// An empty clock or sleep function falls back to the system's, so a caller can replace either one
// alone.
AudioQueuePlayer::AudioQueuePlayer(QueueFactory factory, Timing timing)
    : m_factory(std::move(factory)), m_now(timing.now ? std::move(timing.now) : &GetSystemTimeMillisec),
      m_sleep(timing.sleepMs ? std::move(timing.sleepMs) : [](double ms) {
          std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
      }) {
    m_pending.reserve(16);
    m_queued.reserve(8);
    m_spare.reserve(kMaxSpareBuffers);
}

AudioQueuePlayer::~AudioQueuePlayer() {
    Destroy();
}

bool AudioQueuePlayer::Create(int sampleRate, int channels, int bitsPerSample) {
    // Ends an earlier playback first, so the player can be created again with another format.
    // Destroy sleeps at least one 100 ms step, so each Create takes that long too.
    Destroy();
    AudioOutputFormat format;
    format.rate = sampleRate;
    format.channels = channels;
    format.bitsPerSample = bitsPerSample;
    std::unique_ptr<AudioOutputQueue> queue = m_factory ? m_factory() : nullptr;
    const int opened = queue ? queue->open(format, [this](AudioOutputBuffer* buffer, bool played) {
        AudioOutputCallback(buffer, played);
    })
                             : -1;
    if (opened != 0) {
        DebugLog("AudioPlayMac: Error AudioQueueNewOutput %i", opened);
        return false;
    }
    // Lets start run outside the lock after ownership has moved to m_queue; a callback arriving
    // meanwhile needs m_lock.
    AudioOutputQueue* started = queue.get();
    {
        std::lock_guard<Mutex> hold(m_lock);
        m_format = format;
        m_enqueued = 0;
        m_queue = std::move(queue);
    }
    const int startedCode = started->start();
    if (startedCode != 0) {
        DebugLog("AudioPlayMac: Error AudioQueueStart %i", startedCode);
        return false; // the next Destroy disposes of the queue
    }
    return true;
}

void AudioQueuePlayer::Destroy() {
    {
        std::lock_guard<Mutex> hold(m_lock);
        // Waiting records are dropped first. The callbacks then find nothing to hand over, and
        // m_enqueued can only fall while the loop below waits.
        for (auto& record : m_pending) {
            m_bufferedBytes -= record->length;
            recycleLocked(std::move(record));
        }
        m_pending.clear();
    }
    const double begin = m_now();
    for (int step = 0;; ++step) {
        int enqueued = 0;
        {
            std::lock_guard<Mutex> hold(m_lock);
            enqueued = m_enqueued;
        }
        m_sleep(100.0);
        if (enqueued == 0)
            break;
        // Counting the steps as well ends the wait even if the clock stands still: after 50 sleeps
        // the value is 5000, which is not yet over the limit, and after the 51st it is 5100.
        const double elapsed = std::max(m_now() - begin, (step + 1) * 100.0);
        if (elapsed > 5000.0) {
            DebugLog("AudioPlayMac: Destroy: Waiting for all buffers timeout %.2f", elapsed);
            break;
        }
    }
    std::unique_ptr<AudioOutputQueue> queue;
    {
        std::lock_guard<Mutex> hold(m_lock);
        // Once m_queue is null, PlayAudioBuffer treats any further hand-over as failed and
        // recycles the record.
        queue = std::move(m_queue);
    }
    if (!queue)
        return;
    // Outside the lock: a callback still running may be waiting for it.
    if (const int disposed = queue->dispose(); disposed != 0)
        DebugLog("AudioPlayMac: AudioQueueDispose Error %i", disposed);
    queue.reset();
    std::lock_guard<Mutex> hold(m_lock);
    // Records the queue never returned are reclaimed only after it is gone, because until then it
    // may still use their buffers.
    for (auto& record : m_queued) {
        m_bufferedBytes -= record->length;
        recycleLocked(std::move(record));
    }
    m_queued.clear();
    m_enqueued = 0;
}

// Takes the first spare that is large enough, else allocates outside the lock. A spare may be
// larger than asked, so the caller must set buffer.length itself. Null means out of memory.
std::unique_ptr<AudioQueuePlayer::Record> AudioQueuePlayer::takeRecord(int length) {
    {
        std::lock_guard<Mutex> hold(m_lock);
        for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
            if (int((*it)->buffer.data.size()) >= length) {
                std::unique_ptr<Record> record = std::move(*it);
                m_spare.erase(it);
                return record;
            }
        }
    }
    std::unique_ptr<Record> record(new (std::nothrow) Record);
    if (!record)
        return nullptr;
    try {
        record->buffer.data.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::lock_guard<Mutex> hold(m_lock);
    ++m_allocated;
    return record;
}

// Needs m_lock held. A record over the limit is simply freed when the parameter goes out of scope.
void AudioQueuePlayer::recycleLocked(std::unique_ptr<Record> record) {
    // As many spares as records were ever pending and queued at once: a burst of returns is taken
    // up again without allocating.
    if (record && m_spare.size() < std::min(m_peakLive, kMaxSpareBuffers))
        m_spare.push_back(std::move(record));
}

void AudioQueuePlayer::PlayAudio(const void* data, int length, double timeStampMs) {
    const int frameBytes = m_format.bytesPerFrame();
    if (!data || length <= 0 || frameBytes <= 0 || m_format.rate <= 0)
        return;
    const double duration = m_format.durationMs(length);
    // Long audio is halved until each piece fits. For 48000 Hz stereo 16-bit, 19200 bytes last 100
    // ms and become two pieces of 50 ms, then four of 25 ms, stamped 0, 25, 50 and 75 ms after the
    // first sample.
    if (duration > kMaxBufferMs) {
        int half = length / 2;
        // Rounds down to whole frames so that no sample is split between pieces. If nothing is
        // left, the block is played uncut.
        half -= half % frameBytes;
        if (half > 0) {
            PlayAudio(data, half, timeStampMs);
            PlayAudio(static_cast<const uint8_t*>(data) + half, length - half, timeStampMs + duration * 0.5);
            return;
        }
    }
    std::unique_ptr<Record> record = takeRecord(length);
    if (!record) {
        DebugLog("AudioPlayMac: Error AudioQueueAllocateBuffer %i", -12);
        return;
    }
    std::memcpy(record->buffer.data.data(), data, size_t(length));
    record->buffer.length = length;
    record->buffer.userData = record.get();
    record->length = length;
    record->timeStamp = timeStampMs;
    record->duration = duration;

    std::lock_guard<Mutex> hold(m_lock);
    m_bufferedBytes += length;
    m_pending.push_back(std::move(record));
    m_peakLive = std::max(m_peakLive, m_pending.size() + m_queued.size());
    // Playback starts, or starts again after the queue ran empty, once a fourth record waits. The
    // clock is anchored at the first record's time stamp, then all four go in.
    if (m_enqueued == 0 && m_pending.size() > 3) {
        m_lastCallbackTime = m_now();
        m_playedTimeStamp = m_pending.front()->timeStamp;
        for (int k = 0; k < 4; ++k)
            PlayAudioBuffer();
    }
}

void AudioQueuePlayer::PlayAudioBuffer() {
    if (m_pending.empty())
        return;
    std::unique_ptr<Record> record = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    AudioOutputBuffer* buffer = &record->buffer;
    // Listed before enqueue is called, so that the record is owned and can be found by its buffer
    // address when it comes back. The lock is held throughout, so on failure the last entry is
    // still this one.
    m_queued.push_back(std::move(record));
    ++m_enqueued;
    const int code = m_queue ? m_queue->enqueue(buffer) : -1;
    if (code == 0)
        return;
    m_enqueueLog.log("AudioPlayMac: Error AudioQueueEnqueueBuffer %i", code);
    --m_enqueued;
    std::unique_ptr<Record> failed = std::move(m_queued.back());
    m_queued.pop_back();
    m_bufferedBytes -= failed->length;
    recycleLocked(std::move(failed));
}

void AudioQueuePlayer::AudioOutputCallback(AudioOutputBuffer* buffer, bool played) {
    std::lock_guard<Mutex> hold(m_lock);
    auto found = std::find_if(m_queued.begin(), m_queued.end(),
                              [buffer](const std::unique_ptr<Record>& record) { return &record->buffer == buffer; });
    if (found == m_queued.end())
        return; // not ours any more (disposed)
    std::unique_ptr<Record> record = std::move(*found);
    m_queued.erase(found);
    --m_enqueued;
    m_bufferedBytes -= record->length;
    const double end = record->timeStamp + record->duration;
    recycleLocked(std::move(record));
    if (!played)
        return; // the output failed: the clock keeps its anchor, nothing more goes in
    m_lastCallbackTime = m_now();
    m_playedTimeStamp = end;
    // Keeps three or four buffers queued. If three remain, one is added; if one remains and three
    // wait, both conditions hold and the count goes back to three.
    if (m_enqueued > 2 || m_pending.size() > 2)
        PlayAudioBuffer();
    if (m_enqueued <= 2)
        PlayAudioBuffer();
}

// Runs on between callbacks: if the last finished buffer ended at media time 1000 and came back 12
// ms ago, the answer is 1012.
double AudioQueuePlayer::PlayingTimeStamp() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_playedTimeStamp + (m_now() - m_lastCallbackTime);
}

double AudioQueuePlayer::BufferedDuration() {
    std::lock_guard<Mutex> hold(m_lock);
    // Covers pending and queued records. A buffer counts in full until it is returned, so the
    // value falls in steps of whole buffers.
    return m_format.durationMs(m_bufferedBytes);
}

int AudioQueuePlayer::allocatedBufferCount() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_allocated;
}

int AudioQueuePlayer::enqueuedCount() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_enqueued;
}
