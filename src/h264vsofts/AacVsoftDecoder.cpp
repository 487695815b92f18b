/*
 * Runs buffers of ADTS data through an AacDecoder and passes the PCM on. Initialize must succeed
 * first; DecodeFrame then hands each decoded frame, stamped with its own time, to the receiver
 * from inside the decoder's callback. After Destroy it answers 0 until Initialize succeeds again.
 */
#include "h264vsofts/AacVsoftDecoder.h"

#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "h264vsofts/AudioCallbackReceive.h"
#include "platform/codec/AacDecoder.h"

#include <string>

namespace {

// Shared by all instances, so several decoders failing at once also share the rate limit.
RateLimitedLog s_decodeError;
RateLimitedLog s_noRate;

} // namespace

AacVsoftDecoder::AacVsoftDecoder() = default;

AacVsoftDecoder::~AacVsoftDecoder() {
    DebugLog("AacVsoftDecoder::~AacVsoftDecoder()");
    Destroy();
}

bool AacVsoftDecoder::Initialize() {
    DebugLog("AacVsoftDecoder::Initialize enter");
    // The old decoder goes first, so a failed Open leaves none behind.
    m_decoder.reset();
    std::string error;
    m_decoder = AacDecoder::Open(error);
    if (!m_decoder) {
        DebugLog("AacVsoftDecoder::Initialize ERROR creating the decoder: %s", error);
        return false;
    }
    DebugLog("AacVsoftDecoder::Initialize leave");
    return true;
}

void AacVsoftDecoder::Destroy() {
    DebugLog("AacVsoftDecoder::Destroy()");
    m_decoder.reset();
}

int AacVsoftDecoder::DecodeFrame(const unsigned char* data, int length, double time,
                                 AudioCallbackReceive* receiver) {
    if (!m_decoder)
        return 0;
    if (!data || length <= 0)
        return 1;
    unsigned delivered = 0; // samples per channel before the current frame
    const int result = m_decoder->Decode(data, length, [&](const AacDecoder::Frame& frame) {
        if (frame.sampleCount <= 0 || frame.channels <= 0)
            return;
        if (frame.sampleRate <= 0) {
            s_noRate.log("AacVsoftDecoder::DecodeFrame frame without a sample rate dropped");
            return;
        }
        // Times are in milliseconds: after 1024 samples per channel at 48000 Hz, the next frame is
        // stamped time + 21.33.
        const double at = time + 1000.0 * delivered / frame.sampleRate;
        // sampleCount covers all channels: a stereo frame of 2048 samples is 4096 bytes and moves
        // delivered on by 1024.
        if (receiver)
            receiver->AddAudioPacket(at, frame.sampleCount * 2,
                                     reinterpret_cast<const uint8_t*>(frame.samples), frame.channels,
                                     SampleFormat::Int16Le, frame.sampleRate);
        delivered += unsigned(frame.sampleCount / frame.channels);
    });
    if (result < 0)
        s_decodeError.log("AacVsoftDecoder::DecodeFrame ERROR decode frame (decoder returned %d)", result);
    return 1;
}
