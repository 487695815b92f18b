/*
 * Turns PulseAudio's asynchronous calls into blocking queries over one shared context. A query
 * takes the loop's lock, gets a ready context and starts an operation whose callback fills a
 * struct on the caller's stack; finishOperation then waits for the answer or the time-out. The
 * wait sleeps on the class's own condition variable and gives the loop up meanwhile, so that
 * callbacks can run. A failed context is dropped and rebuilt by the next query, and added or
 * removed sources are reported to listeners on the loop's thread.
 */
#include "platform/audiodevices/PulseConnection.h"

#include "Control/DebugLog.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

// Copies everything out, because PulseAudio's struct and its strings are valid only during the
// callback. A source without a description takes its name instead.
PulseSourceInfo sourceInfoOf(const pa_source_info& info) {
    PulseSourceInfo source;
    source.index = info.index;
    source.name = info.name ? info.name : "";
    source.description = info.description ? info.description : source.name;
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.rate = int(info.sample_spec.rate);
    source.channels = int(info.sample_spec.channels);
    return source;
}

// A query's answer, filled on the PulseAudio thread with the loop held.
struct SourceQuery {
    // The callback gets a single user pointer, so the query carries the connection it has to wake.
    PulseConnection* connection = nullptr;
    std::vector<PulseSourceInfo> sources;
    bool done = false;
    bool failed = false;
};

struct SinkQuery {
    PulseConnection* connection = nullptr;
    std::vector<PulseSinkInfo> sinks;
    bool done = false;
    bool failed = false;
};

// Runs once per sink with eol 0 and then once more without an entry: eol above 0 ends the list,
// below 0 reports an error. Two sinks give 0, 0, 1.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* query = static_cast<SinkQuery*>(data);
    if (eol < 0)
        query->failed = true;
    if (eol != 0) {
        query->done = true;
        query->connection->wake();
        return;
    }
    if (!info)
        return;
    PulseSinkInfo sink;
    sink.index = info->index;
    sink.name = info->name ? info->name : "";
    sink.description = info->description ? info->description : sink.name;
    sink.monitorSourceName = info->monitor_source_name ? info->monitor_source_name : "";
    query->sinks.push_back(sink);
}

struct ServerQuery {
    PulseConnection* connection = nullptr;
    PulseServerInfo info;
    bool done = false;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* query = static_cast<SourceQuery*>(data);
    if (eol < 0)
        query->failed = true;
    if (eol != 0) {
        query->done = true;
        query->connection->wake();
        return;
    }
    if (info)
        query->sources.push_back(sourceInfoOf(*info));
}

void onServerInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* query = static_cast<ServerQuery*>(data);
    if (info) {
        query->info.defaultSinkName = info->default_sink_name ? info->default_sink_name : "";
        query->info.defaultSourceName = info->default_source_name ? info->default_source_name : "";
    }
    // The server's answer is one call without an end marker, so done is set here whether or not
    // info came.
    query->done = true;
    query->connection->wake();
}

// Waits for an operation to finish; one that is still running at the deadline is cancelled, so its
// callback never runs after the caller's answer is gone.
bool finishOperation(PulseConnection& connection, pa_operation* operation, const bool& done) {
    if (!operation)
        return false;
    const auto deadline = PulseConnection::Clock::now() + connection.timeout();
    // The state is tested too, because an operation can end without its callback when the context
    // fails; onContextState does the waking then. That is also why the result needs done.
    const bool finished = connection.waitLocked(
        [&] { return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, deadline);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished && done;
}

} // namespace

PulseConnection& PulseConnection::instance() {
    static PulseConnection connection;
    return connection;
}

PulseConnection::PulseConnection() {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
        DebugLog("PulseAudio: cannot start the main loop");
}

