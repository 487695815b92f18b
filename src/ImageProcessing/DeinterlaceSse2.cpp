// SSE2 deinterlacers. Bytes blend as avg(avg(up, down), self), which rounds up at both steps;
// V210 samples blend in 32-bit lanes with truncation, like the plain member.
#include "ImageProcessing/Deinterlace.h"

#if defined(__SSE2__)
#include <cstring>
#include <emmintrin.h>

namespace {

// Scalar twin of the nested _mm_avg_epu8 calls, so the tail bytes of a row match its vector part.
// With up 10, down 13 and self 20 the neighbours give 12 and the result is 16; truncation would
// give 15.
inline uint8_t blendRoundedUp(int up, int down, int self) {
    return static_cast<uint8_t>((((up + down + 1) >> 1) + self + 1) >> 1);
}

// Unaligned load: 24-bit rows and odd strides can put a row at any address.
inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Blends rowLength bytes: 16 bytes a step, then 8, then single bytes.
void blendRowSse2(const uint8_t* up, const uint8_t* self, const uint8_t* down, uint8_t* d, long rowLength) {
    long i = 0;
    // Each bound tests the end of the step, so no load or store leaves the row: 30 bytes take one
    // step of 16, one of 8 and 6 single bytes.
    for (; i + 16 <= rowLength; i += 16) {
        const __m128i v = _mm_avg_epu8(_mm_avg_epu8(load16(up + i), load16(down + i)), load16(self + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
    }
    for (; i + 8 <= rowLength; i += 8) {
        const __m128i v = _mm_avg_epu8(_mm_avg_epu8(load8(up + i), load8(down + i)), load8(self + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), v);
    }
    for (; i < rowLength; ++i) {
        d[i] = blendRoundedUp(up[i], down[i], self[i]);
    }
}

// There is no single-byte tail, so length must be a multiple of 8; discardSse2 rounds it down
// beforehand.
void averageRowSse2(const uint8_t* a, const uint8_t* b, uint8_t* d, long length) {
    long i = 0;
    for (; i + 16 <= length; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_avg_epu8(load16(a + i), load16(b + i)));
    }
    for (; i + 8 <= length; i += 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_avg_epu8(load8(a + i), load8(b + i)));
    }
}

// The first and last rows have only one neighbour and are copied. dst must not overlap src,
// because row k still needs the unblended row k - 1. Bytes between rowLength and the stride are
// not written.
void blendPictureSse2(const uint8_t* src, int rowLength, int height, int stride, uint8_t* dst) {
    if (height <= 0 || rowLength <= 0) {
        return;
    }
    std::memcpy(dst, src, rowLength);
    for (int k = 1; k < height - 1; ++k) {
        const uint8_t* s = src + static_cast<long>(k) * stride;
        blendRowSse2(s - stride, s, s + stride, dst + static_cast<long>(k) * stride, rowLength);
    }
    if (height > 1) {
        const long last = static_cast<long>(height - 1) * stride;
        std::memcpy(dst + last, src + last, rowLength);
    }
}

// Odd rows between even rows become their rounded-up average, in whole steps of 8 bytes.
void discardSse2(uint8_t* picture, int rowLength, int height, int stride) {
    const long length = rowLength & ~7;
    // Working in place is possible because only even rows are read and only odd rows written. For
    // height 6, k takes 1 and 2, rewriting rows 1 and 3; row 5 has nothing below it and stays.
    for (int k = 1; k < height / 2; ++k) {
        const uint8_t* a = picture + static_cast<long>(2 * k - 2) * stride;
        averageRowSse2(a, a + 2L * stride, picture + static_cast<long>(2 * k - 1) * stride, length);
    }
}

} // namespace

void DeinterlaceBlend_32_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    blendPictureSse2(src, 4 * width, height, stride, dst);
}

void DeinterlaceBlend_24_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    blendPictureSse2(src, 3 * width, height, stride, dst);
}

// Vertical neighbours hold the same component at the same byte offset, so luma and chroma blend
// separately without unpacking.
void DeinterlaceBlend_16_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    blendPictureSse2(src, 2 * width, height, stride, dst);
}

