#include "platform/audiodevices/PulseOutputQueue.h"

#include "Control/DebugLog.h"
#include "platform/audiodevices/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace {
constexpr int kBufferMs = 40;
constexpr int kQueuedBuffers = 4;
// The timer fires when the oldest written buffer should have played, but at least this often while
// buffers wait (so a stall is seen) and never sooner than the minimum.
constexpr pa_usec_t kMaxTimerUsec = 40000;
constexpr pa_usec_t kMinTimerUsec = 2000;
// Timing is asked of the server this often while buffers wait (the clock interpolates between). The library's
// automatic updates ask after every write, which doubled the wake-ups of the PulseAudio thread for no better
// clock.
constexpr pa_usec_t kTimingUpdateUsec = 100000;
// A timing answer takes a few milliseconds, tens on a loaded machine; a server that has not answered
// for longer leaves the clock standing.
constexpr pa_usec_t kAnswerGraceUsec = 50000;
constexpr int kMaxChannels = 8;
// After this many timer ticks without progress while data waits, the stream is started by hand: a
// tail shorter than the pre-buffer would otherwise never play.
constexpr int kStalledTicks = 3;
// Silence written in front of the first buffer: the sink may cut the first milliseconds of a new
// stream while it takes the stream in. The played time counts it, so the clock stays true.
constexpr pa_usec_t kPrerollUsec = 20000;

pa_sample_spec specOf(const AudioOutputFormat& format) {
    pa_sample_spec spec{};
    spec.format = format.bitsPerSample == 32 ? PA_SAMPLE_S32LE : PA_SAMPLE_S16LE;
    spec.rate = uint32_t(format.rate);
    spec.channels = uint8_t(format.channels);
    return spec;
}
} // namespace

struct PulseOutputCallbacks {
    static void onState(pa_stream* stream, void* self) {
        auto* queue = static_cast<PulseOutputQueue*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            queue->failLocked();
        queue->m_connection.wake();
    }
    static void onTimer(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
        auto* queue = static_cast<PulseOutputQueue*>(self);
        // Still counted as armed while the finished buffers are handed back: a refill written
        // meanwhile leaves the timer to the line below, which sets it once.
        queue->finishPlayedLocked();
        // A failed stream's context may be gone: the timer belongs to the main loop, and stops.
        if (event == queue->m_timer)
            queue->armTimerLocked();
    }
    static timeval after(pa_usec_t usec) {
        timeval tv;
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, usec);
        return tv;
    }
    static void onTiming(pa_stream*, int success, void* self) {
        if (success)
            static_cast<PulseOutputQueue*>(self)->timingAnsweredLocked();
    }
    static void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
        uint64_t count = 0;
        while (::read(fd, &count, sizeof count) > 0) {
        }
        static_cast<PulseOutputQueue*>(self)->writeEnqueuedLocked();
    }
};

PulseOutputQueue::PulseOutputQueue() : PulseOutputQueue(PulseConnection::instance()) {}

PulseOutputQueue::PulseOutputQueue(PulseConnection& connection) : m_connection(connection) {
    m_written.reserve(16);
    m_writing.reserve(16);
    m_done.reserve(16);
    m_enqueued.reserve(16);
}

PulseOutputQueue::~PulseOutputQueue() {
    dispose();
}

int PulseOutputQueue::open(const AudioOutputFormat& format, Finished finished) {
    dispose();
    if (format.rate <= 0 || format.rate > int(PA_RATE_MAX) || format.channels < 1 ||
        format.channels > kMaxChannels || (format.bitsPerSample != 16 && format.bitsPerSample != 32))
        return -PA_ERR_INVALID;
    PulseLoopLock hold(m_connection);
    pa_context* context = m_connection.readyContextLocked();
    if (!context)
        return -PA_ERR_CONNECTIONREFUSED;
    m_format = format;
    m_finished = std::move(finished);
    const pa_sample_spec spec = specOf(format);
    pa_channel_map map;
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    m_stream = pa_stream_new(context, "Ostrivane playback", &spec, &map);
    if (!m_stream)
        return -pa_context_errno(context);
    m_failed = false;
    m_writtenBytes = 0;
    m_lastPlayedBytes = -1;
    m_stalledTicks = 0;
    m_timerArmed = false;
    m_lastTimingRequest = 0;
    m_timingStale = false;
    m_lastAnswer = 0;
    m_unansweredSince = 0;
    pa_stream_set_state_callback(m_stream, &PulseOutputCallbacks::onState, this);
    const int frameBytes = format.bytesPerFrame();
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kQueuedBuffers * kBufferMs) * 1000, &spec));
    attributes.prebuf = uint32_t(std::max<size_t>(pa_usec_to_bytes(10000, &spec), size_t(frameBytes)));
    // The server asks for data each time this much has played; every request wakes the PulseAudio
    // thread, and we write each buffer as it comes anyway, so it asks once every two buffers. The
    // latency stays the four buffers of tlength.
    attributes.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(2 * kBufferMs) * 1000, &spec));
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        const int code = pa_context_errno(context);
        closeLocked();
        return -code;
    }
    const auto deadline = PulseConnection::Clock::now() + m_connection.timeout();
    m_connection.waitLocked([&] { return m_failed || pa_stream_get_state(m_stream) != PA_STREAM_CREATING; },
                            deadline);
    if (m_failed || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        DebugLog("PulseAudio: cannot play on the default sink (%s)", pa_strerror(pa_context_errno(context)));
        closeLocked();
        return -PA_ERR_CONNECTIONTERMINATED;
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_connection.mainLoop());
    if (m_wakeFd >= 0)
        m_wakeEvent = api->io_new(api, m_wakeFd, PA_IO_EVENT_INPUT, &PulseOutputCallbacks::onWake, this);
    // Disarmed until the first buffer is written.
    m_timer = api->time_new(api, nullptr, &PulseOutputCallbacks::onTimer, this);
    if (!m_wakeEvent || !m_timer) {
        closeLocked();
        return -PA_ERR_INTERNAL;
    }
    m_open = true;
    return 0;
}

