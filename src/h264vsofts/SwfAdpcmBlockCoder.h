#pragma once

#include "h264vsofts/AudioBlockCoder.h"
#include "h264vsofts/SwfAdpcmCoder.h"

#include <vector>

// The audio encoder commander's SWF ADPCM way: blocks of 512 x m sample frames (m = 2 at
// 22,050 Hz, 4 at 44,100 and 48,000 Hz, else 1), one packet each. The last whole block held waits
// until more audio arrives. Runs on the audio encoder's thread.
class SwfAdpcmBlockCoder : public AudioBlockCoder {
public:
    void Start(int sampleRate, int channels, int bitrateKbps) override;
    int Encode(const uint8_t* pcm, int bytes, int64_t position, const Emit& emit) override;

    int blockBytes() const { return m_blockBytes; }

private:
    int m_channels = 1;
    int m_blockBytes = 2048;
    adpcm_swf_state m_state;
    std::vector<uint8_t> m_out; // twice a block
};
