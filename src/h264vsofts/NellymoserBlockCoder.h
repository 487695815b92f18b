#pragma once

#include "h264vsofts/AudioBlockCoder.h"
#include "h264vsofts/NellyMoserEncoder.h"

// The audio encoder commander's Nellymoser way: mono blocks of 256 samples (512 bytes), each coded
// with the first 128 samples of the next as look-ahead, so the last whole block held waits for more
// audio. A stream of more than one channel is not coded (logged at the start). Runs on the audio
// encoder's thread.
class NellymoserBlockCoder : public AudioBlockCoder {
public:
    static constexpr int kBlockBytes = NellyMoserEncoder::kBlockSamples * 2;

    void Start(int sampleRate, int channels, int bitrateKbps) override;
    int Encode(const uint8_t* pcm, int bytes, int64_t position, const Emit& emit) override;

private:
    bool m_mono = true;
    NellyMoserEncoder m_encoder;
    int16_t m_samples[NellyMoserEncoder::kInputSamples];
    uint8_t m_block[NellyMoserEncoder::kBlockBytes];
};