int PulseOutputQueue::start() {
    // The stream plays as soon as its pre-buffer fills.
    return m_open ? 0 : -PA_ERR_BADSTATE;
}

int PulseOutputQueue::enqueue(AudioOutputBuffer* buffer) {
    if (!buffer)
        return -PA_ERR_INVALID;
    // The wake-up is written under the lock, so that closing cannot take the descriptor away
    // between the check and the write.
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_open)
        return -PA_ERR_BADSTATE;
    if (m_failed)
        return -PA_ERR_CONNECTIONTERMINATED;
    m_enqueued.push_back(buffer);
    if (m_connection.inLoopThread()) {
        // A finished-buffer callback refilling: write it now rather than by another pass of the loop.
        m_writeNow = true;
        return 0;
    }
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0) {
        m_enqueued.pop_back();
        return -PA_ERR_IO;
    }
    return 0;
}

void PulseOutputQueue::writeEnqueuedLocked() {
    m_writing.clear();
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_writing.swap(m_enqueued);
    }
    // Writing into a stream that ran dry: the last timing answer is from before the dropout, and
    // running it on would count the dropout as played. The next answer says where the server is.
    const bool afterDropout = m_written.empty() && m_writtenBytes > 0 && !m_writing.empty() &&
                              heardBytesLocked(false) > m_writtenBytes + int64_t(m_format.bytesPerFrame()) *
                                                                             m_format.rate * kBufferMs / 1000;
    if (afterDropout) {
        m_timingStale = true;
        requestTimingLocked();
    }
    if (m_writtenBytes == 0 && !m_writing.empty() && !m_failed && m_stream) {
        const pa_sample_spec spec = specOf(m_format);
        m_preroll.assign(pa_usec_to_bytes(kPrerollUsec, &spec), 0);
        if (pa_stream_write(m_stream, m_preroll.data(), m_preroll.size(), nullptr, 0, PA_SEEK_RELATIVE) == 0)
            m_writtenBytes += int64_t(m_preroll.size());
    }
    for (AudioOutputBuffer* buffer : m_writing) {
        if (m_failed || !m_stream ||
            pa_stream_write(m_stream, buffer->data.data(), size_t(buffer->length), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0) {
            // The failure path hands back what was written; this one was not.
            m_written.push_back({buffer, -1});
            failLocked();
            continue;
        }
        m_writtenBytes += buffer->length;
        m_written.push_back({buffer, m_writtenBytes});
    }
    m_writing.clear();
    if (m_lastTimingRequest == 0)
        requestTimingLocked(); // the clock runs from the first answer
    if (!m_timerArmed)
        armTimerLocked();
}

void PulseOutputQueue::requestTimingLocked() {
    if (m_failed || !m_stream)
        return;
    m_lastTimingRequest = pa_rtclock_now();
    if (m_unansweredSince == 0)
        m_unansweredSince = m_lastTimingRequest;
    if (pa_operation* update = pa_stream_update_timing_info(m_stream, &PulseOutputCallbacks::onTiming, this))
        pa_operation_unref(update);
}

void PulseOutputQueue::timingAnsweredLocked() {
    m_timingStale = false;
    m_lastAnswer = pa_rtclock_now();
    m_unansweredSince = 0;
}

