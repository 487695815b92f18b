/*
 * Adapts AudioFrameConvertor, which passes frames as unique_ptr, to the raw-pointer Convert
 * interface, and supplies a factory that makes a new adapter on each call.
 */
#include "h264vsofts/AudioEncoderInputConversion.h"

#include "Control/AudioFrame.h"
#include "audio/AudioFrameConvertor.h"

namespace {

// Converts through the program's convertor, without metering.
class ThroughFrameConvertor : public AudioEncoderInputConversion {
public:
    ThroughFrameConvertor(int sampleRate, int channels, PacketMemoryAllocator* memory)
        : m_convertor(SampleFormat::Int16Le, sampleRate, channels, MonoMode::Average, memory, false, 0.0, 0.0,
                      0.0) {}

    AudioFrame* Convert(AudioFrame* frame) override {
        // The unique_ptr takes over the caller's frame; release() gives the result to the caller,
        // and an empty result comes out as null.
        return m_convertor.Convert(std::unique_ptr<AudioFrame>(frame)).release();
    }

private:
    AudioFrameConvertor m_convertor;
};

} // namespace

AudioEncoderConversionFactory AudioFrameConvertorConversion() {
    return [](int sampleRate, int channels, PacketMemoryAllocator* memory) {
        return std::make_unique<ThroughFrameConvertor>(sampleRate, channels, memory);
    };
}
