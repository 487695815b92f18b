#pragma once

extern "C" {
#include <libavcodec/defs.h>
}

#include <cstdint>
#include <cstring>
#include <vector>

// `data` copied into `buffer` followed by the zeroed padding that libavcodec's parsers and decoders
// may read beyond the end of their input; returns the copy. The buffer only grows.
inline const uint8_t* padded(const uint8_t* data, int length, std::vector<uint8_t>& buffer) {
    const size_t need = size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (buffer.size() < need)
        buffer.resize(need);
    std::memcpy(buffer.data(), data, size_t(length));
    std::memset(buffer.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return buffer.data();
}
