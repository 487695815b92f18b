// Plain deinterlacers and the dispatchers.
#include "ImageProcessing/Deinterlace.h"

#include "ImageProcessing/SimdChoice.h"

#include <cstring>

namespace {

// Weights are a quarter for each neighbour and a half for the row itself, truncated twice: up 10,
// down 13, self 20 give 23 >> 1 = 11, then 31 >> 1 = 15.
inline uint8_t blendTruncated(int up, int down, int self) {
    return static_cast<uint8_t>((((up + down) >> 1) + self) >> 1);
}

// Blends bytes of a row; Step 4 with Bytes 3 touches bytes 0..2 of each 4-byte pixel only.
template <int Step, int Bytes>
void blendRow(const uint8_t* up, const uint8_t* self, const uint8_t* down, uint8_t* d, int rowLength) {
    // A tail shorter than Step is left unwritten.
    for (int i = 0; i + Step <= rowLength; i += Step) {
        for (int b = 0; b < Bytes; ++b) {
            d[i + b] = blendTruncated(up[i + b], down[i + b], self[i + b]);
        }
    }
}

// src and dst must be separate buffers: in place, the row above would already be blended when it
// is read as a neighbour of the next one.
template <int Step, int Bytes>
void blendPicture(const uint8_t* src, int rowLength, int height, int stride, uint8_t* dst) {
    if (height <= 0 || rowLength <= 0) {
        return;
    }
    // The first and last rows lack a neighbour on one side, so they are copied whole. For 32-bit
    // pixels that includes the fourth byte, which blended rows leave as dst had it.
    std::memcpy(dst, src, rowLength);
    for (int k = 1; k < height - 1; ++k) {
        const uint8_t* s = src + static_cast<long>(k) * stride;
        blendRow<Step, Bytes>(s - stride, s, s + stride, dst + static_cast<long>(k) * stride, rowLength);
    }
    // A single-row picture is complete after the first copy.
    if (height > 1) {
        const long last = static_cast<long>(height - 1) * stride;
        std::memcpy(dst + last, src + last, rowLength);
    }
}

// Copying the bytes avoids any alignment demand on p.
inline uint32_t loadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Works in place: each odd row between two even rows is overwritten with their average. Only even
// rows are read and only odd ones written, so row order does not matter. The bound is height / 2:
// with height 6, rows 1 and 3 are replaced and row 5 is kept; below 4 nothing changes.
template <int Step, int Bytes> void discardPicture(uint8_t* picture, int rowLength, int height, int stride) {
    if (rowLength <= 0) {
        return;
    }
    for (int k = 1; k < height / 2; ++k) {
        const uint8_t* a = picture + static_cast<long>(2 * k - 2) * stride;
        const uint8_t* b = a + 2L * stride;
        uint8_t* d = picture + static_cast<long>(2 * k - 1) * stride;
        for (int i = 0; i + Step <= rowLength; i += Step) {
            for (int c = 0; c < Bytes; ++c) {
                d[i + c] = static_cast<uint8_t>((a[i + c] + b[i + c]) >> 1);
            }
        }
    }
}

// Interleaves two fields of height rows each into 2 * height output rows, all with the same
// stride. Every output row is blended with its neighbours from the other field, except the first
// and last, which are copied. With height 2, row 0 is first[0], rows 1 and 2 are blends centred on
// second[0] and first[1], and row 3 is second[1].
template <int Step, int Bytes>
void blendFields(const uint8_t* first, const uint8_t* second, int rowLength, int height, int stride,
                 uint8_t* dst) {
    if (height <= 0 || rowLength <= 0) {
        return;
    }
    auto row = [stride](const uint8_t* base, long k) { return base + k * stride; };
    std::memcpy(dst, first, rowLength);
    for (int i = 0; i < height - 1; ++i) {
        blendRow<Step, Bytes>(row(first, i), row(second, i), row(first, i + 1),
                              dst + static_cast<long>(2 * i + 1) * stride, rowLength);
        // The window moves down by one field line: second[i], the centre of the previous blend, is
        // now the upper neighbour.
        blendRow<Step, Bytes>(row(second, i), row(first, i + 1), row(second, i + 1),
                              dst + static_cast<long>(2 * i + 2) * stride, rowLength);
    }
    std::memcpy(dst + static_cast<long>(2 * height - 1) * stride, row(second, height - 1), rowLength);
}

// The plain discard of a 16-bit picture given as width/2 four-byte units: every byte averaged.
void discardUnits16(uint8_t* picture, int units, int height, int stride) {
    discardPicture<1, 1>(picture, 4 * units, height, stride);
}

} // namespace

