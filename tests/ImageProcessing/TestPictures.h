#pragma once

#include "ImageProcessing/CpuFeatures.h"

#include <cstdint>
#include <random>
#include <vector>

// A picture buffer sized exactly to its rows (the last row ends at its row length, so AddressSanitizer
// sees any read or write past it), filled with random bytes or a fill value.
struct TestPicture {
    int rows = 0;
    int rowBytes = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;

    TestPicture(int rows_, int rowBytes_, int stride_, uint8_t fill = 0xA5)
        : rows(rows_), rowBytes(rowBytes_), stride(stride_),
          bytes(rows_ > 0 ? static_cast<size_t>(rows_ - 1) * stride_ + rowBytes_ : 0, fill) {}

    static TestPicture random(int rows, int rowBytes, int stride, unsigned seed) {
        TestPicture p(rows, rowBytes, stride);
        std::mt19937 gen(seed);
        for (uint8_t& b : p.bytes) {
            b = static_cast<uint8_t>(gen());
        }
        return p;
    }

    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    uint8_t* row(int r) { return bytes.data() + static_cast<long>(r) * stride; }
    const uint8_t* row(int r) const { return bytes.data() + static_cast<long>(r) * stride; }
};

// Makes every dispatcher take its plain member while it lives.
class PlainVariantsOnly {
public:
    PlainVariantsOnly() { SetSimdDisabledForTesting(true); }
    ~PlainVariantsOnly() { SetSimdDisabledForTesting(false); }
    PlainVariantsOnly(const PlainVariantsOnly&) = delete;
    PlainVariantsOnly& operator=(const PlainVariantsOnly&) = delete;
};

inline uint8_t Saturate8(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
