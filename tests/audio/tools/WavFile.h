#pragma once

#include "Control/SampleFormat.h"

#include <cstdint>
#include <string>
#include <vector>

// The PCM of a WAV file as the convertor takes it: interleaved samples with their format, rate
// and channel count. Reads plain and extensible PCM (8, 16, 24, 32 bits) and 32-bit float.
struct WavFile {
    SampleFormat format = SampleFormat::Invalid;
    int rate = 0;
    int channels = 0;
    std::vector<uint8_t> data;

    // False, with a reason in `error`, when the file is not a WAV file of those kinds.
    bool read(const std::string& path, std::string& error);
    // Writes 16-bit little-endian PCM.
    bool writeInt16(const std::string& path) const;
};
