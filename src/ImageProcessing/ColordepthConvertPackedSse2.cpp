// SSE2 members of packed 4:2:2 and V210 to RGB. Packed rows are converted in whole groups of four
// pixels (eight at a time where the row allows); V210 in groups of six.
#include "ImageProcessing/ColordepthConvert.h"

#if defined(__SSE2__)
#include "ImageProcessing/YuvToRgbSse2.h"

namespace {

// Splits packed samples into 16-bit lanes: y = eight lumas, uv = U0 V0 U1 V1 ...
template <bool Uyvy> inline void splitPacked(__m128i x, __m128i& y, __m128i& uv) {
    // Each 16-bit lane holds one pixel: its luma and one chroma byte. As lanes are little-endian,
    // the byte that comes first in memory is the low half. In U Y V Y order the chroma is
    // therefore in the low byte and a shift by 8 leaves the luma; in the other order the roles are
    // exchanged. Both results are zero-extended, so lanes stay within 0 to 255.
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    if constexpr (Uyvy) {
        y = _mm_srli_epi16(x, 8);
        uv = _mm_and_si128(x, lowBytes);
    } else {
        y = _mm_and_si128(x, lowBytes);
        uv = _mm_srli_epi16(x, 8);
    }
}

// One chroma sample per pixel pair of sixteen pixels (two loads): eight U and eight V lanes. The
// chroma bytes of both loads are packed into one register, U0 V0 U1 V1 ..., then split.
template <bool Uyvy> inline void splitChroma16(__m128i a, __m128i b, __m128i& u, __m128i& v) {
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    // The mask or shift leaves at most 255 in each lane, so the unsigned saturation of the pack
    // never alters a sample. The pack puts a before b, which makes lanes 0-3 of u and v belong to
    // the pixels of a and lanes 4-7 to those of b.
    const __m128i uv = Uyvy ? _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes))
                            : _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    u = _mm_and_si128(uv, lowBytes);
    v = _mm_srli_epi16(uv, 8);
}

// Luma half of splitPacked, for the sixteen-pixel path, where the chroma of both loads has already
// been gathered by splitChroma16.
template <bool Uyvy> inline __m128i lumaOf(__m128i x) {
    return Uyvy ? _mm_srli_epi16(x, 8) : _mm_and_si128(x, _mm_set1_epi16(0x00ff));
}

// Chroma terms of pixel pairs 0-3 (Low) or 4-7 of a YuvSse2Chroma, each repeated for both pixels.
template <bool Low> inline YuvSse2Chroma repeatPairs(const YuvSse2Chroma& t) {
    // Unpacking a register with itself doubles its lanes: terms t0 t1 t2 t3 become t0 t0 t1 t1 t2
    // t2 t3 t3, in step with eight luma lanes.
    if constexpr (Low) {
        return {_mm_unpacklo_epi16(t.b, t.b), _mm_unpacklo_epi16(t.g, t.g), _mm_unpacklo_epi16(t.r, t.r)};
    } else {
        return {_mm_unpackhi_epi16(t.b, t.b), _mm_unpackhi_epi16(t.g, t.g), _mm_unpackhi_epi16(t.r, t.r)};
    }
}

// Converts each row in up to three step sizes: sixteen pixels while 32 source bytes remain, then
// eight, then four. The last width % 4 pixels of a row are not converted here, so a caller that
// needs them has to handle them itself.
template <bool Uyvy, int PixelBytes>
void packedToRgbSse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride,
                     const YuvMatrix& m) {
    const YuvSse2Coefficients c(m);
    // Rounds down to a multiple of four, so a width of 30 gives 28. The loops below rely on this:
    // the bytes left in a row are then a multiple of 8, and s lands exactly on end.
    const int pixels = width & ~3;
    for (int row = 0; row < height; ++row) {
        // The row is widened before the multiplication, so the offset is computed in long instead
        // of int. Each row starts afresh from its stride, which lets rows have padding and lets a
        // negative stride walk upwards.
        const uint8_t* s = src + static_cast<long>(row) * srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        const uint8_t* const end = s + 2 * pixels;
        // Sixteen pixels a step: the chroma terms of eight pixel pairs are worked out once.
        for (; end - s >= 32; s += 32, d += 16 * PixelBytes) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            __m128i u, v;
            splitChroma16<Uyvy>(a, b, u, v);
            // One call covers all sixteen pixels, because each of the eight lanes stands for a
            // pixel pair. Lanes 0-3 then serve a and lanes 4-7 serve b.
            const YuvSse2Chroma terms = ChromaTermsSse2(u, v, c);
            __m128i lo, hi;
            LumaToRgbSse2<false>(lumaOf<Uyvy>(a), repeatPairs<true>(terms), c, lo, hi);
            StorePixels<PixelBytes>(lo, hi, d, 8);
            LumaToRgbSse2<false>(lumaOf<Uyvy>(b), repeatPairs<false>(terms), c, lo, hi);
            StorePixels<PixelBytes>(lo, hi, d + 8 * PixelBytes, 8);
        }
        while (s < end) {
            // Here 8, 16 or 24 bytes are left. With 28 pixels the loop above takes 16, leaving 24
            // bytes: the first pass takes eight pixels and the second takes four.
            const int step = end - s >= 16 ? 8 : 4;
            // The four-pixel load reads only 8 bytes, so it does not run beyond the converted part
            // of the row. It zeroes the upper half of the register, and those lanes are computed
            // but not counted in the store.
            const __m128i in = step == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s))
                                         : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
            __m128i y, uv;
            splitPacked<Uyvy>(in, y, uv);
            // Each pair of pixels shares one U and one V, so the even lanes are doubled for U and
            // the odd lanes for V. Low and high halves need separate shuffles because SSE2 has no
            // single 16-bit shuffle across the whole register.
            const __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0xa0), 0xa0); // lanes 0,0,2,2
            const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0xf5), 0xf5); // lanes 1,1,3,3
            __m128i lo, hi;
            YuvToRgbSse2<false>(y, u, v, c, lo, hi);
            StorePixels<PixelBytes>(lo, hi, d, step);
            s += 2 * step;
            d += PixelBytes * step;
        }
    }
}

