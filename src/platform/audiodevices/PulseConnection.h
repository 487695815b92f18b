#pragma once

#include "platform/audiodevices/PulseSourceInfo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;

// The process's one connection to the PulseAudio server: a threaded main loop started on first use
// and a context on it. Every query waits at most the connect time-out for the server; a context that
// failed (the server died or restarted) is replaced at the next query or stream start, so the program
// follows a restarted server without being told.
//
// Threads: any thread but the PulseAudio thread may call in. Callbacks of the server run on the
// PulseAudio thread and never call back into this class while it waits; change listeners are called
// there too and must only post work elsewhere.
class PulseConnection {
public:
    using Clock = std::chrono::steady_clock;

    static PulseConnection& instance();

    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // How long a query or a connect waits for the server; 2 s unless tests set another.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeoutMs = timeout.count(); }
    std::chrono::milliseconds timeout() const { return std::chrono::milliseconds(m_timeoutMs.load()); }

    // Every source, monitors included; none when the server cannot be reached.
    std::optional<std::vector<PulseSourceInfo>> listSources();
    // One source by name (the server resolves "@DEFAULT_MONITOR@" and "@DEFAULT_SOURCE@").
    std::optional<PulseSourceInfo> findSource(const std::string& name);
    std::optional<PulseServerInfo> serverInfo();
    std::optional<std::vector<PulseSinkInfo>> listSinks();

    // Called on the PulseAudio thread once for each source that appears (added) or goes away.
    int addChangeListener(std::function<void()> listener);
    int addChangeListener(std::function<void(bool added)> listener);
    void removeChangeListener(int id);

    // For the streams of this layer. lock()/unlock() hold the main loop; context() answers a ready
    // context (connecting first, the loop not held while it waits) or none.
    void lock();
    void unlock();
    pa_context* readyContextLocked();
    pa_threaded_mainloop* mainLoop() const { return m_loop; }
    bool inLoopThread() const;

    // Waits on the loop's condition until `done` answers true or the deadline passes; call with
    // the loop locked.
    bool waitLocked(const std::function<bool()>& done, Clock::time_point deadline);
    // Wakes waitLocked; server callbacks call it, with the loop held, after they changed what a
    // waiter tests.
    void wake();

private:
    // All sources, or the one named when `name` is given.
    std::optional<std::vector<PulseSourceInfo>> querySources(const std::string* name);
    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, int type, uint32_t index, void* self);
    void notifyListeners(bool added);
    void dropContextLocked();

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::atomic<long long> m_timeoutMs{2000};

    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;

    std::mutex m_listenersMutex;
    std::map<int, std::function<void(bool added)>> m_listeners;
    int m_nextListener = 1;
};

// Holds the PulseAudio main loop for one scope.
class PulseLoopLock {
public:
    explicit PulseLoopLock(PulseConnection& connection) : m_connection(connection) { m_connection.lock(); }
    ~PulseLoopLock() { m_connection.unlock(); }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    PulseConnection& m_connection;
};
