#pragma once

#include "platform/audiodevices/AudioOutputQueue.h"
#include "platform/audiodevices/OutputClock.h"

#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

// An output without a sound card: each buffer "plays" for its duration on the queue's own thread, by
// an OutputClock (a manual one in tests), back to back while buffers wait and from its enqueue time
// after the queue ran dry. Tests can make open, start or enqueue fail and can break the output,
// after which every buffer comes back unplayed at once and enqueue fails.
class SimulatedOutputQueue : public AudioOutputQueue {
public:
    struct Played {
        int length = 0;
        double startMs = 0;
        double endMs = 0;
    };
    struct Options {
        int openError = 0;
        int startError = 0;
        int enqueueError = 0;
    };
    static constexpr int kBrokenError = -9;

    explicit SimulatedOutputQueue(std::shared_ptr<OutputClock> clock);
    SimulatedOutputQueue(std::shared_ptr<OutputClock> clock, Options options);
    ~SimulatedOutputQueue() override;

    int open(const AudioOutputFormat& format, Finished finished) override;
    int start() override;
    int enqueue(AudioOutputBuffer* buffer) override;
    int dispose() override;

    // The output fails: queued buffers come back unplayed, later enqueues fail.
    void breakOutput();
    // Waits until everything due by the clock has come back and the thread waits again; false
    // after `bound`.
    bool waitIdle(std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

    std::vector<Played> played();
    size_t queuedCount();
    int enqueuedTotal();

private:
    struct Entry {
        AudioOutputBuffer* buffer;
        double enqueuedMs;
    };
    void run();
    bool dueLocked() const;

    const std::shared_ptr<OutputClock> m_clock;
    Options m_options;
    AudioOutputFormat m_format;
    Finished m_finished;
    std::thread m_thread;

    // Guarded by the clock's mutex.
    bool m_started = false;
    bool m_stopping = false;
    bool m_broken = false;
    bool m_busy = false;
    std::deque<Entry> m_queue;
    double m_frontStartMs = -1; // when the front buffer began playing; -1: not yet
    std::vector<Played> m_played;
    int m_enqueuedTotal = 0;
};
