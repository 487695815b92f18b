#pragma once

#include <functional>
#include <memory>

class AudioFrame;
class PacketMemoryAllocator;

// The step that brings an audio frame to the encoder's PCM format (16-bit, its rate and channel
// count) before it is buffered. It consumes the frame it gets and answers the converted one, or
// null when the frame cannot be converted.
class AudioEncoderInputConversion {
public:
    virtual ~AudioEncoderInputConversion() = default;
    virtual AudioFrame* Convert(AudioFrame* frame) = 0;
};

// Makes the conversion of a broadcast for the encoder's rate and channel count; the converted frames'
// buffers come from `memory` (null: each frame's own heap).
using AudioEncoderConversionFactory = std::function<std::unique_ptr<AudioEncoderInputConversion>(
    int sampleRate, int channels, PacketMemoryAllocator* memory)>;

// The program's audio frame convertor: any sample format, rate and channel count it takes is brought
// to 16-bit at the encoder's rate and channel count. Several channels are folded to one by averaging,
// not by a limited sum: a mono profile then carries the level of each channel of the stereo
// profiles, and a centred sound above half of full scale does not clip.
AudioEncoderConversionFactory AudioFrameConvertorConversion();
