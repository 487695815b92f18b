#pragma once

#include "platform/audiodevices/AudioOutputQueue.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class PulseConnection;
struct pa_io_event;
struct pa_stream;
struct pa_time_event;

// The output queue on the PulseAudio server's default sink: one playback stream whose buffer holds
// four 40 ms buffers, so playback starts with the first buffers written instead of after the server's
// default two seconds. A buffer is written as soon as it is enqueued (the PulseAudio thread is woken
// through an event descriptor, so enqueue never takes the main loop's lock; a refill from a finished
// callback is written in the same pass) and counts as finished once it has been heard: the server's
// read position at its last timing answer, run on with the time since while it plays, less what the
// sink still holds, and never past what was written. The run-on stops where the server stops
// answering (a short grace after the oldest unanswered timing request), and after the stream ran dry
// nothing finishes until a new answer says where the server is. So a dropout (the stream ran dry, or
// the server stood still) is never counted as played, as the stream's own interpolated time counts
// it. A timer on the PulseAudio thread, set for the moment the oldest buffer ends
// (at most 40 ms ahead, idle while nothing waits), hands the finished buffers back in order; the
// stream's timing is asked for every 100 ms while buffers wait. When the stream fails (the server went away)
// every buffer still held comes back unplayed at once and later enqueues fail.
//
// Threads: the owner opens, enqueues and disposes; the callbacks run on the PulseAudio thread with
// the main loop held, which the owner must not wait for while holding a lock its callback takes.
class PulseOutputQueue : public AudioOutputQueue {
public:
    PulseOutputQueue();
    explicit PulseOutputQueue(PulseConnection& connection);
    ~PulseOutputQueue() override;

    int open(const AudioOutputFormat& format, Finished finished) override;
    int start() override;
    int enqueue(AudioOutputBuffer* buffer) override;
    int dispose() override;

private:
    friend struct PulseOutputCallbacks;
    // PulseAudio thread, main loop held.
    void writeEnqueuedLocked();
    void finishPlayedLocked();
    void armTimerLocked();
    void requestTimingLocked();
    void timingAnsweredLocked();
    // The bytes heard by now, by the rule above (uncapped: also past what was written); -1 before the
    // first timing answer.
    int64_t heardBytesLocked(bool capped = true);
    void failLocked();
    void closeLocked();

    PulseConnection& m_connection;
    AudioOutputFormat m_format;
    Finished m_finished;

    // Main loop held.
    pa_stream* m_stream = nullptr;
    pa_time_event* m_timer = nullptr;
    pa_io_event* m_wakeEvent = nullptr;
    int m_wakeFd = -1;
    struct Written {
        AudioOutputBuffer* buffer;
        int64_t endByte; // bytes written up to this buffer's end
    };
    std::vector<Written> m_written;
    std::vector<AudioOutputBuffer*> m_writing; // the batch taken from m_enqueued
    std::vector<AudioOutputBuffer*> m_done;
    std::vector<uint8_t> m_preroll;
    int64_t m_writtenBytes = 0;
    int64_t m_lastPlayedBytes = -1;
    int m_stalledTicks = 0;
    bool m_timerArmed = false;
    bool m_writeNow = false;          // a buffer was enqueued on the PulseAudio thread itself
    bool m_timingStale = false;       // the timing answer predates a dropout; the next one comes
    uint64_t m_lastAnswer = 0;        // pa_rtclock_now() of the last timing answer
    uint64_t m_unansweredSince = 0;   // pa_rtclock_now() of the oldest request not answered; 0: none
    uint64_t m_lastTimingRequest = 0; // pa_rtclock_now() of the last timing request; 0: none yet

    std::mutex m_mutex; // guards m_enqueued and the failed flag's transitions
    std::vector<AudioOutputBuffer*> m_enqueued;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_open{false};
};
