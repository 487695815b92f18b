/*
 * Runs one function on its own std::thread. start() sets the running flag before the thread
 * exists, run() clears it after storing the result, and wait() joins, refusing when called from
 * that thread itself.
 */
#include "Control/Thread.h"

#include "Control/Semaphore.h"
#include "Control/SystemUtils.h"

#include <pthread.h>

Thread::~Thread() {
    wait();
}

bool Thread::start(void* userPointer) {
    // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
    // program.
    if (m_thread.joinable()) {
        if (m_running.load())
            return false;
        m_thread.join();
    }
    m_userPointer = userPointer;
    m_running.store(true);
    m_thread = std::thread([this] { run(); });
    return true;
}

bool Thread::wait() {
    if (!m_thread.joinable())
        return true;
    if (m_thread.get_id() == std::this_thread::get_id())
        return false;
    m_thread.join();
    return true;
}

bool Thread::isCurrentThread() const {
    return m_threadId.load() == currentThreadNumber();
}

void Thread::run() {
    if (!m_name.empty())
        pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    m_threadId.store(currentThreadNumber());
    if (m_startedSemaphore)
        m_startedSemaphore->release(1);
    if (m_function)
        m_result.store(m_function(m_userPointer));
    m_running.store(false);
}
