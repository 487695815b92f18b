// Repacking between 16-, 24- and 32-bit RGB layouts and the fourth-byte helpers. Pixels move as
// 4-byte words where the layout allows, so a 24 to 32 conversion carries a neighbour's byte in
// the fourth byte.
#include "ImageProcessing/ColordepthConvert.h"

#include <cstring>

void ColordepthConvert_24_32(const uint8_t* src, int width, int height, uint8_t* dst) {
    // Besides guarding the pointers, this ensures count is at least 1, which the final copy at
    // count - 1 needs.
    if (!src || !dst || width <= 0 || height <= 0) {
        return;
    }
    const long count = static_cast<long>(width) * height;
    // Stops before the last pixel, because a four-byte read there would go one byte past the
    // source. That pixel is copied with three bytes, so its fourth destination byte keeps its old
    // value.
    for (long i = 0; i + 1 < count; ++i) {
        std::memcpy(dst + 4 * i, src + 3 * i, 4);
    }
    std::memcpy(dst + 4 * (count - 1), src + 3 * (count - 1), 3);
}

void ColordepthConvert_24_32_row(const uint8_t* src, int srcStride, int width, int height, uint8_t* dst,
                                 int dstStride) {
    if (!src || !dst || width <= 0 || height <= 0) {
        return;
    }
    for (int row = 0; row < height; ++row) {
        // Each row is converted as an image of height 1, so no read crosses the end of a row's
        // pixels and padding is left alone.
        ColordepthConvert_24_32(src + static_cast<long>(row) * srcStride, width, 1,
                                dst + static_cast<long>(row) * dstStride);
    }
}

void ColordepthConvert_24_32_same(uint8_t* buffer, int width, int height) {
    // The buffer must have room for 4 * count bytes, although only 3 * count of them hold pixels
    // on entry.
    const long count = static_cast<long>(width) * height;
    // From the last pixel down: a pixel's 3-byte source lies at or after its 4-byte slot's start
    // only for the first pixel, which is already in place.
    for (long i = count - 1; i >= 1; --i) {
        // Source and slot overlap for small i, such as bytes 3-6 and 4-7 for i = 1, and memcpy
        // does not allow overlap, hence the detour through word. Slot i starts at 4 * i, beyond
        // the sources of all lower pixels, so going down overwrites nothing still unread.
        uint8_t word[4];
        std::memcpy(word, buffer + 3 * i, 4);
        std::memcpy(buffer + 4 * i, word, 4);
    }
}

void ColordepthConvert_32_24(const uint8_t* src, int width, int height, uint8_t* dst) {
    if (!src || !dst || width <= 0 || height <= 0) {
        return;
    }
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i) {
        std::memcpy(dst + 3 * i, src + 4 * i, 3);
    }
}

void ColordepthConvert_32_24_same(uint8_t* buffer, int width, int height) {
    const long count = static_cast<long>(width) * height;
    // Goes upwards because the data shrinks: writing pixel i ends at byte 3 * i + 3, before the
    // next source at 4 * i + 4. The fourth byte written is replaced by the next pixel, except
    // after the last one, where it remains at offset 3 * count.
    for (long i = 0; i < count; ++i) {
        uint8_t word[4];
        std::memcpy(word, buffer + 4 * i, 4);
        std::memcpy(buffer + 3 * i, word, 4);
    }
}

namespace {

template <int PixelBytes> void rgb555ToRgb(const uint8_t* src, int width, int height, uint8_t* dst) {
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i, dst += PixelBytes) {
        // Builds the word from low byte then high byte, independent of host byte order. Each 5-bit
        // field is shifted up without filling the low bits, so 31 becomes 248, not 255. Bit 15 is
        // ignored, and with four-byte pixels dst[3] is not written.
        const int w = src[2 * i] | (src[2 * i + 1] << 8);
        dst[0] = static_cast<uint8_t>((w & 31) << 3);
        dst[1] = static_cast<uint8_t>(((w >> 5) & 31) << 3);
        dst[2] = static_cast<uint8_t>(((w >> 10) & 31) << 3);
    }
}

} // namespace

void ColordepthConvert_16_32(const uint8_t* src, int width, int height, uint8_t* dst) {
    rgb555ToRgb<4>(src, width, height, dst);
}

void ColordepthConvert_16_24(const uint8_t* src, int width, int height, uint8_t* dst) {
    rgb555ToRgb<3>(src, width, height, dst);
}

void ColordepthConvert_ARGB_BGRA(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
                                 int height) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            // All four bytes are read before any is written, so the conversion also works in place
            // when both strides are equal.
            const uint8_t a = s[0], r = s[1], g = s[2], b = s[3];
            d[0] = b;
            d[1] = g;
            d[2] = r;
            d[3] = a;
        }
    }
}

void ColordepthConvertSetAlphaChannel32(uint8_t* buffer, int width, int height, uint8_t value) {
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i) {
        // Rows are taken as contiguous, since there is no stride; colour bytes are not touched.
        buffer[4 * i + 3] = value;
    }
}
