/*
 * Records from one named PulseAudio source and hands the audio to the owner's callbacks as 16- or
 * 32-bit buffers, each stamped with its frame position. Starting looks the source up, connects a
 * stream and waits until it is ready, has failed or the time-out passes. From then on the
 * PulseAudio thread drives the work: read events become buffers, and a lost stream becomes one
 * error report. The stream and its counters are touched with the main loop held, while the error
 * text has its own mutex and can be read without the loop.
 */
#include "platform/audiodevices/PulseRecordStream.h"

#include "Control/DebugLog.h"
#include "platform/audiodevices/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {
constexpr int kMaxChannels = 8;
constexpr int kFragmentMs = 20;
} // namespace

// Any width other than 32 records as 16 bits, so a request for 24 gives 16-bit samples.
PulseRecordStream::PulseRecordStream(PulseConnection& connection, std::string sourceName, int bitsPerChannel,
                                     AudioInputCallbacks callbacks)
    : m_connection(connection), m_sourceName(std::move(sourceName)), m_bits(bitsPerChannel == 32 ? 32 : 16),
      m_callbacks(std::move(callbacks)) {}

PulseRecordStream::~PulseRecordStream() {
    stop();
}

std::string PulseRecordStream::error() const {
    std::lock_guard<std::mutex> hold(m_errorMutex);
    return m_error;
}

void PulseRecordStream::setError(const std::string& reason) {
    std::lock_guard<std::mutex> hold(m_errorMutex);
    m_error = reason;
}

bool PulseRecordStream::start() {
    stop();
    // The source's own format first: the record stream asks for the same rate and channel count, so the
    // server only converts the sample format.
    const std::optional<PulseSourceInfo> source = m_connection.findSource(m_sourceName);
    if (!source) {
        setError("no source " + m_sourceName);
        DebugLog("PulseAudio: no source %s", m_sourceName);
        return false;
    }
    PulseLoopLock hold(m_connection);
    pa_context* context = m_connection.readyContextLocked();
    if (!context) {
        setError("no server");
        return false;
    }
    pa_sample_spec spec{};
    spec.format = m_bits == 32 ? PA_SAMPLE_S32LE : PA_SAMPLE_S16LE;
    // Clamped so the sample spec stays valid whatever the source reports: 12 channels, for
    // instance, are recorded as 8.
    spec.rate = uint32_t(std::clamp(source->rate, 1, int(PA_RATE_MAX)));
    spec.channels = uint8_t(std::clamp(source->channels, 1, kMaxChannels));
    pa_channel_map map;
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    m_stream = pa_stream_new(context, "Ostrivane capture", &spec, &map);
    if (!m_stream) {
        setError(pa_strerror(pa_context_errno(context)));
        return false;
    }
    // Taken from the clamped spec, since this is what the delivered buffers really hold.
    m_rate = int(spec.rate);
    m_channels = int(spec.channels);
    m_framesBefore = 0;
    m_failed = false;
    // Set before connecting so that no state change is missed. The first onBuffer can therefore
    // come before start() returns.
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::onRead, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    // At 48000 Hz, stereo, 16 bits, 20 ms is 960 frames of 4 bytes, or 3840 bytes.
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * 1000, &spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    // A stream whose source goes away ends instead of being moved to another source.
    if (pa_stream_connect_record(m_stream, m_sourceName.c_str(), &attributes,
                                 pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        setError(pa_strerror(pa_context_errno(context)));
        closeLocked();
        return false;
    }
    const auto deadline = PulseConnection::Clock::now() + m_connection.timeout();
    m_connection.waitLocked([&] { return m_failed || pa_stream_get_state(m_stream) != PA_STREAM_CREATING; },
                            deadline);
    if (m_failed || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        // After a failure, onState has already stored the more exact reason, which must not be
        // overwritten.
        if (!m_failed)
            setError("the stream did not start within the time-out");
        DebugLog("PulseAudio: cannot record from %s (%s)", m_sourceName, error());
        closeLocked();
        return false;
    }
    return true;
}

void PulseRecordStream::stop() {
    // A callback may stop the recording: the PulseAudio thread already holds the loop there, so it
    // must not be locked again.
    if (m_connection.inLoopThread()) {
        closeLocked();
        return;
    }
    PulseLoopLock hold(m_connection);
    closeLocked();
}

void PulseRecordStream::closeLocked() {
    if (!m_stream)
        return;
    // Callbacks go first, so our own disconnect is not reported as a lost source and nothing
    // reaches this object afterwards.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

// Reports the first failure and ignores later ones until start() clears the flag. The error text
// is stored before waking start() and before onError, which may stop the stream, so nothing here
// touches it afterwards.
void PulseRecordStream::failLocked(const std::string& reason) {
    if (m_failed)
        return;
    m_failed = true;
    setError(reason);
    m_connection.wake();
    if (m_callbacks.onError)
        m_callbacks.onError(reason);
}

void PulseRecordStream::onState(pa_stream* stream, void* self) {
    auto* record = static_cast<PulseRecordStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        pa_context* context = pa_stream_get_context(stream);
        record->failLocked(state == PA_STREAM_FAILED && context ? pa_strerror(pa_context_errno(context))
                                                                : "the source went away");
        return;
    }
    record->m_connection.wake();
}

void PulseRecordStream::onRead(pa_stream*, size_t bytes, void* self) {
    static_cast<PulseRecordStream*>(self)->readLocked(bytes);
}

void PulseRecordStream::readLocked(size_t readable) {
    const int64_t frameBytes = int64_t(m_channels) * m_bits / 8;
    const void* data = nullptr;
    size_t bytes = 0;
    // Counted down from the announced size rather than asking pa_stream_readable_size again: every
    // pa_stream call makes a system call (libpulse's fork check), and this runs for each fragment.
    while (m_stream && readable > 0) {
        if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
            failLocked("reading the stream failed");
            return;
        }
        // Nothing is buffered, so there is no fragment to drop.
        if (bytes == 0)
            return;
        const int64_t frames = int64_t(bytes) / frameBytes;
        if (data && m_callbacks.onBuffer && !m_failed) {
            AudioInputBuffer buffer;
            // Points into libpulse's own memory, valid until the drop below; a receiver that keeps
            // the audio must copy it.
            buffer.data = data;
            buffer.bytes = size_t(frames * frameBytes);
            buffer.bitsPerChannel = m_bits;
            buffer.rate = m_rate;
            buffer.channels = m_channels;
            buffer.frames = frames;
            // Position in frames since start(): after one 960-frame fragment the next buffer
            // carries 960, which is 20 ms at a scale of 48000.
            buffer.timeValue = m_framesBefore;
            buffer.timeScale = m_rate;
            m_callbacks.onBuffer(buffer);
            if (!m_stream)
                return; // stopped from the callback
        }
        // A hole (no data) still advances the count, so the next buffer's time is right.
        m_framesBefore += frames;
        // Releases the peeked fragment, holes included; without this the next peek would return
        // the same one.
        pa_stream_drop(m_stream);
        // A fragment may be larger than what is left of the announced size; the minimum keeps the
        // unsigned count from wrapping below zero.
        readable -= std::min(readable, bytes);
    }
}
