#pragma once

#include <cstdint>

// The encoded-output record of the IPP encoding path (format 12), part of every video frame; zero
// on the frames of every other path.
struct h264ippFrame {
    unsigned char* ippData = nullptr;
    int ippSize = 0;
    // Locate the parameter sets at the start of the encoded data; a key frame has
    // ippWords[2] != ippWords[0].
    uint32_t ippWords[4] = {0, 0, 0, 0};
    uint32_t ippExtra = 0;
    // -1 asks the IPP encoder for a key frame; 1 on the frames it fills.
    int32_t ippKeyFrame = 0;
};
