/*
 * Runs the MP3 and AAC encoders through one class: each subclass only picks a table of library
 * functions, and every operation calls the matching entry with the handle made at construction.
 */
#include "h264vsofts/ippAudioEncoder.h"

namespace {

// Entries are matched by position, so both tables must follow the member order of Calls.
const ippAudioEncoder::Calls kMp3Calls{mp3ippCreateEncoder,    mp3ippInitEncoder,    mp3ippEncodeSample,
                                       mp3ippGetEncoderParams, mp3ippRefreshEncoder, mp3ippReleaseEncoder};
const ippAudioEncoder::Calls kAacCalls{aacippCreateEncoder,    aacippInitEncoder,    aacippEncodeSample,
                                       aacippGetEncoderParams, aacippRefreshEncoder, aacippReleaseEncoder};

} // namespace

// Creating through the parameter keeps this independent of the order in which the members are
// initialised.
ippAudioEncoder::ippAudioEncoder(const Calls& calls) : m_calls(calls), m_handle(calls.create()) {}

ippAudioEncoder::~ippAudioEncoder() {
    // Release must come before the handle is freed, since it still uses it. After an explicit
    // Release this is a second call on the same handle, because Release does not clear it.
    Release();
    ippAudioFreeHandle(m_handle);
}

int ippAudioEncoder::Create(int channels, int bitsPerSample, int sampleRate, int bitrate) {
    return m_calls.init(m_handle, channels, bitsPerSample, sampleRate, bitrate);
}

int ippAudioEncoder::Encode(const unsigned char* input, int length, unsigned char* output, int& outputLength,
                            int& extra) {
    return m_calls.encode(m_handle, input, length, output, &outputLength, &extra);
}

int ippAudioEncoder::GetParams(int& p1, int& p2, int& p3, int& p4, int& p5, int& p6) {
    return m_calls.params(m_handle, &p1, &p2, &p3, &p4, &p5, &p6);
}

int ippAudioEncoder::Refresh() {
    return m_calls.refresh(m_handle);
}

int ippAudioEncoder::Release() {
    return m_calls.release(m_handle);
}

mp3ippEncoder::mp3ippEncoder() : ippAudioEncoder(kMp3Calls) {}

aacippEncoder::aacippEncoder() : ippAudioEncoder(kAacCalls) {}