// Averages the lanes of each 32-bit pair, rounding up: answers four 32-bit values.
inline __m128i averagePairs(__m128i x) {
    // The two 16-bit lanes are widened to 32 bits before adding, so the sum cannot overflow. Lanes
    // 16 and 19 give (16 + 19 + 1) >> 1 = 18.
    const __m128i even = _mm_and_si128(x, _mm_set1_epi32(0xffff));
    const __m128i odd = _mm_srli_epi32(x, 16);
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), _mm_set1_epi32(1)), 1);
}

// Halves both dimensions: every 2 x 2 source block becomes one output pixel. Rows are averaged
// first, on the packed bytes, then neighbouring lumas; chroma needs no horizontal step because it
// already comes once per pixel pair. Both averages round up, so lumas 10, 10 over 11, 10 become 11
// and 10, and then 11. Up to three columns on the right and an odd last row are left out.
template <int PixelBytes>
void uyvyToRgbReduce2xSse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                           int dstStride, const YuvMatrix& m) {
    const YuvSse2Coefficients c(m);
    const int pixels = width & ~3; // source pixels converted per row pair
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    for (int row = 0; row < height / 2; ++row) {
        const uint8_t* s0 = src + static_cast<long>(2 * row) * srcStride;
        const uint8_t* s1 = s0 + srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int x = 0; x < pixels;) {
            // There is no eight-pixel step here: 28 pixels are taken as 16 + 4 + 4 + 4. A step of
            // 16 reads 32 bytes from each row and fills all eight output lanes.
            const int step = pixels - x >= 16 ? 16 : 4;
            // In a four-pixel step b stays zero, so the upper output lanes come from zero samples.
            // Only the first two pixels are meaningful, which is why the store count is step / 2.
            __m128i a, b = _mm_setzero_si128();
            if (step == 16) {
                a = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1)));
                b = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 16)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16)));
            } else {
                a = _mm_avg_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1)));
            }
            __m128i ya, uva, yb, uvb;
            splitPacked<true>(a, ya, uva);
            splitPacked<true>(b, yb, uvb);
            // The averages are at most 255, so the signed saturating pack only narrows them.
            // Pixels from a go to lanes 0-3 and those from b to lanes 4-7, the same order as u and
            // v below.
            const __m128i y = _mm_packs_epi32(averagePairs(ya), averagePairs(yb));
            // Each 32-bit word of uva holds U in its low half and V in its high half, which is one
            // chroma pair and hence exactly one output pixel.
            const __m128i u = _mm_packs_epi32(_mm_and_si128(uva, lowHalf), _mm_and_si128(uvb, lowHalf));
            const __m128i v = _mm_packs_epi32(_mm_srli_epi32(uva, 16), _mm_srli_epi32(uvb, 16));
            __m128i lo, hi;
            YuvToRgbSse2<false>(y, u, v, c, lo, hi);
            StorePixels<PixelBytes>(lo, hi, d, step / 2);
            // Source pointers move two bytes per source pixel, while the destination moves by half
            // as many pixels.
            s0 += 2 * step;
            s1 += 2 * step;
            d += PixelBytes * (step / 2);
            x += step;
        }
    }
}

// Y, U and V of the six pixels of one V210 group (four words), in 16-bit lanes; the lanes past
// the sixth pixel hold black. The fields of word i, reduced to 8 bits: f0 = bits 2-9, f1 = 12-19,
// f2 = 22-29. Pixel lumas are f1[0] f0[1] f2[1] f1[2] f0[3] f2[3]; the chroma pairs are
// U f0[0] f1[1] f2[2] and V f2[0] f0[2] f1[3].
struct V210Masks {
    // The masks d0, d1 and d2 each keep one 32-bit word, so v210Group can assemble its results
    // from differently shifted registers. y16 fills both luma lanes of word 3. c128 sets only the
    // low lane, because v210Group copies the low lane into the high one afterwards.
    __m128i field = _mm_set1_epi32(0xff);
    __m128i d0 = _mm_setr_epi32(-1, 0, 0, 0), d1 = _mm_setr_epi32(0, -1, 0, 0);
    __m128i d2 = _mm_setr_epi32(0, 0, -1, 0);
    __m128i y16 = _mm_setr_epi32(0, 0, 0, 0x100010), c128 = _mm_setr_epi32(0, 0, 0, 128);
};

