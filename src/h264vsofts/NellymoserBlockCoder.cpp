/*
 * Cuts mono 16-bit PCM into overlapping Nellymoser packets; the return value is the number of
 * input bytes finished with.
 */
#include "h264vsofts/NellymoserBlockCoder.h"

#include "Control/DebugLog.h"

#include <cstring>

void NellymoserBlockCoder::Start(int sampleRate, int channels, int) {
    m_mono = channels == 1;
    if (!m_mono)
        DebugLog("NellymoserBlockCoder:: %d channels at %d Hz: Nellymoser codes mono only, nothing is sent",
                 channels, sampleRate);
}

int NellymoserBlockCoder::Encode(const uint8_t* pcm, int bytes, int64_t position, const Emit& send) {
    // Unsupported input counts as consumed in full, though nothing is sent.
    if (!m_mono)
        return bytes;
    const int blocks = bytes / kBlockBytes;
    if (blocks < 2)
        return 0;
    // Each pass reads 768 bytes, 256 of them from the next block, so 1,536 bytes give two packets
    // and return 1,024.
    for (int block = 0; block < blocks - 1; ++block) {
        const int offset = block * kBlockBytes;
        std::memcpy(m_samples, pcm + offset, sizeof m_samples);
        m_encoder.Encode(m_samples, m_block);
        send(m_block, int(sizeof m_block), position + offset / 2);
    }
    return (blocks - 1) * kBlockBytes;
}
