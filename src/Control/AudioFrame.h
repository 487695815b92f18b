#pragma once

#include "Control/AudioPayloadFormat.h"
#include "Control/AudioSourceKind.h"
#include "Control/Packet.h"
#include "Control/SampleFormat.h"

#include <cstdint>

// Sound (PCM or encoded) travelling along the pins.
class AudioFrame : public Packet {
public:
    using Format = AudioPayloadFormat;
    using Source = AudioSourceKind;
    static constexpr int32_t kMixerSourceId = 65536;

    AudioFrame();

    // A new frame with the same header and a buffer of `size` bytes (content not copied) from
    // `shared`, or from a private heap source when `shared` is null (no buffer at all for 0).
    // The caller owns the copy; its length is 0 when no memory came back.
    AudioFrame* Copy(int size, PacketMemoryAllocator* shared) const;

    int64_t reserved1 = 0;
    int64_t reserved2 = 0;
    int64_t sampleCount = 0;    // per channel; 1 for an encoded frame
    int64_t samplePosition = 0; // first sample's index since the stream started, per channel
    int32_t channels = 0;
    int32_t sampleRate = 0;
    SampleFormat sampleFormat = SampleFormat::Invalid;
    double gain = 1.0;
    int32_t sourceId = 0; // a device index, kMixerSourceId for the mixer's output
    Format format = Format::None;
    Source sourceType = Source::Unknown;
    bool mute = false; // the samples are to be replaced by silence
};
