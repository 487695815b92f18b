#pragma once

#include <functional>
#include <memory>

class AudioFrame;

// The step that brings an audio frame to the encoder's PCM format (16-bit, its rate and channel
// count) before it is buffered. It consumes the frame it gets and answers the converted one, or
// null when the frame cannot be converted.
class AudioEncoderInputConversion {
public:
    virtual ~AudioEncoderInputConversion() = default;
    virtual AudioFrame* Convert(AudioFrame* frame) = 0;
};

// Makes the conversion of a broadcast for the encoder's rate and channel count.
using AudioEncoderConversionFactory =
    std::function<std::unique_ptr<AudioEncoderInputConversion>(int sampleRate, int channels)>;

// The program's audio frame convertor: any sample format, rate and channel count it takes is brought
// to 16-bit at the encoder's rate and channel count (several channels folded to one by averaging).
AudioEncoderConversionFactory AudioFrameConvertorConversion();
