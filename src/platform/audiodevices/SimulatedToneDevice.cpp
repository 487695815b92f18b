/*
 * Generates a sine tone on its own thread and hands it out at the pace of a simulated device
 * clock. start checks the options, sizes the sample planes and launches run, which fills the
 * planes, lays clicks over them if asked, waits for the buffer's deadline and calls onBuffer.
 * Positions and times are derived from one running frame count and one begin time, so rounding and
 * late wakes do not add up. stop joins the thread and so must not be called from a callback.
 */
#include "platform/audiodevices/SimulatedToneDevice.h"

#include "Control/SyncPattern.h"

#include <pthread.h>

#include <cmath>

SimulatedToneDevice::SimulatedToneDevice(Options options, AudioInputCallbacks callbacks)
    : m_options(std::move(options)), m_callbacks(std::move(callbacks)) {}

SimulatedToneDevice::~SimulatedToneDevice() {
    stop();
}

bool SimulatedToneDevice::start() {
    // The old thread has to be gone before the planes it writes are resized and m_thread is
    // assigned.
    stop();
    if (m_options.rate <= 0 || m_options.channels <= 0 || m_options.bufferFrames <= 0 ||
        m_options.speed <= 0) {
        std::lock_guard<std::mutex> hold(m_errorMutex);
        m_error = "the simulated device has no valid format";
        return false;
    }
    // Nothing resets m_unplugged, so an unplugged device cannot be started again.
    if (m_unplugged) {
        std::lock_guard<std::mutex> hold(m_errorMutex);
        m_error = "the simulated device is unplugged";
        return false;
    }
    // One plane per channel, one after the other: 480 frames of 2 channels make 960 floats, the
    // second channel starting at index 480.
    m_planes.assign(size_t(m_options.bufferFrames) * size_t(m_options.channels), 0.0f);
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void SimulatedToneDevice::stop() {
    // The join lasts until the thread's current wait ends, about 10 ms with the default options.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

std::string SimulatedToneDevice::error() const {
    std::lock_guard<std::mutex> hold(m_errorMutex);
    return m_error;
}

void SimulatedToneDevice::addClicks(int64_t beginNs, int64_t framesBefore) {
    const Options& o = m_options;
    // The device's real frame length: about 20833 ns at 48000 Hz and speed 1, about 21044 ns at
    // speed 0.99.
    const double nsPerFrame = 1.0e9 / (o.rate * o.speed);
    for (int i = 0; i < o.bufferFrames; ++i) {
        if (!SyncPattern::isClickSample(beginNs + int64_t(double(framesBefore + i) * nsPerFrame)))
            continue;
        // A square burst well above the tone, so it stands out after lossy coding.
        const float value = (i / 8) % 2 ? -1.0f : 1.0f;
        // Frames 0 to 7 of the buffer get 1, frames 8 to 15 get -1 and so on, alike in all
        // channels.
        for (int c = 0; c < o.channels; ++c)
            m_planes[size_t(c) * size_t(o.bufferFrames) + size_t(i)] = value;
    }
}

void SimulatedToneDevice::run() {
    pthread_setname_np(pthread_self(), "audio: tone");
    const Options& o = m_options;
    const auto begin = Clock::now();
    // The phase step uses the nominal rate without the speed, so the samples are the same at any
    // speed and only their delivery slows down.
    const double step = 2.0 * M_PI * o.frequency / o.rate;
    const int64_t beginNs = SyncPattern::steadyNs(begin);
    int64_t framesBefore = 0;
    while (m_running) {
        if (m_unplugged) {
            {
                // The text is stored before the callback and the mutex released again, so the
                // callback can read error().
                std::lock_guard<std::mutex> hold(m_errorMutex);
                m_error = "the simulated device was unplugged";
            }
            if (m_callbacks.onError)
                m_callbacks.onError("the simulated device was unplugged");
            return;
        }
        for (int c = 0; c < o.channels; ++c) {
            float* plane = m_planes.data() + size_t(c) * size_t(o.bufferFrames);
            // The absolute frame number keeps the phase continuous from one buffer to the next.
            for (int i = 0; i < o.bufferFrames; ++i)
                plane[i] = float(o.amplitude * std::sin(step * double(framesBefore + i)));
        }
        if (o.syncClicks)
            addClicks(beginNs, framesBefore);
        // The buffer is there once the device's clock has passed its last sample.
        const double dueSeconds = double(framesBefore + o.bufferFrames) / (o.rate * o.speed);
        // The second default buffer is due at 960 / 48000 = 0.02 s after begin, or at 0.04 s with
        // speed 0.5.
        const auto due =
            begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dueSeconds));
        if (o.waitUntil)
            o.waitUntil(due);
        else
            std::this_thread::sleep_until(due);
        // stop may have come during the wait; the finished buffer is then dropped.
        if (!m_running)
            return;
        AudioInputBuffer buffer;
        // Points into m_planes, which the next round overwrites, so a receiver that needs the
        // samples longer must copy them before it returns.
        buffer.data = m_planes.data();
        buffer.bytes = m_planes.size() * sizeof(float);
        buffer.bitsPerChannel = 32;
        buffer.isFloat = true;
        buffer.planar = true;
        buffer.rate = o.rate;
        buffer.channels = o.channels;
        buffer.frames = o.bufferFrames;
        buffer.timeValue = framesBefore;
        buffer.timeScale = o.rate;
        // The time of the first sample, not of the delivery: the second default buffer says 10 ms
        // after begin though it is handed on at 20 ms.
        buffer.capturedUs = (beginNs + int64_t(double(framesBefore) * 1.0e9 / (o.rate * o.speed))) / 1000;
        if (m_callbacks.onBuffer)
            m_callbacks.onBuffer(buffer);
        framesBefore += o.bufferFrames;
    }
}