inline void v210Group(__m128i w, const V210Masks& k, __m128i& y, __m128i& u, __m128i& v) {
    // Each field is 10 bits wide, and starting two bits higher drops its lowest two bits. This
    // truncates rather than rounds: 940 and 943 both become 235.
    const __m128i f0 = _mm_and_si128(_mm_srli_epi32(w, 2), k.field);
    const __m128i f1 = _mm_and_si128(_mm_srli_epi32(w, 12), k.field);
    const __m128i f2 = _mm_and_si128(_mm_srli_epi32(w, 22), k.field);
    const __m128i f2High = _mm_slli_epi32(f2, 16);
    // Shifted two bytes down, word i holds (f1[i], f0[i+1]) and (f2[i], f1[i+1]).
    const __m128i f1f0 = _mm_srli_si128(_mm_or_si128(f0, _mm_slli_epi32(f1, 16)), 2);
    const __m128i f2f1 = _mm_srli_si128(_mm_or_si128(f1, f2High), 2);
    const __m128i f0f2 = _mm_shuffle_epi32(_mm_or_si128(f0, f2High), 0xff); // word 3 everywhere
    // Word 0 takes f1[0] f0[1], word 1 takes f2[1] f1[2] and word 2 takes f0[3] f2[3], giving the
    // six lumas in pixel order. The masks do not overlap, so OR joins them without mixing.
    y = _mm_or_si128(_mm_or_si128(_mm_and_si128(f1f0, k.d0), _mm_and_si128(f2f1, k.d1)),
                     _mm_or_si128(_mm_and_si128(f0f2, k.d2), k.y16));
    const __m128i uWords = _mm_or_si128(_mm_or_si128(_mm_and_si128(f0, k.d0), _mm_and_si128(f1, k.d1)),
                                        _mm_or_si128(_mm_and_si128(f2, k.d2), k.c128));
    // The second and third V samples sit one word too high, in f0[2] and f1[3]. Shifting the
    // register down by 4 bytes brings them into words 1 and 2, where d1 and d2 select them.
    const __m128i vWords =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(f2, k.d0), _mm_and_si128(_mm_srli_si128(f0, 4), k.d1)),
                     _mm_or_si128(_mm_and_si128(_mm_srli_si128(f1, 4), k.d2), k.c128));
    // Both pixels of a pair use the same chroma, so the low lane of each word is copied into its
    // high lane.
    u = _mm_or_si128(uWords, _mm_slli_epi32(uWords, 16));
    v = _mm_or_si128(vWords, _mm_slli_epi32(vWords, 16));
}

// Converts whole groups of six pixels, 16 source bytes each, with the kBt709 matrix fixed. The
// last width % 6 pixels are not converted: a width of 1280 gives 213 groups, or 1278 pixels.
template <int PixelBytes>
void v210ToRgbSse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride) {
    const YuvSse2Coefficients c(kBt709);
    const V210Masks k;
    const int groups = width / 6;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcStride;
        uint8_t* d = dst + static_cast<long>(row) * dstStride;
        for (int g = 0; g < groups; ++g, s += 16, d += 6 * PixelBytes) {
            __m128i y, u, v;
            v210Group(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), k, y, u, v);
            __m128i lo, hi;
            YuvToRgbSse2<false>(y, u, v, c, lo, hi);
            // Eight lanes are computed, but only the first six are pixels. The count and the
            // pointer step both leave out the two padding lanes.
            StorePixels<PixelBytes>(lo, hi, d, 6);
        }
    }
}

} // namespace

void ColordepthConvert_uyvy_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<true, 4>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_uyvy_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<true, 3>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_hdyc_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    // Same byte order as the uyvy members; only the matrix differs.
    packedToRgbSse2<true, 4>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_hdyc_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<true, 3>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_yuvs_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    // The false argument selects luma in the low byte of each lane, that is, luma first in memory.
    packedToRgbSse2<false, 4>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_yuvs_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    packedToRgbSse2<false, 3>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_uyvy_32_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    // The width and height passed are those of the source; the output is about half of each, while
    // dstStride describes the smaller image.
    uyvyToRgbReduce2xSse2<4>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_uyvy_24_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    uyvyToRgbReduce2xSse2<3>(src, width, height, srcStride, dst, dstStride, kBt601);
}

void ColordepthConvert_hdyc_32_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    uyvyToRgbReduce2xSse2<4>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_hdyc_24_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride) {
    uyvyToRgbReduce2xSse2<3>(src, width, height, srcStride, dst, dstStride, kBt709);
}

void ColordepthConvert_v210_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    v210ToRgbSse2<4>(src, width, height, srcStride, dst, dstStride);
}

void ColordepthConvert_v210_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride) {
    v210ToRgbSse2<3>(src, width, height, srcStride, dst, dstStride);
}
#endif
