#pragma once

#include "Control/SampleFormat.h"

#include <cstdint>

// Where AacVsoftDecoder hands its PCM: called synchronously on the decoding thread; the bytes stay
// the decoder's and are valid only during the call.
class AudioCallbackReceive {
public:
    virtual ~AudioCallbackReceive() = default;
    // time in ms of the first sample; size in bytes of interleaved samples.
    virtual void AddAudioPacket(double time, int size, const uint8_t* data, int channels, SampleFormat format,
                                int sampleRate) = 0;
};
