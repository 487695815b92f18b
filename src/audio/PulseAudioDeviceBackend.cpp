/*
 * Turns an open request into a record stream and hands its buffers on in the form the request's
 * callback takes. The handle looks up the source when it is built, start and stop drive the
 * stream, and the stream's callbacks lead back into the handle. A failed open shows in isValid and
 * error(); a failed start or a later stream error goes to the request's error callback.
 */
#include "audio/PulseAudioDeviceBackend.h"

#include "platform/audiodevices/PulseConnection.h"
#include "platform/audiodevices/PulseRecordStream.h"

namespace audiodevice {

namespace {

constexpr int kErrorNoSource = -1;
constexpr int kErrorStreamFailed = -2;

// An input index out of range gives an empty name, which the handle's constructor treats as no
// source.
std::string sourceNameOf(const DeviceNameInfo& device) {
    if (device.currentInput < 0 || size_t(device.currentInput) >= device.inputs.size())
        return {};
    return device.inputs[size_t(device.currentInput)].firstText;
}

class PulseDeviceHandle : public DeviceHandle {
public:
    explicit PulseDeviceHandle(const OpenRequest& request) : m_request(request) {
        const std::string source = sourceNameOf(request.device);
        if (source.empty() || !PulseConnection::instance().findSource(source)) {
            // m_stream stays null from here, so isValid is false and start and stop do nothing.
            m_code = kErrorNoSource;
            m_text = "no audio source " + source;
            return;
        }
        AudioInputCallbacks callbacks;
        // Both callbacks hold this, so the handle must outlive the stream's use of them; the
        // destructor stops the stream before any member goes.
        callbacks.onBuffer = [this](const AudioInputBuffer& buffer) { deliver(buffer); };
        callbacks.onError = [this](const std::string&) {
            if (m_request.error)
                m_request.error(kErrorStreamFailed);
        };
        m_stream = std::make_unique<PulseRecordStream>(PulseConnection::instance(), source,
                                                       request.bitsPerChannel, std::move(callbacks));
    }

    ~PulseDeviceHandle() override { stop(); }

    bool isValid() const override { return m_stream != nullptr; }
    void error(int& code, std::string& text) const override {
        code = m_code;
        text = m_text;
    }

    void start(bool) override {
        if (!m_stream || m_stream->start())
            return;
        // Code and text are stored before the callback runs, so it can already read them through
        // error().
        m_code = kErrorStreamFailed;
        m_text = m_stream->error();
        if (m_request.error)
            m_request.error(kErrorStreamFailed);
    }

    void stop() override {
        if (m_stream)
            m_stream->stop();
    }

private:
    void deliver(const AudioInputBuffer& buffer) {
        if (!m_request.audio)
            return;
        DeviceFrameTimeInfo time;
        time.timeValue = buffer.timeValue;
        time.timeScale = buffer.timeScale;
        time.hostTime = m_request.time ? m_request.time() : 0;
        // Planar float gives the float and non-interleaved flags; interleaved integers give the
        // signed-integer flag alone.
        uint32_t flags = buffer.isFloat ? kFormatFlagFloat : kFormatFlagSignedInteger;
        if (buffer.planar)
            flags |= kFormatFlagNonInterleaved;
        m_request.audio(m_request.userData, m_request.userData, buffer.data, uint32_t(buffer.bytes),
                        buffer.bitsPerChannel, buffer.rate, int(buffer.frames), buffer.channels, 0.0, time,
                        kFormatLinearPcm, flags);
    }

    const OpenRequest m_request;
    std::unique_ptr<PulseRecordStream> m_stream;
    int m_code = 0;
    std::string m_text;
};

} // namespace

std::unique_ptr<DeviceHandle> PulseAudioDeviceBackend::open(const OpenRequest& request) {
    return std::make_unique<PulseDeviceHandle>(request);
}

bool PulseAudioDeviceBackend::deviceParams(const DeviceNameInfo& device, int& bits, int& rate,
                                           int& channels) {
    const auto source = PulseConnection::instance().findSource(sourceNameOf(device));
    if (!source)
        return false;
    // Fixed, whatever the source's own sample format; when false is returned none of the three
    // outputs is written.
    bits = 16;
    rate = source->rate;
    channels = source->channels;
    return true;
}

} // namespace audiodevice
