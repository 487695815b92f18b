/*
 * Forwards the AAC encoding calls to one AacVsoftEncoder held by shared pointer. Each call passes
 * through encoder(), so the check for a missing encoder sits in one place, and results come back
 * unchanged. The default constructor obtains its encoder from the factory; the other one shares an
 * encoder the caller already has.
 */
#include "h264vsofts/QTAacVsoftEncoder.h"

#include "h264vsofts/AacVsoftEncoder.h"

#include <cassert>

QTAacVsoftEncoder::QTAacVsoftEncoder() : m_encoder(AacVsoftEncoder::CreateAacVsoftEncoder()) {}

QTAacVsoftEncoder::QTAacVsoftEncoder(std::shared_ptr<AacVsoftEncoder> encoder)
    : m_encoder(std::move(encoder)) {}

QTAacVsoftEncoder::~QTAacVsoftEncoder() = default;

// Const here covers only the handle: the reference returned is mutable, and it stays valid only
// while some owner keeps the encoder alive.
AacVsoftEncoder& QTAacVsoftEncoder::encoder() const {
    assert(m_encoder && "QTAacVsoftEncoder used without an encoder");
    return *m_encoder;
}

void QTAacVsoftEncoder::SetAudioSettings(int channels, int bitsPerSample, int sampleRate, int bitrateKbps) {
    encoder().SetAudioSettings(channels, bitsPerSample, sampleRate, bitrateKbps);
}

void QTAacVsoftEncoder::GetAudioSettings(int& channels, int& bitsPerSample, int& sampleRate, int& bitrateKbps,
                                         int& unused1, int& unused2) const {
    encoder().GetAudioSettings(channels, bitsPerSample, sampleRate, bitrateKbps, unused1, unused2);
}

bool QTAacVsoftEncoder::Initialize() {
    return encoder().Initialize();
}

bool QTAacVsoftEncoder::EncodeFrame(const uint8_t* block, int length, uint8_t* out, int& outLength,
                                    int64_t& position) {
    return encoder().EncodeFrame(block, length, out, outLength, position);
}

bool QTAacVsoftEncoder::EncodeFrame(const AudioFrame* frame, CommandTarget* commander) {
    return encoder().EncodeFrame(frame, commander);
}

bool QTAacVsoftEncoder::Flush() {
    return encoder().Flush();
}

// The handle is kept, so the encoder object itself outlives this call.
void QTAacVsoftEncoder::Destroy() {
    encoder().Destroy();
}
