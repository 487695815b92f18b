#pragma once

#include <pthread.h>

// A manual-reset event: Notify sets it and wakes every waiter, only Reset clears it, and waiting
// never changes it. Timed waits run on the monotonic clock. A failing system call raises
// std::runtime_error naming the call and the system's reason.
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Notify();
    void Reset();
    void Wait();
    // True as soon as the event is set (at once when it already is), false when timeoutMs passed.
    bool Wait(int timeoutMs);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_signaled = false;
};
