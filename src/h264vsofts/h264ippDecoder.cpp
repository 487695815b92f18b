/*
 * Wraps one IPP decoder handle, created with the object and released once, either by Release or by
 * the destructor. Status codes from the library are returned as they come.
 */
#include "h264vsofts/h264ippDecoder.h"

h264ippDecoder::h264ippDecoder() : m_handle(h264ippCreateDecoder()) {}

h264ippDecoder::~h264ippDecoder() {
    Release();
}

int h264ippDecoder::Create(const unsigned char* header, int length) {
    return h264ippInitDecoder(m_handle, header, length);
}

int h264ippDecoder::Decode(const unsigned char* input, int length, unsigned char* output, int& a, int& b, int& c) {
    return h264ippDecodeFrame(m_handle, input, length, output, &a, &b, &c);
}

int h264ippDecoder::GetParams(int& a, int& b, int& c) {
    return h264ippGetDecoderParams(m_handle, &a, &b, &c);
}

void h264ippDecoder::Release() {
    if (m_handle) {
        h264ippReleaseDecoder(m_handle);
        // Clearing the handle keeps the destructor from releasing it again after an explicit
        // Release.
        m_handle = nullptr;
    }
}
