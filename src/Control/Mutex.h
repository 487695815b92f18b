#pragma once

#include <pthread.h>

// A re-entrant lock: the thread that holds it may lock it again and must unlock it as often.
// It satisfies Lockable, so std::lock_guard<Mutex> and std::unique_lock<Mutex> work with it.
// A failing system call logs one line and raises std::runtime_error; the success path neither
// logs nor allocates, since every packet passes through several of these.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();
    // True when the lock was free (or is already this thread's) and is now held.
    bool try_lock();

private:
    pthread_mutex_t m_mutex;
};
