#pragma once

#include <atomic>
#include <string>
#include <thread>

class Semaphore;

// The worker thread every threaded commander embeds: a named std::thread that runs one function
// with a user pointer. Accessors are used before start() and after the thread ended; the started
// semaphore orders the hand-shake with the starter.
class Thread {
public:
    using ExecutedFunction = int (*)(void*);

    Thread() = default;
    // Joins a thread that is still running: the object it works on must outlive it.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void setExecutedFunction(ExecutedFunction function) { m_function = function; }
    ExecutedFunction getExecutedFunction() const { return m_function; }
    void setStartedSemaphore(Semaphore* semaphore) { m_startedSemaphore = semaphore; }
    Semaphore* getStartedSemaphore() const { return m_startedSemaphore; }
    // Name shown by debuggers, `top -H` and sanitizer reports (at most 15 characters are kept).
    void setName(const std::string& name) { m_name = name; }
    const std::string& name() const { return m_name; }

    // Stores the user pointer and starts the thread; false when one is already running.
    bool start(void* userPointer);
    // Waits for the thread to end; true when it did (or none was started).
    bool wait();
    bool isRunning() const { return m_running.load(); }
    bool isCurrentThread() const;

    // The kernel id of the running thread, noted when it began to run; 0 before.
    int threadId() const { return m_threadId.load(); }
    int result() const { return m_result.load(); }

private:
    void run();

    ExecutedFunction m_function = nullptr;
    void* m_userPointer = nullptr;
    Semaphore* m_startedSemaphore = nullptr;
    std::string m_name;
    std::thread m_thread;
    std::atomic<int> m_threadId{0};
    std::atomic<int> m_result{0};
    std::atomic<bool> m_running{false};
};
