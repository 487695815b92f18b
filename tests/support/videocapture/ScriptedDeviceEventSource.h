/*
 * Queues device events pushed by a test and hands them out one at a time through next(). One mutex
 * guards the queue and the interrupt flag, and both push() and interrupt() notify the condition
 * variable next() sleeps on, so they may come from another thread. The queue does not depend on
 * open() or close(): events pushed earlier wait there until they are taken.
 */
#pragma once

#include "platform/videocapture/DeviceEventSource.h"

#include <condition_variable>
#include <deque>
#include <mutex>

// Device events a test pushes, handed to the watcher in order. next() waits on a condition
// variable, so an interrupt or a push wakes it at once.
class ScriptedDeviceEventSource : public DeviceEventSource {
public:
    bool open() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        return m_opens;
    }
    void close() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = false;
    }
    void interrupt() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_interrupted = true;
        m_changed.notify_all();
    }
    // A negative timeout waits without bound, and zero only looks. Empty means a timeout or an
    // interrupt; the caller cannot tell which.
    std::optional<Event> next(int timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_lock);
        auto ready = [this] { return m_interrupted || !m_events.empty(); };
        if (timeoutMs < 0)
            m_changed.wait(lock, ready);
        else
            m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        // The flag stays set until a next() call clears it, so an interrupt sent before the wait
        // begins still ends it. If an event is queued too, that call returns the event and the
        // interrupt is used up.
        m_interrupted = false;
        if (m_events.empty())
            return std::nullopt;
        Event event = m_events.front();
        m_events.pop_front();
        return event;
    }

    void push(Event::Action action, std::string node) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back({action, std::move(node)});
        m_changed.notify_all();
    }
    void refuseOpen() { m_opens = false; }
    bool isOpen() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_open;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Event> m_events;
    bool m_interrupted = false;
    bool m_open = false;
    bool m_opens = true;
};