void DeinterlaceBlend_32(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    blendPicture<4, 3>(src, 4 * width, height, stride, dst);
}

void DeinterlaceBlend_24(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    blendPicture<1, 1>(src, 3 * width, height, stride, dst);
}

// Bytes are blended independently, so each sample must fill a whole byte; a sample split across
// two bytes would lose the bits carried between them.
void DeinterlaceBlend_16(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    blendPicture<1, 1>(src, 2 * width, height, stride, dst);
}

void DeinterlaceBlend_v210(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    // Six pixels take 16 bytes, and only full groups are handled: width 1280 gives 213 groups, or
    // 3408 bytes, and its last two pixels are not written.
    const int rowLength = (width / 6) * 16;
    if (height <= 0 || rowLength <= 0) {
        return;
    }
    std::memcpy(dst, src, rowLength);
    for (int k = 1; k < height - 1; ++k) {
        const uint8_t* s = src + static_cast<long>(k) * stride;
        uint8_t* d = dst + static_cast<long>(k) * stride;
        for (int i = 0; i < rowLength; i += 4) {
            const uint32_t up = loadWord(s - stride + i), self = loadWord(s + i),
                           down = loadWord(s + stride + i);
            uint32_t out = 0;
            // Each word holds three 10-bit samples. They are unpacked first so that no carry
            // reaches the next sample; the result is at most (2046 / 2 + 1023) / 2 = 1023. The top
            // two bits come out zero.
            for (int field = 0; field < 3; ++field) {
                const int shift = 10 * field;
                const uint32_t blended =
                    ((((up >> shift) & 0x3ff) + ((down >> shift) & 0x3ff)) / 2 + ((self >> shift) & 0x3ff)) /
                    2;
                out |= blended << shift;
            }
            std::memcpy(d + i, &out, 4);
        }
    }
    if (height > 1) {
        const long last = static_cast<long>(height - 1) * stride;
        std::memcpy(dst + last, src + last, rowLength);
    }
}

// Chooses the routine by depth, where 20 means the v210 layout. Depths other than 20, 32, 24 and
// 16 return with dst untouched.
void DeinterlaceBlend(const uint8_t* src, int width, int height, int bits, int stride, uint8_t* dst) {
    if (bits == 20) {
        PickSse2(DeinterlaceBlend_v210, OSTRIVANE_SSE2(DeinterlaceBlend_v210_sse2))(src, width, height,
                                                                                    stride, dst);
        return;
    }
    if (bits != 32 && bits != 24 && bits != 16) {
        return;
    }
    const int rowLength = width * bits / 8;
    using WholeFn = void (*)(const uint8_t*, long, int, uint8_t*);
    // The whole-picture routine takes one byte count, so rows must be contiguous as well as a
    // multiple of 16 bytes. A null plain variant makes the result double as the test for falling
    // through to the per-depth routines.
    const WholeFn whole = PickSse2<WholeFn>(nullptr, OSTRIVANE_SSE2(DeinterlaceBlend_sse2),
                                            rowLength % 16 == 0 && stride == rowLength);
    if (whole) {
        // This routine receives only the product, so an empty or negative height must be stopped
        // here; the plain functions check it themselves.
        if (height > 0) {
            whole(src, static_cast<long>(rowLength) * height, rowLength, dst);
        }
        return;
    }
    // A weaker condition than above: 1918 pixels of 32 bits make 7672 bytes, a multiple of 8 but
    // not of 16.
    const bool rowsOf8 = rowLength % 8 == 0;
    switch (bits) {
    case 32:
        PickSse2(DeinterlaceBlend_32, OSTRIVANE_SSE2(DeinterlaceBlend_32_sse2), rowsOf8)(src, width, height,
                                                                                         stride, dst);
        break;
    case 24:
        PickSse2(DeinterlaceBlend_24, OSTRIVANE_SSE2(DeinterlaceBlend_24_sse2), rowsOf8)(src, width, height,
                                                                                         stride, dst);
        break;
    default:
        PickSse2(DeinterlaceBlend_16, OSTRIVANE_SSE2(DeinterlaceBlend_16_sse2), rowsOf8)(src, width, height,
                                                                                         stride, dst);
        break;
    }
}

