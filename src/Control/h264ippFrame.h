#pragma once

#include <cstdint>

// The encoded-output record of the IPP encoding path (format 12), part of every video frame.
// Nothing builds that path any more; the record stays zero.
struct h264ippFrame {
    unsigned char* ippData = nullptr;
    int ippSize = 0;
    // Locate the parameter sets at the start of the encoded data; a key frame has
    // ippWords[2] != ippWords[0].
    uint32_t ippWords[4] = {0, 0, 0, 0};
    uint32_t ippExtra = 0;
};
