/*
 * Lets threads sleep until another thread sets a flag. The flag is touched only under the mutex,
 * and waiters test it in a loop, so a notification sent before the wait is not lost and a spurious
 * wake-up is ignored. A failing lock, wait or wake call becomes an exception, while the destructor
 * only asserts.
 */
#include "Control/Event.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail(const char* call, int error) {
    throw std::runtime_error(std::string(call) + " failed: " + std::strerror(error));
}

// Pthread calls return their error number instead of setting errno, so the return code itself goes
// into the message.
void check(const char* call, int rc) {
    if (rc != 0)
        fail(call, rc);
}

timespec deadlineAfter(int timeoutMs) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + timeoutMs / 1000;
    deadline.tv_nsec = now.tv_nsec + long(timeoutMs % 1000) * 1000000L;
    // Nanoseconds must stay below one second or the timed wait rejects the deadline: 10.7 s plus
    // 1500 ms first gives 11 s and 1200000000 ns, then 12.2 s. A negative time-out borrows a
    // second instead.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    } else if (deadline.tv_nsec < 0) {
        deadline.tv_sec -= 1;
        deadline.tv_nsec += 1000000000L;
    }
    return deadline;
}

} // namespace

Event::Event() {
    check("pthread_mutex_init", pthread_mutex_init(&m_mutex, nullptr));
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // The condition must use the clock deadlineAfter reads; by default it would measure deadlines
    // against the real-time clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    const int rc = pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        // No destructor runs when a constructor throws, so the mutex has to be released here.
        pthread_mutex_destroy(&m_mutex);
        fail("pthread_cond_init", rc);
    }
}

Event::~Event() {
    [[maybe_unused]] const int condRc = pthread_cond_destroy(&m_cond);
    [[maybe_unused]] const int mutexRc = pthread_mutex_destroy(&m_mutex);
    assert(condRc == 0 && "Event destroyed while a thread waits on it");
    assert(mutexRc == 0 && "Event destroyed while its lock is held");
}

void Event::Notify() {
    check("pthread_mutex_lock", pthread_mutex_lock(&m_mutex));
    m_signaled = true;
    const int rc = pthread_cond_broadcast(&m_cond);
    // Unlocking comes before the result is checked, so an exception cannot leave the mutex held.
    pthread_mutex_unlock(&m_mutex);
    check("pthread_cond_signal", rc);
}

void Event::Reset() {
    check("pthread_mutex_lock", pthread_mutex_lock(&m_mutex));
    m_signaled = false;
    check("pthread_mutex_unlock", pthread_mutex_unlock(&m_mutex));
}

void Event::Wait() {
    check("pthread_mutex_lock", pthread_mutex_lock(&m_mutex));
    while (!m_signaled) {
        const int rc = pthread_cond_wait(&m_cond, &m_mutex);
        if (rc != 0) {
            pthread_mutex_unlock(&m_mutex);
            fail("pthread_cond_wait", rc);
        }
    }
    check("pthread_mutex_unlock", pthread_mutex_unlock(&m_mutex));
}

bool Event::Wait(int timeoutMs) {
    // The deadline is fixed once, so repeated wake-ups do not lengthen the wait.
    const timespec deadline = deadlineAfter(timeoutMs);
    check("pthread_mutex_lock", pthread_mutex_lock(&m_mutex));
    while (!m_signaled) {
        const int rc = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
        if (rc == ETIMEDOUT)
            break;
        if (rc != 0) {
            pthread_mutex_unlock(&m_mutex);
            fail("pthread_cond_timedwait", rc);
        }
    }
    // Reading the flag again after a time-out lets a Notify that came at the last moment still
    // count as true.
    const bool signaled = m_signaled;
    check("pthread_mutex_unlock", pthread_mutex_unlock(&m_mutex));
    return signaled;
}