PulseConnection::~PulseConnection() {
    if (!m_loop)
        return;
    // The context is dropped under the lock while the thread still runs. Stopping needs the lock
    // released, since it joins a thread that may be waiting for it.
    lock();
    dropContextLocked();
    unlock();
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseConnection::lock() {
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

void PulseConnection::unlock() {
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}

bool PulseConnection::inLoopThread() const {
    return m_loop && pa_threaded_mainloop_in_thread(m_loop);
}

// Passing through the mutex holds the notify back until a waiter that has already tested its
// condition is asleep.
void PulseConnection::wake() {
    { std::lock_guard<std::mutex> hold(m_waitMutex); }
    m_waitCondition.notify_all();
}

// The caller holds the loop once, and holds it again on return either way. The condition is tested
// before the time, so an answer that is already there counts even past the deadline.
bool PulseConnection::waitLocked(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        {
            // The loop is released only once the wait mutex is held, so a wake between the test above
            // and the wait below is not lost.
            std::unique_lock<std::mutex> hold(m_waitMutex);
            unlock();
            m_waitCondition.wait_until(hold, deadline);
        }
        // The wait mutex is released before the loop is taken again. A callback calls wake with
        // the loop held, so taking the two in the opposite order here could deadlock.
        lock();
    }
    return true;
}

void PulseConnection::dropContextLocked() {
    if (!m_context)
        return;
    // The callbacks go first, because disconnecting changes the state and would call
    // onContextState again.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseConnection::onContextState(pa_context*, void* self) {
    static_cast<PulseConnection*>(self)->wake();
}

void PulseConnection::onSubscription(pa_context*, int type, uint32_t, void* self) {
    // The type packs two fields: a removed source arrives as 0x21, where 0x01 is the source
    // facility and 0x20 the removal.
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int change = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SOURCE || change == PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
    static_cast<PulseConnection*>(self)->notifyListeners(change == PA_SUBSCRIPTION_EVENT_NEW);
}

void PulseConnection::notifyListeners(bool added) {
    // The listeners are called from a copy, without the mutex, so one of them may add or remove
    // listeners. A listener removed after the copy was made can still get this call. They run on
    // the loop's thread, where lock() must not be called, so they cannot make queries themselves.
    std::vector<std::function<void(bool)>> listeners;
    {
        std::lock_guard<std::mutex> hold(m_listenersMutex);
        for (auto& [id, listener] : m_listeners)
            listeners.push_back(listener);
    }
    for (auto& listener : listeners)
        listener(added);
}

int PulseConnection::addChangeListener(std::function<void()> listener) {
    return addChangeListener([listener = std::move(listener)](bool) { listener(); });
}

int PulseConnection::addChangeListener(std::function<void(bool added)> listener) {
    std::lock_guard<std::mutex> hold(m_listenersMutex);
    // Ids count up and are not taken from removed entries, so a late removal with an old id does
    // not hit a newer listener.
    const int id = m_nextListener++;
    m_listeners[id] = std::move(listener);
    return id;
}

void PulseConnection::removeChangeListener(int id) {
    std::lock_guard<std::mutex> hold(m_listenersMutex);
    m_listeners.erase(id);
}

pa_context* PulseConnection::readyContextLocked() {
    if (!m_loop)
        return nullptr;
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return m_context;
    // A context that is still connecting counts as good and is kept for the wait below; a failed
    // or terminated one cannot be reused.
    if (m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) == 0)
        dropContextLocked();
    if (!m_context) {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Ostrivane");
        if (!m_context)
            return nullptr;
        pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DebugLog("PulseAudio: cannot connect (%s)", pa_strerror(pa_context_errno(m_context)));
            dropContextLocked();
            return nullptr;
        }
    }
    // Connecting only starts the handshake, which the loop's thread carries on while this wait has
    // released the lock. A refused connection ends the wait at once instead of using up the
    // time-out.
    const auto deadline = Clock::now() + timeout();
    waitLocked(
        [&] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadline);
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state != PA_CONTEXT_READY) {
        DebugLog("PulseAudio: no server (%s)", state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED
                                                   ? pa_strerror(pa_context_errno(m_context))
                                                   : "time-out");
        // A context that timed out is dropped as well, so the next query begins a fresh attempt.
        dropContextLocked();
        return nullptr;
    }
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context* c, pa_subscription_event_type_t t, uint32_t i, void* self) {
            onSubscription(c, int(t), i, self);
        },
        this);
    // Only source events are asked for. Releasing the reference does not cancel the request, and
    // nothing waits for its result.
    pa_operation* subscribed = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr);
    if (subscribed)
        pa_operation_unref(subscribed);
    return m_context;
}

std::optional<std::vector<PulseSourceInfo>> PulseConnection::querySources(const std::string* name) {
    PulseLoopLock hold(*this);
    pa_context* context = readyContextLocked();
    if (!context)
        return std::nullopt;
    SourceQuery query;
    query.connection = this;
    // Both requests answer through the same callback with the same end marker; a lookup by name
    // just yields at most one entry.
    pa_operation* operation =
        name ? pa_context_get_source_info_by_name(context, name->c_str(), &onSourceInfo, &query)
             : pa_context_get_source_info_list(context, &onSourceInfo, &query);
    // An error after some entries discards the partial list, so a caller gets a complete list or
    // none.
    if (!finishOperation(*this, operation, query.done) || query.failed)
        return std::nullopt;
    std::sort(query.sources.begin(), query.sources.end(),
              [](const PulseSourceInfo& a, const PulseSourceInfo& b) { return a.index < b.index; });
    return query.sources;
}

std::optional<std::vector<PulseSourceInfo>> PulseConnection::listSources() {
    auto sources = querySources(nullptr);
    if (!sources)
        DebugLog("PulseAudio: the source list did not come");
    return sources;
}

std::optional<PulseSourceInfo> PulseConnection::findSource(const std::string& name) {
    // An unknown name makes the server answer with an error, so it gives the same nullopt as a
    // missing server.
    const auto sources = querySources(&name);
    if (!sources || sources->empty())
        return std::nullopt;
    return sources->front();
}

std::optional<PulseServerInfo> PulseConnection::serverInfo() {
    PulseLoopLock hold(*this);
    pa_context* context = readyContextLocked();
    if (!context)
        return std::nullopt;
    ServerQuery query;
    query.connection = this;
    if (!finishOperation(*this, pa_context_get_server_info(context, &onServerInfo, &query), query.done))
        return std::nullopt;
    return query.info;
}

std::optional<std::vector<PulseSinkInfo>> PulseConnection::listSinks() {
    PulseLoopLock hold(*this);
    pa_context* context = readyContextLocked();
    if (!context)
        return std::nullopt;
    SinkQuery query;
    query.connection = this;
    // The answer struct lives on this stack frame, which is why finishOperation must have ended or
    // cancelled the operation before any return.
    if (!finishOperation(*this, pa_context_get_sink_info_list(context, &onSinkInfo, &query), query.done) ||
        query.failed)
        return std::nullopt;
    std::sort(query.sinks.begin(), query.sinks.end(),
              [](const PulseSinkInfo& a, const PulseSinkInfo& b) { return a.index < b.index; });
    return query.sinks;
}
