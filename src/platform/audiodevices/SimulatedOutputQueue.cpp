/*
 * Plays queued buffers in simulated time on one worker thread. open starts the thread; start and
 * enqueue change the queue and wake it; run sleeps until the front buffer's end, takes the buffer
 * off, records it and hands it to the finished callback. The queue state is guarded by the clock's
 * own mutex, so the thread can wait on the clock with the same lock that protects the queue. open
 * has to come first, since start and enqueue answer -1 while there is no thread.
 */
#include "platform/audiodevices/SimulatedOutputQueue.h"

#include <algorithm>

SimulatedOutputQueue::SimulatedOutputQueue(std::shared_ptr<OutputClock> clock)
    : SimulatedOutputQueue(std::move(clock), Options()) {}

SimulatedOutputQueue::SimulatedOutputQueue(std::shared_ptr<OutputClock> clock, Options options)
    : m_clock(std::move(clock)), m_options(options) {}

SimulatedOutputQueue::~SimulatedOutputQueue() {
    dispose();
}

int SimulatedOutputQueue::open(const AudioOutputFormat& format, Finished finished) {
    if (m_options.openError != 0)
        return m_options.openError;
    if (format.bytesPerFrame() <= 0 || format.rate <= 0)
        return -1;
    // An earlier thread must be joined before m_format and m_finished change, because it reads
    // both, and before m_thread is assigned, because assigning over a joinable std::thread ends
    // the program.
    dispose();
    m_format = format;
    m_finished = std::move(finished);
    {
        std::lock_guard<std::mutex> hold(m_clock->mutex());
        m_stopping = false;
        m_started = false;
    }
    m_thread = std::thread([this] { run(); });
    return 0;
}

int SimulatedOutputQueue::start() {
    if (m_options.startError != 0)
        return m_options.startError;
    {
        std::lock_guard<std::mutex> hold(m_clock->mutex());
        if (!m_thread.joinable())
            return -1;
        m_started = true;
        // Buffers queued before the start begin to play now, not at their enqueue time: a 10 ms
        // buffer enqueued at 0 and started at 50 ends at 60.
        if (!m_queue.empty() && m_frontStartMs < 0)
            m_frontStartMs = m_clock->nowLocked();
    }
    m_clock->notifyAll();
    return 0;
}

int SimulatedOutputQueue::enqueue(AudioOutputBuffer* buffer) {
    if (!buffer)
        return -1;
    {
        std::lock_guard<std::mutex> hold(m_clock->mutex());
        if (m_options.enqueueError != 0)
            return m_options.enqueueError;
        if (m_broken)
            return kBrokenError;
        if (!m_thread.joinable() || m_stopping)
            return -1;
        m_queue.push_back({buffer, m_clock->nowLocked()});
        // A negative start time means that nothing was playing, so this buffer begins at once.
        // Otherwise the front buffer keeps its start and this one waits its turn.
        if (m_started && m_frontStartMs < 0)
            m_frontStartMs = m_clock->nowLocked();
        ++m_enqueuedTotal;
    }
    m_clock->notifyAll();
    return 0;
}

int SimulatedOutputQueue::dispose() {
    {
        std::lock_guard<std::mutex> hold(m_clock->mutex());
        // Set under the mutex, so run cannot miss it between its check and its wait.
        m_stopping = true;
    }
    m_clock->notifyAll();
    // A thread cannot join itself, so a call from within the finished callback skips the join; run
    // sees m_stopping once that callback returns.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    std::lock_guard<std::mutex> hold(m_clock->mutex());
    // Buffers still queued are dropped without a finished call.
    m_queue.clear();
    m_frontStartMs = -1;
    return 0;
}

void SimulatedOutputQueue::breakOutput() {
    {
        std::lock_guard<std::mutex> hold(m_clock->mutex());
        // dispose and open leave this flag set, so the break outlasts a reopening.
        m_broken = true;
    }
    m_clock->notifyAll();
}

bool SimulatedOutputQueue::dueLocked() const {
    if (m_queue.empty())
        return false;
    // A break makes queued buffers due even when start was never called.
    if (m_broken)
        return true;
    if (!m_started || m_frontStartMs < 0)
        return false;
    return m_clock->nowLocked() >= m_frontStartMs + m_format.durationMs(m_queue.front().buffer->length);
}

void SimulatedOutputQueue::run() {
    std::unique_lock<std::mutex> lock(m_clock->mutex());
    while (!m_stopping) {
        if (!dueLocked()) {
            m_clock->notifyAll(); // idle: wake waitIdle
            // An end time is known only while a front buffer plays; otherwise the thread sleeps
            // until a notification. Either way the loop tests everything again after waking.
            if (m_started && !m_queue.empty() && m_frontStartMs >= 0)
                m_clock->waitUntil(lock, m_frontStartMs + m_format.durationMs(m_queue.front().buffer->length));
            else
                m_clock->wait(lock);
            continue;
        }
        const Entry entry = m_queue.front();
        m_queue.pop_front();
        const bool played = !m_broken;
        if (played) {
            // The end follows from the start, not from the time of waking, so a late wake adds no
            // drift. A 20 ms buffer started at 100 ends at 120; a successor enqueued at 110 starts
            // at 120, one enqueued at 130 starts at 130.
            const double end = m_frontStartMs + m_format.durationMs(entry.buffer->length);
            m_played.push_back({entry.buffer->length, m_frontStartMs, end});
            // The next buffer follows without a gap when it was already waiting.
            m_frontStartMs = m_queue.empty() ? -1 : std::max(end, m_queue.front().enqueuedMs);
        } else if (m_queue.empty()) {
            m_frontStartMs = -1;
        }
        // Tells waitIdle that a callback is still running, although the buffer has already left
        // the queue.
        m_busy = true;
        // The callback may call enqueue, which takes this same mutex.
        lock.unlock();
        m_finished(entry.buffer, played);
        lock.lock();
        m_busy = false;
    }
    m_clock->notifyAll();
}

bool SimulatedOutputQueue::waitIdle(std::chrono::milliseconds bound) {
    // The bound counts real time, since a manual clock may stand still.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> lock(m_clock->mutex());
    while (m_busy || dueLocked()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        lock.unlock();
        m_clock->notifyAll();
        lock.lock();
        // The queue thread notifies whenever it goes idle; poll briefly in between.
        m_clock->waitUntilReal(lock, std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<SimulatedOutputQueue::Played> SimulatedOutputQueue::played() {
    std::lock_guard<std::mutex> hold(m_clock->mutex());
    return m_played;
}

// A buffer whose finished callback is running no longer counts.
size_t SimulatedOutputQueue::queuedCount() {
    std::lock_guard<std::mutex> hold(m_clock->mutex());
    return m_queue.size();
}

// Counts accepted buffers; refused ones return before the increment, and open does not reset it.
int SimulatedOutputQueue::enqueuedTotal() {
    std::lock_guard<std::mutex> hold(m_clock->mutex());
    return m_enqueuedTotal;
}
