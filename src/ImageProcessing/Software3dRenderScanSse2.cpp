// SIMD span fillers: a whole pixel in one register. Colour and alpha are float accumulators scaled
// by 255 once; each pixel takes their truncation saturated to 0..255 (b, g, r, a in byte order).
#include "ImageProcessing/Software3d.h"

#if defined(__SSE2__)
#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace {

enum class Texture { None, Affine, Perspective };
enum class Output { Write, Blend };

inline __m128i loadTexel(const Software3d* ctx, int column, int row) {
    // Clamping repeats the edge texel for coordinates outside the texture. The texture needs at
    // least one column and one row, since std::clamp requires its lower bound not to exceed the
    // upper.
    column = std::clamp(column, 0, ctx->textureWidth - 1);
    row = std::clamp(row, 0, ctx->textureHeight - 1);
    int32_t t;
    // memcpy reads the four bytes with no alignment requirement; the unpack then widens each byte
    // to 16 bits, which leaves room for the products in scanSimd.
    std::memcpy(&t, ctx->texture + static_cast<long>(row) * ctx->textureRowBytes + 4L * column, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(t), _mm_setzero_si128());
}

// Float lanes b, g, r, a to four 16-bit lanes, truncated and saturated to 0..255.
inline __m128i toLanes(__m128 v) {
    // The clamp precedes the conversion because a float too large for int converts to the most
    // negative integer and would no longer saturate at 255. 300.7 gives 255, -3 gives 0, 99.9
    // gives 99.
    const __m128i i = _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(v, _mm_set1_ps(255.0f)), _mm_setzero_ps()));
    return _mm_packs_epi32(i, i);
}

inline int coordinate(float v) {
    return v < 0 ? 0 : (v > 32767.0f ? 32767 : static_cast<int>(v));
}

// s holds the values at the first pixel and g the change per pixel. A count of zero or less writes
// nothing.
template <Texture T, bool Modulate, Output O>
void scanSimd(const Software3d* ctx, const PolyPointXscan* s, const PolyPointXscan* g, int count,
              uint32_t* pixel) {
    const __m128 k255 = _mm_set1_ps(255.0f);
    // Loads four consecutive floats starting at b, so b, g, r and a must stay adjacent and in this
    // order in PolyPointXscan.
    __m128 colour = _mm_mul_ps(_mm_loadu_ps(&s->b), k255);
    const __m128 colourStep = _mm_mul_ps(_mm_loadu_ps(&g->b), k255);
    const float tw = ctx->textureScale[0], th = ctx->textureScale[1];
    float u = 0, v = 0, q = 1, du = 0, dv = 0, dq = 0;
    if constexpr (T == Texture::Affine) {
        u = s->u, v = s->v, du = g->u, dv = g->v;
    } else if constexpr (T == Texture::Perspective) {
        // These three change linearly along the span, so they are stepped as they are and divided
        // by q at each pixel: uw 0.2 with w1 0.5 gives u = 0.4.
        u = s->uw, v = s->vw, q = s->w1, du = g->uw, dv = g->vw, dq = g->w1;
    }
    for (int i = 0; i < count; ++i, ++pixel) {
        const __m128i c = toLanes(colour);
        __m128i src = c;
        if constexpr (T != Texture::None) {
            const float su = T == Texture::Perspective ? (q != 0 ? u / q : 0) : u;
            const float sv = T == Texture::Perspective ? (q != 0 ? v / q : 0) : v;
            const __m128i t = loadTexel(ctx, coordinate(su * tw), coordinate(sv * th));
            // The largest product, 255 * 255 = 65025, fits 16 unsigned bits, hence the logical
            // shift. Dividing by 256 makes a full texel under full colour 254.
            src = Modulate ? _mm_srli_epi16(_mm_mullo_epi16(t, c), 8) : t;
            u += du, v += dv, q += dq;
        }
        if constexpr (O == Output::Blend) {
            // Alpha comes from the interpolated colour, not from the texel.
            const __m128i a = _mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i d =
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*pixel)), _mm_setzero_si128());
            // The weights add up to 255, so the sum cannot exceed 65025. Source 200 over 100 with
            // alpha 128 gives (25600 + 12700) >> 8 = 149.
            const __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(src, a),
                                               _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
            src = _mm_srli_epi16(sum, 8);
        }
        *pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(src, src)));
        colour = _mm_add_ps(colour, colourStep);
    }
}

} // namespace

void Software3dRenderScan_SC_NB_asm(const Software3d* ctx, const PolyPointXscan* s, const PolyPointXscan* g,
                                    int n, uint32_t* p) {
    scanSimd<Texture::None, false, Output::Write>(ctx, s, g, n, p);
}
void Software3dRenderScan_SC_SB_asm(const Software3d* ctx, const PolyPointXscan* s, const PolyPointXscan* g,
                                    int n, uint32_t* p) {
    scanSimd<Texture::None, false, Output::Blend>(ctx, s, g, n, p);
}
// Writes the texel unchanged, its own alpha included; the colour in s and g does not affect the
// result.
void Software3dRenderScan_TXT_WC_NB_asm(const Software3d* ctx, const PolyPointXscan* s,
                                        const PolyPointXscan* g, int n, uint32_t* p) {
    scanSimd<Texture::Affine, false, Output::Write>(ctx, s, g, n, p);
}
void Software3dRenderScan_TXT_SC_NB_asm(const Software3d* ctx, const PolyPointXscan* s,
                                        const PolyPointXscan* g, int n, uint32_t* p) {
    scanSimd<Texture::Affine, true, Output::Write>(ctx, s, g, n, p);
}
void Software3dRenderScan_TXT_SC_SB_asm(const Software3d* ctx, const PolyPointXscan* s,
                                        const PolyPointXscan* g, int n, uint32_t* p) {
    scanSimd<Texture::Affine, true, Output::Blend>(ctx, s, g, n, p);
}
void Software3dRenderScan_TXTP_WC_NB_asm(const Software3d* ctx, const PolyPointXscan* s,
                                         const PolyPointXscan* g, int n, uint32_t* p) {
    scanSimd<Texture::Perspective, false, Output::Write>(ctx, s, g, n, p);
}
void Software3dRenderScan_TXTP_SC_NB_asm(const Software3d* ctx, const PolyPointXscan* s,
                                         const PolyPointXscan* g, int n, uint32_t* p) {
    scanSimd<Texture::Perspective, true, Output::Write>(ctx, s, g, n, p);
}
void Software3dRenderScan_TXTP_SC_SB_asm(const Software3d* ctx, const PolyPointXscan* s,
                                         const PolyPointXscan* g, int n, uint32_t* p) {
    scanSimd<Texture::Perspective, true, Output::Blend>(ctx, s, g, n, p);
}
#endif
