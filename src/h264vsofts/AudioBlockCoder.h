#pragma once

#include <cstdint>
#include <functional>

class AudioFrame;

// A block coder of the audio encoder commander for the codecs other than AAC (MP3, SWF ADPCM,
// Nellymoser): it takes the PCM held in the commander's buffer, encodes the whole blocks it wants to
// encode now and answers the bytes it consumed. Each encoded frame goes to `send` with its data,
// length, format tag and the sample position it starts at; the commander stamps and sends it.
class AudioBlockCoder {
public:
    using Emit = std::function<void(const uint8_t* data, int length, int64_t position)>;

    virtual ~AudioBlockCoder() = default;
    // At each broadcast start, with the encoder's format.
    virtual void Start(int sampleRate, int channels, int bitrateKbps) = 0;
    virtual int Encode(const uint8_t* pcm, int bytes, int64_t position, const Emit& emit) = 0;
};
