/*
 * Cuts PCM audio into blocks of the size the IPP encoder asks for and hands each coded result to a
 * callback. Start must run before Encode, since it opens the encoder and sets the block size that
 * Encode divides by.
 */
#include "h264vsofts/IppAudioBlockCoder.h"

#include "Control/DebugLog.h"
#include "platform/codec/AudioIppLibrary.h"

#include <algorithm>

IppAudioBlockCoder::IppAudioBlockCoder(Kind kind) : m_kind(kind) {}

IppAudioBlockCoder::~IppAudioBlockCoder() = default;

bool IppAudioBlockCoder::create(int sampleRate, int channels, int bitrateKbps) {
    if (m_kind == Kind::Mp3)
        m_encoder = std::make_unique<mp3ippEncoder>();
    else
        m_encoder = std::make_unique<aacippEncoder>();
    // The library takes 16-bit samples and bits per second, so 128 kbit/s goes in as 128000.
    const int result = m_encoder->Create(channels, 16, sampleRate, bitrateKbps * 1000);
    if (result != 0) {
        if (m_kind == Kind::Mp3)
            DebugLog("MP3EncoderCommander: Error Creating ipp mp3 encoder %d", result);
        else
            DebugLog("MP3EncoderCommander: Error(%d) creating AAC ipp encoder", result);
    }
    return result == 0;
}

void IppAudioBlockCoder::Start(int sampleRate, int channels, int bitrateKbps) {
    // Compared before the fields below take the new values; afterwards the formats would always
    // match.
    const bool sameFormat =
        sampleRate == m_sampleRate && channels == m_channels && bitrateKbps == m_bitrateKbps;
    if (m_kind == Kind::Mp3 && m_open && sameFormat)
        m_open = m_encoder->Refresh() == 0;
    else
        m_open = create(sampleRate, channels, bitrateKbps);
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_bitrateKbps = bitrateKbps;
    // Without an encoder the audio still leaves the buffer, a block of the library's size at a time.
    m_blockBytes = std::max(1, channels) * 2 * (m_kind == Kind::Mp3 ? 1152 : 1024);
    int unused = 0, inputBytes = 0;
    // The library's own block size wins when it reports one. Otherwise the default stays, 4608
    // bytes for stereo MP3.
    if (m_open && m_encoder->GetParams(unused, unused, unused, unused, inputBytes, unused) == 0 && inputBytes > 0)
        m_blockBytes = inputBytes;
    m_out.assign(size_t(m_blockBytes), 0);
}

// Returns the bytes consumed, whole blocks only: of 10000 bytes with 4608-byte blocks it takes
// 9216, and the other 784 stay with the caller.
int IppAudioBlockCoder::Encode(const uint8_t* pcm, int bytes, int64_t position, const Emit& send) {
    const int blocks = bytes / m_blockBytes;
    if (!m_open)
        return blocks * m_blockBytes;
    const int frameBytes = 2 * std::max(1, m_channels);
    for (int block = 0; block < blocks; ++block) {
        const int offset = block * m_blockBytes;
        int length = int(m_out.size());
        int frames = 0;
        int result = m_encoder->Encode(pcm + offset, m_blockBytes, m_out.data(), length, frames);
        while (result == IPPAUDIO_BUFFER_TOO_SMALL) {
            m_out.resize(m_out.size() + size_t(m_blockBytes));
            length = int(m_out.size());
            // The coded bytes wait in the encoder; a call without input hands them out.
            result = m_encoder->Encode(nullptr, 0, m_out.data(), length, frames);
        }
        // The position counts sample frames: in 16-bit stereo, offset 4608 adds 1152. A block that
        // fails or yields nothing sends nothing but still counts as consumed.
        if (result == 0 && length > 0)
            send(m_out.data(), length, position + offset / frameBytes);
    }
    return blocks * m_blockBytes;
}
