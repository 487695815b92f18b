#pragma once

#include <cstdint>

// PCM layouts an audio frame can carry. A new frame carries Invalid until a producer sets it.
enum class SampleFormat : int32_t {
    Unsigned8 = 0, // "8bit Unsigned"
    Signed8 = 1,   // "8bit Signed"
    Int16Le = 2,   // "16bit Le"
    Int16Be = 3,   // "16bit Be"
    Int24Le = 4,   // "24bit Le"
    Int24Be = 5,   // "24bit Be"
    Int32Le = 6,   // "32bit Le"
    Int32Be = 7,   // "32bit Be"
    Float32Le = 8, // "32bit Float Le"
    Float32Be = 9, // "32bit Float Be"
    Invalid = 10,  // "Invalid (Max)"
};

// Bits per sample of a layout: 8, 16, 24 or 32 (Invalid counts 32); 0 outside the table.
constexpr int sampleFormatBits(SampleFormat format) {
    constexpr int kBits[] = {8, 8, 16, 16, 24, 24, 32, 32, 32, 32, 32};
    const int value = static_cast<int>(format);
    return value >= 0 && value <= 10 ? kBits[value] : 0;
}
