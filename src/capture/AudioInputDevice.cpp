/*
 * Ties a platform input stream to the callbacks of an open request. open() hands the maker two
 * lambdas that lead to deliver() and failed(), while start() and stop() go through to the stream.
 * The last error is kept under a mutex, since the stream's thread may write it while another reads
 * it.
 */
#include "capture/AudioInputDevice.h"

#include "platform/audiodevices/AudioInputStream.h"

AudioInputDevice::AudioInputDevice(const DeviceOpenRequest& request, int sessionId)
    : m_request(request), m_sessionId(sessionId) {}

AudioInputDevice::~AudioInputDevice() {
    // The callbacks capture `this`, and m_stream is destroyed after the error mutex and text
    // declared below it, so the stream must be quiet before any member goes.
    stop();
}

void AudioInputDevice::open(const StreamMaker& maker) {
    AudioInputCallbacks callbacks;
    callbacks.onBuffer = [this](const AudioInputBuffer& buffer) { deliver(buffer); };
    callbacks.onError = [this](const std::string& reason) { failed(kErrorStreamFailed, reason); };
    m_stream = maker(std::move(callbacks));
    // Stored only: unlike failed(), this does not call the request's error callback.
    if (!m_stream)
        fail(kErrorNoSource, "the input did not open");
}

void AudioInputDevice::fail(int code, std::string text) {
    std::lock_guard<std::mutex> hold(m_errorMutex);
    m_code = code;
    m_text = std::move(text);
}

void AudioInputDevice::error(int& code, std::string& text) const {
    std::lock_guard<std::mutex> hold(m_errorMutex);
    code = m_code;
    text = m_text;
}

void AudioInputDevice::start() {
    if (!m_stream || m_stream->start())
        return;
    failed(kErrorStreamFailed, m_stream->error());
}

void AudioInputDevice::stop() {
    if (m_stream)
        m_stream->stop();
}

void AudioInputDevice::failed(int code, const std::string& text) {
    // Stored first, and with the lock released again, so the callback can already read this code
    // and text through error().
    fail(code, text);
    if (m_request.error)
        m_request.error(code);
}

void AudioInputDevice::deliver(const AudioInputBuffer& buffer) {
    if (!m_request.audio)
        return;
    DeviceFrameTimeInfo time;
    time.timeValue = buffer.timeValue;
    time.timeScale = buffer.timeScale;
    time.capturedUs = buffer.capturedUs;
    time.systemTime = m_request.systemTime ? m_request.systemTime() : 0;
    unsigned long flags = buffer.isFloat ? kAudioFormatFlagFloat : kAudioFormatFlagSignedInteger;
    if (buffer.planar)
        flags |= kAudioFormatFlagNonInterleaved;
    m_request.audio(m_request.userData, m_request.userData, buffer.data, int(buffer.bytes),
                    buffer.bitsPerChannel, buffer.rate, int(buffer.frames), buffer.channels, 0.5, time,
                    kAudioFormatLinearPcm, flags);
}