int64_t PulseOutputQueue::heardBytesLocked(bool capped) {
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    if (!timing || timing->read_index_corrupt)
        return -1;
    const pa_sample_spec spec = specOf(m_format);
    pa_usec_t since = 0;
    if (timing->playing && !m_timingStale) {
        since = pa_timeval_age(&timing->timestamp) + timing->transport_usec;
        // A server that does not answer may stand still: no run-on past its silence.
        const uint64_t now = pa_rtclock_now();
        if (m_unansweredSince != 0 && now > m_unansweredSince + kAnswerGraceUsec) {
            const pa_usec_t overdue = now - (m_unansweredSince + kAnswerGraceUsec);
            since = since > overdue ? since - overdue : 0;
        }
    }
    const int64_t heard = timing->read_index + int64_t(pa_usec_to_bytes(since, &spec)) -
                          int64_t(pa_usec_to_bytes(timing->sink_usec, &spec));
    return capped ? std::clamp<int64_t>(heard, 0, m_writtenBytes) : heard;
}

void PulseOutputQueue::armTimerLocked() {
    pa_mainloop_api* api =
        m_connection.mainLoop() ? pa_threaded_mainloop_get_api(m_connection.mainLoop()) : nullptr;
    if (!m_timer || !api)
        return;
    if (m_failed || !m_stream || m_written.empty()) {
        api->time_restart(m_timer, nullptr); // idle until the next write
        m_timerArmed = false;
        return;
    }
    pa_usec_t wait = kMaxTimerUsec;
    if (const int64_t heard = heardBytesLocked(); heard >= 0 && !m_timingStale) {
        const pa_sample_spec spec = specOf(m_format);
        const int64_t remaining = m_written.front().endByte - heard;
        // Half a millisecond late, so the buffer has surely played when the timer looks.
        wait = remaining > 0 ? std::clamp<pa_usec_t>(pa_bytes_to_usec(uint64_t(remaining), &spec) + 500,
                                                     kMinTimerUsec, kMaxTimerUsec)
                             : kMinTimerUsec;
    }
    const timeval next = PulseOutputCallbacks::after(wait);
    api->time_restart(m_timer, &next);
    m_timerArmed = true;
}

void PulseOutputQueue::finishPlayedLocked() {
    if (m_failed || !m_stream || m_written.empty())
        return;
    int64_t playedBytes = heardBytesLocked();
    if (playedBytes < 0)
        return;
    m_stalledTicks = playedBytes == m_lastPlayedBytes ? m_stalledTicks + 1 : 0;
    m_lastPlayedBytes = playedBytes;
    if (m_stalledTicks > 0 || pa_rtclock_now() - m_lastTimingRequest >= kTimingUpdateUsec)
        requestTimingLocked();
    if (m_stalledTicks >= kStalledTicks) {
        // The time stands still. Either the sink has read everything (an underrun: the time stops a
        // sink latency short of the end, and the rest has been heard), or a tail shorter than the
        // pre-buffer waits for a start.
        const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
        if (timing && timing->read_index >= timing->write_index) {
            playedBytes = m_writtenBytes;
        } else if (pa_operation* trigger = pa_stream_trigger(m_stream, nullptr, nullptr)) {
            pa_operation_unref(trigger);
        }
    }
    m_done.clear();
    size_t finished = 0;
    while (finished < m_written.size() && m_written[finished].endByte <= playedBytes)
        m_done.push_back(m_written[finished++].buffer);
    m_written.erase(m_written.begin(), m_written.begin() + long(finished));
    for (AudioOutputBuffer* buffer : m_done)
        m_finished(buffer, true);
    if (m_writeNow) {
        m_writeNow = false;
        writeEnqueuedLocked();
    }
}

void PulseOutputQueue::failLocked() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_open && !m_stream)
            return;
        m_failed = true;
        for (AudioOutputBuffer* buffer : m_enqueued)
            m_written.push_back({buffer, -1});
        m_enqueued.clear();
    }
    if (!m_open)
        return; // still opening: nothing was handed out yet
    m_done.clear();
    for (const Written& written : m_written)
        m_done.push_back(written.buffer);
    m_written.clear();
    for (AudioOutputBuffer* buffer : m_done)
        m_finished(buffer, false);
    m_done.clear();
}

void PulseOutputQueue::closeLocked() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = false;
        m_enqueued.clear();
    }
    pa_mainloop_api* api =
        m_connection.mainLoop() ? pa_threaded_mainloop_get_api(m_connection.mainLoop()) : nullptr;
    if (m_timer && api)
        api->time_free(m_timer);
    m_timer = nullptr;
    if (m_wakeEvent && api)
        api->io_free(m_wakeEvent);
    m_wakeEvent = nullptr;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    m_written.clear();
}

int PulseOutputQueue::dispose() {
    if (!m_open && !m_stream)
        return 0;
    if (m_connection.inLoopThread()) {
        closeLocked();
        return 0;
    }
    PulseLoopLock hold(m_connection);
    closeLocked();
    return 0;
}
