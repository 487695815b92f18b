/*
 * Cuts 16-bit PCM into SWF ADPCM packets of a size fixed by Start, which must run before Encode
 * because it also allocates the output buffer. The coder state passes from packet to packet until
 * the next Start.
 */
#include "h264vsofts/SwfAdpcmBlockCoder.h"

#include <cstring>

void SwfAdpcmBlockCoder::Start(int sampleRate, int channels, int) {
    m_channels = channels == 2 ? 2 : 1;
    const int m = sampleRate == 22050 ? 2 : (sampleRate == 44100 || sampleRate == 48000) ? 4 : 1;
    // 44,100 Hz stereo gives 2 x 1024 x 4 = 8,192 bytes, or 2,048 sample frames.
    m_blockBytes = m_channels * 1024 * m;
    m_state = {};
    // Twice the block is the least output size adpcm_swf_code accepts.
    m_out.assign(size_t(m_blockBytes) * 2, 0);
}

int SwfAdpcmBlockCoder::Encode(const uint8_t* pcm, int bytes, int64_t position, const Emit& send) {
    const int blocks = bytes / m_blockBytes;
    if (blocks < 2)
        return 0;
    const int frameBytes = 2 * m_channels;
    // The samples are copied out so that an odd buffer address never reaches the 16-bit reads.
    std::vector<int16_t> samples(size_t(m_blockBytes) / 2);
    for (int block = 0; block < blocks - 1; ++block) {
        const int offset = block * m_blockBytes;
        std::memcpy(samples.data(), pcm + offset, size_t(m_blockBytes));
        const int length = adpcm_swf_code(samples.data(), m_out.data(), m_blockBytes / frameBytes, &m_state,
                                          int(m_out.size()), m_channels);
        send(m_out.data(), length, position + offset / frameBytes);
    }
    return (blocks - 1) * m_blockBytes;
}
