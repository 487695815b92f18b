#pragma once

#include "platform/codec/H264IppLibrary.h"

#include <vector>

// The object face of the IPP H.264 encoder: each call goes to the library with the handle first.
// Besides, the wrapper keeps a copy of the AVC header, renewed by every encoded key frame.
class h264ippEncoder {
public:
    h264ippEncoder();
    ~h264ippEncoder();
    h264ippEncoder(const h264ippEncoder&) = delete;
    h264ippEncoder& operator=(const h264ippEncoder&) = delete;

    static void IPPStaticInit();
    int Create(h264ippEncoderParameters& parameters);
    void InitParametersByDefault(h264ippEncoderParameters& parameters);
    int LoadParametersFromFile(const char* path, h264ippEncoderParameters& parameters);
    const h264ippEncoderParameters* GetParams();
    int GetNumCores();
    int Refresh();
    int SetQuantMax(int quantiser);
    int ForceKeyFrame();
    int _GetAVCHeader(unsigned char** data, int* length);
    // The cached copy: valid until the next Encode or Release.
    int GetAVCHeader(unsigned char** data, int* length);
    int Encode(const unsigned char* input, int length, h264ippFrame& frame);
    void Release();

private:
    h264ippEncoderHandle* m_handle;
    std::vector<unsigned char> m_header;
};
