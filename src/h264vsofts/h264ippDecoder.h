#pragma once

#include "platform/codec/H264IppLibrary.h"

// The object face of the IPP H.264 decoder: each call goes to the library with the handle first.
class h264ippDecoder {
public:
    h264ippDecoder();
    ~h264ippDecoder();
    h264ippDecoder(const h264ippDecoder&) = delete;
    h264ippDecoder& operator=(const h264ippDecoder&) = delete;

    int Create(const unsigned char* header, int length);
    int Decode(const unsigned char* input, int length, unsigned char* output, int& a, int& b, int& c);
    int GetParams(int& a, int& b, int& c);
    void Release();

private:
    h264ippDecoderHandle* m_handle;
};
