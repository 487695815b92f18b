#pragma once

#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"
#include "audio/AudioPlayBase.h"
#include "platform/audiodevices/AudioOutputQueue.h"

#include <functional>
#include <memory>
#include <vector>

// The platform player: cuts the audio into buffers of at most 40 ms, starts the output queue once
// more than three buffers wait, keeps three or four buffers in the queue and answers the media time
// heard from the end of the last buffer the queue finished plus the time since it came back.
// Finished buffers are kept for reuse (no more spares than records were ever live at once, at most 16),
// so no memory is allocated per buffer once playback runs.
//
// Threads: the owner calls every operation; the queue calls back on its own thread. The lock guards
// the pending and queued records, the counts and the clock anchor; buffers are filled outside it.
// A failed output returns its buffers unplayed: they are counted back without moving the clock, and
// Destroy does not wait for them.
class AudioQueuePlayer : public AudioPlayBase {
public:
    using QueueFactory = std::function<std::unique_ptr<AudioOutputQueue>()>;
    struct Timing {
        std::function<double()> now;        // program milliseconds
        std::function<void(double)> sleepMs; // Destroy's 100 ms step
    };
    static constexpr double kMaxBufferMs = 40.0;
    static constexpr size_t kMaxSpareBuffers = 16;

    explicit AudioQueuePlayer(QueueFactory factory, Timing timing = {});
    ~AudioQueuePlayer() override;

    bool Create(int sampleRate, int channels, int bitsPerSample) override;
    void Destroy() override;
    void PlayAudio(const void* data, int length, double timeStampMs) override;
    double PlayingTimeStamp() override;
    double BufferedDuration() override;

    // Buffers made since construction; stays put once playback is warm.
    int allocatedBufferCount();
    int enqueuedCount();

private:
    struct Record {
        AudioOutputBuffer buffer;
        int length = 0;
        double timeStamp = 0;
        double duration = 0;
    };
    std::unique_ptr<Record> takeRecord(int length);
    void PlayAudioBuffer(); // under the lock
    void AudioOutputCallback(AudioOutputBuffer* buffer, bool played);
    void recycleLocked(std::unique_ptr<Record> record);

    const QueueFactory m_factory;
    std::function<double()> m_now;
    std::function<void(double)> m_sleep;
    AudioOutputFormat m_format;

    Mutex m_lock;
    // Guarded by m_lock.
    std::unique_ptr<AudioOutputQueue> m_queue;
    std::vector<std::unique_ptr<Record>> m_pending; // oldest first
    std::vector<std::unique_ptr<Record>> m_queued;  // handed to the queue, in order
    std::vector<std::unique_ptr<Record>> m_spare;
    int m_enqueued = 0;
    int64_t m_bufferedBytes = 0;
    double m_lastCallbackTime = 0;
    double m_playedTimeStamp = 0;
    int m_allocated = 0;
    size_t m_peakLive = 0; // most records pending and queued at once

    RateLimitedLog m_enqueueLog;
};