void DeinterlaceBlend_sse2(const uint8_t* src, long totalBytes, int rowLength, uint8_t* dst) {
    if (rowLength <= 0 || totalBytes < rowLength) {
        return;
    }
    const long height = totalBytes / rowLength;
    std::memcpy(dst, src, rowLength);
    if (height > 2) {
        // Rows are contiguous: one run from the second row to the last but one.
        const long length = (height - 2) * rowLength;
        // The run may cross row ends because each byte's neighbours lie rowLength before and after
        // it. Four rows of 30 bytes make one run of 60, leaving 4 single bytes instead of 6 per
        // row.
        blendRowSse2(src, src + rowLength, src + 2L * rowLength, dst + rowLength, length);
    }
    if (height > 1) {
        const long last = (height - 1) * rowLength;
        std::memcpy(dst + last, src + last, rowLength);
    }
}

void DeinterlaceBlend_v210_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    // V210 packs 6 pixels into 16 bytes: 1920 pixels give 320 groups, 5120 bytes. Only whole
    // groups are processed.
    const int rowLength = (width / 6) * 16;
    if (height <= 0 || rowLength <= 0) {
        return;
    }
    std::memcpy(dst, src, rowLength);
    const __m128i mask = _mm_set1_epi32(0x3ff);
    for (int k = 1; k < height - 1; ++k) {
        const uint8_t* s = src + static_cast<long>(k) * stride;
        uint8_t* d = dst + static_cast<long>(k) * stride;
        for (int i = 0; i < rowLength; i += 16) {
            const __m128i up = load16(s - stride + i), self = load16(s + i), down = load16(s + stride + i);
            __m128i out = _mm_setzero_si128();
            // Each 32-bit lane holds three 10-bit samples at bits 0, 10 and 20. They are isolated
            // first so that sums cannot carry into the next sample: 1000 and 1001 average to 1000,
            // and with self 1003 to 1001. The two top bits end up zero.
            for (int field = 0; field < 3; ++field) {
                const __m128i shift = _mm_cvtsi32_si128(10 * field);
                const __m128i a = _mm_and_si128(_mm_srl_epi32(up, shift), mask);
                const __m128i b = _mm_and_si128(_mm_srl_epi32(down, shift), mask);
                const __m128i c = _mm_and_si128(_mm_srl_epi32(self, shift), mask);
                const __m128i blended =
                    _mm_srli_epi32(_mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(a, b), 1), c), 1);
                out = _mm_or_si128(out, _mm_sll_epi32(blended, shift));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
        }
    }
    if (height > 1) {
        const long last = static_cast<long>(height - 1) * stride;
        std::memcpy(dst + last, src + last, rowLength);
    }
}

void DeinterlaceDiscard_32_sse2(uint8_t* picture, int width, int height, int stride) {
    discardSse2(picture, 4 * width, height, stride);
}

void DeinterlaceDiscard_24_sse2(uint8_t* picture, int width, int height, int stride) {
    discardSse2(picture, 3 * width, height, stride);
}

// The output order is first[0], then second[i] between first[i] and first[i + 1], then first[i +
// 1] between second[i] and second[i + 1], and finally second[height - 1]. With height 1 the loop
// is skipped and both output rows are plain copies.
void DeinterlaceBlendField_sse2(const uint8_t* first, const uint8_t* second, uint8_t* dst, int stride,
                                int height) {
    if (height <= 0 || stride <= 0) {
        return;
    }
    auto row = [stride](const uint8_t* base, long k) { return base + k * stride; };
    std::memcpy(dst, first, stride);
    for (int i = 0; i < height - 1; ++i) {
        blendRowSse2(row(first, i), row(second, i), row(first, i + 1),
                     dst + static_cast<long>(2 * i + 1) * stride, stride);
        blendRowSse2(row(second, i), row(first, i + 1), row(second, i + 1),
                     dst + static_cast<long>(2 * i + 2) * stride, stride);
    }
    std::memcpy(dst + static_cast<long>(2 * height - 1) * stride, row(second, height - 1), stride);
}
#endif
