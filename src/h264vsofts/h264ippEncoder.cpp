/*
 * Wraps one IPP encoder handle and keeps its own copy of the AVC header. Encode refreshes that
 * copy after certain frames, GetAVCHeader reads it without calling the library, and Release drops
 * it together with the handle.
 */
#include "h264vsofts/h264ippEncoder.h"

#include "Control/h264ippFrame.h"

h264ippEncoder::h264ippEncoder() : m_handle(h264ippCreateEncoder()) {}

h264ippEncoder::~h264ippEncoder() {
    Release();
}

void h264ippEncoder::IPPStaticInit() {
    h264ippStaticInit();
}

int h264ippEncoder::Create(h264ippEncoderParameters& parameters) {
    return h264ippInitEncoder(m_handle, &parameters);
}

void h264ippEncoder::InitParametersByDefault(h264ippEncoderParameters& parameters) {
    h264ippInitByDefault(&parameters);
}

int h264ippEncoder::LoadParametersFromFile(const char* path, h264ippEncoderParameters& parameters) {
    return h264ippReadFromFile(path, &parameters);
}

const h264ippEncoderParameters* h264ippEncoder::GetParams() {
    return h264ippGetEncoderParams(m_handle);
}

int h264ippEncoder::GetNumCores() {
    return h264ippGetNumCores();
}

int h264ippEncoder::Refresh() {
    return h264ippRefreshEncoder(m_handle);
}

int h264ippEncoder::SetQuantMax(int quantiser) {
    return h264ippSetQuantMax(m_handle, quantiser);
}

int h264ippEncoder::ForceKeyFrame() {
    return h264ippForceKeyFrame(m_handle);
}

int h264ippEncoder::_GetAVCHeader(unsigned char** data, int* length) {
    return h264ippGetAVCHeader(m_handle, data, length);
}

int h264ippEncoder::GetAVCHeader(unsigned char** data, int* length) {
    // Either output may be null. Before a header has been cached the call still returns 0, with a
    // null pointer and length 0, so callers must check the length.
    if (data)
        *data = m_header.empty() ? nullptr : m_header.data();
    if (length)
        *length = int(m_header.size());
    return 0;
}

int h264ippEncoder::Encode(const unsigned char* input, int length, h264ippFrame& frame) {
    const int result = h264ippEncodeFrame(m_handle, input, length, &frame);
    // The header is fetched again only when encoding returned 0 and words 0 and 2 of the frame
    // differ.
    if (result == 0 && frame.ippWords[0] != frame.ippWords[2]) {
        unsigned char* header = nullptr;
        int size = 0;
        // A failed or empty fetch leaves the previous copy in place; a good one may reallocate the
        // vector, which invalidates pointers handed out earlier.
        if (_GetAVCHeader(&header, &size) == 0 && header && size > 0)
            m_header.assign(header, header + size);
    }
    return result;
}

void h264ippEncoder::Release() {
    m_header.clear();
    if (m_handle) {
        h264ippReleaseEncoder(m_handle);
        m_handle = nullptr;
    }
}
