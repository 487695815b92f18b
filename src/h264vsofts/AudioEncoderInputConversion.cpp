#include "h264vsofts/AudioEncoderInputConversion.h"

#include "Control/AudioFrame.h"
#include "Control/RateLimitedLog.h"

namespace {

class MatchingFormatOnly : public AudioEncoderInputConversion {
public:
    MatchingFormatOnly(int sampleRate, int channels) : m_sampleRate(sampleRate), m_channels(channels) {}

    AudioFrame* Convert(AudioFrame* frame) override {
        if (frame->sampleRate == m_sampleRate && frame->channels == m_channels &&
            frame->sampleFormat == SampleFormat::Int16Le)
            return frame;
        m_refused.log(
            "MP3EncoderCommander: audio of %d Hz, %d channels, format %d cannot be converted to %d Hz, "
            "%d channels, 16 bit",
            frame->sampleRate, frame->channels, int(frame->sampleFormat), m_sampleRate, m_channels);
        delete frame;
        return nullptr;
    }

private:
    const int m_sampleRate;
    const int m_channels;
    RateLimitedLog m_refused;
};

} // namespace

AudioEncoderConversionFactory MatchingFormatOnlyConversion() {
    return [](int sampleRate, int channels) {
        return std::make_unique<MatchingFormatOnly>(sampleRate, channels);
    };
}
