/*
 * Wraps a recursive pthread mutex and turns failures to create, lock or unlock it into a log line
 * and an exception.
 */
#include "Control/Mutex.h"

#include "Control/DebugLog.h"

#include <stdexcept>

Mutex::Mutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(&m_mutex, &attr);
    // The initialised mutex no longer depends on the attributes, so they go before the check and
    // the throwing path releases them too.
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        DebugLog("Mutex::MPCreateCriticalRegion ERROR %d", rc);
        throw std::runtime_error("MPCreateCriticalRegion failed");
    }
}

Mutex::~Mutex() {
    pthread_mutex_destroy(&m_mutex);
}

void Mutex::lock() {
    const int rc = pthread_mutex_lock(&m_mutex);
    if (rc != 0) {
        DebugLog("Mutex::MPEnterCriticalRegion ERROR %d", rc);
        throw std::runtime_error("MPEnterCriticalRegion failed");
    }
}

void Mutex::unlock() {
    const int rc = pthread_mutex_unlock(&m_mutex);
    if (rc != 0) {
        DebugLog("Mutex::MPExitCriticalRegion ERROR %d", rc);
        throw std::runtime_error("MPExitCriticalRegion failed");
    }
}

bool Mutex::try_lock() {
    // Every nonzero result, such as a lock held by another thread, becomes false without a log
    // line or exception.
    return pthread_mutex_trylock(&m_mutex) == 0;
}