void DeinterlaceDiscard_32(uint8_t* picture, int width, int height, int stride) {
    discardPicture<4, 3>(picture, 4 * width, height, stride);
}

void DeinterlaceDiscard_24(uint8_t* picture, int width, int height, int stride) {
    discardPicture<1, 1>(picture, 3 * width, height, stride);
}

void DeinterlaceDiscard(uint8_t* picture, int width, int height, int bits, int stride) {
    // Below four rows discardPicture would change nothing, so leaving early gives the same result
    // for whichever variant would be picked.
    if (width <= 0 || height < 4) {
        return;
    }
    switch (bits) {
    case 32:
        PickSse2(DeinterlaceDiscard_32, OSTRIVANE_SSE2(DeinterlaceDiscard_32_sse2),
                 width % 2 == 0)(picture, width, height, stride);
        break;
    case 24:
        PickSse2(DeinterlaceDiscard_24, OSTRIVANE_SSE2(DeinterlaceDiscard_24_sse2),
                 (3 * width) % 8 == 0)(picture, width, height, stride);
        break;
    // With an odd width the last pixel of each row falls outside the width / 2 units and stays
    // unchanged.
    case 16:
        // Pairs of 16-bit pixels as 4-byte units; every byte of the odd rows is replaced.
        PickSse2(discardUnits16, OSTRIVANE_SSE2(DeinterlaceDiscard_32_sse2),
                 stride % 8 == 0)(picture, width / 2, height, stride);
        break;
    default:
        break;
    }
}

void DeinterlaceBlendField_32(const uint8_t* first, const uint8_t* second, int width, int height, int stride,
                              uint8_t* dst) {
    blendFields<4, 3>(first, second, 4 * width, height, stride, dst);
}

void DeinterlaceBlendField_24(const uint8_t* first, const uint8_t* second, int width, int height, int stride,
                              uint8_t* dst) {
    blendFields<1, 1>(first, second, 3 * width, height, stride, dst);
}

void DeinterlaceBlendField_16(const uint8_t* first, const uint8_t* second, int width, int height, int stride,
                              uint8_t* dst) {
    blendFields<1, 1>(first, second, 2 * width, height, stride, dst);
}

void DeinterlaceBlendField(const uint8_t* first, const uint8_t* second, int width, int height, int bits,
                           int stride, uint8_t* dst) {
    // The SIMD routine is not given the width, so an empty picture has to be caught before it is
    // called.
    if (width <= 0) {
        return;
    }
    using FieldFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int, int);
    // This signature differs from the plain ones: dst comes before the sizes, and stride precedes
    // height. Swapping the two ints would still compile.
    if (const FieldFn simd = PickSse2<FieldFn>(nullptr, OSTRIVANE_SSE2(DeinterlaceBlendField_sse2))) {
        simd(first, second, dst, stride, height);
        return;
    }
    switch (bits) {
    case 32:
        DeinterlaceBlendField_32(first, second, width, height, stride, dst);
        break;
    case 24:
        DeinterlaceBlendField_24(first, second, width, height, stride, dst);
        break;
    case 16:
        DeinterlaceBlendField_16(first, second, width, height, stride, dst);
        break;
    default:
        break;
    }
}
