// The plain span fillers: colour and alpha stepped in 8.16 fixed point, affine texture
// coordinates in 16.16, perspective ones in float. Texel look-ups are held inside the texture.
#include "ImageProcessing/Software3d.h"

#include "ImageProcessing/CpuFeatures.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The three enums are numbered so that 9 * texture + 3 * alpha + colour gives a mode's slot in the
// table at the end of this file: Affine, ConstantAlpha, SmoothColour is 9 + 3 + 2 = 14.
// Renumbering one, or reordering the table, breaks that match.
enum Texture { None = 0, Affine = 1, Perspective = 2 };
enum Alpha { Opaque = 0, ConstantAlpha = 1, SmoothAlpha = 2 };
enum Colour { White = 0, ConstantColour = 1, SmoothColour = 2 };

// With a full 2^24, 1.0 would shift down to 256, one more than a byte holds.
constexpr double kColourScale = 16777215.0; // 2^24 - 1: 1.0 gives 255 in the top bits

// Stepped colours and alpha can drift a little below 0 or above 255 by the end of a span; clamping
// stops them wrapping to the opposite extreme.
inline int toByte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Needs a bound texture of at least 1 by 1 with four bytes per texel. Coordinates outside it
// repeat the edge texel rather than wrap. Rows are textureRowBytes apart, so padded rows work, and
// memcpy lets them start at any alignment.
inline uint32_t texel(const Software3d* ctx, int column, int row) {
    column = std::clamp(column, 0, ctx->textureWidth - 1);
    row = std::clamp(row, 0, ctx->textureHeight - 1);
    uint32_t t;
    std::memcpy(&t, ctx->texture + static_cast<long>(row) * ctx->textureRowBytes + 4L * column, 4);
    return t;
}

// Converting a double that does not fit an int is undefined, so large values are first held to
// plus or minus 2e9, which does fit. The rest truncate toward zero.
inline int safeInt(double v) {
    return v > 2e9 ? 2000000000 : (v < -2e9 ? -2000000000 : static_cast<int>(v));
}

// The modes are template arguments, so each combination compiles to its own loop with no mode
// tests per pixel. Accumulators advance after use, so the first pixel gets the start values
// exactly and the gradient is applied from the second on.
template <int T, int A, int C>
void scanPlain(const Software3d* ctx, const PolyPointXscan* s, const PolyPointXscan* g, int count,
               uint32_t* pixel) {
    int colour[3], colourStep[3] = {0, 0, 0};
    // Blue, green, red order makes index c match byte c of a pixel in memory.
    const float startColour[3] = {s->b, s->g, s->r}, gradColour[3] = {g->b, g->g, g->r};
    for (int c = 0; c < 3; ++c) {
        if constexpr (C == White) {
            colour[c] = 255 << 16;
        } else if constexpr (C == ConstantColour) {
            // The constant is cut to a whole byte before the shift (0.5 gives 127), and its step
            // stays 0. The span's colour gradient is ignored.
            colour[c] = safeInt(startColour[c] * 255.0) << 16;
        } else {
            // Example: start 0 and gradient 0.25 give a step of 4194303, so four pixels read 0,
            // 63, 127 and 191.
            colour[c] = safeInt(startColour[c] * kColourScale);
            colourStep[c] = safeInt(gradColour[c] * kColourScale);
        }
    }
    int alpha = 255 << 16, alphaStep = 0;
    if constexpr (A == ConstantAlpha) {
        alpha = safeInt(255.0 * s->a) << 16;
    } else if constexpr (A == SmoothAlpha) {
        alpha = safeInt(s->a * kColourScale);
        alphaStep = safeInt(g->a * kColourScale);
    }
    // Scaling by size minus one puts coordinate 1.0 on the last texel: with width 256, u = 0.5
    // becomes 127.5 and picks column 127.
    const double tw = ctx->textureWidth - 1, th = ctx->textureHeight - 1;
    int u = 0, v = 0, du = 0, dv = 0;
    float pu = 0, pv = 0, pq = 1, dpu = 0, dpv = 0, dpq = 0;
    if constexpr (T == Affine) {
        u = safeInt(s->u * 65536.0 * tw), du = safeInt(g->u * 65536.0 * tw);
        v = safeInt(s->v * 65536.0 * th), dv = safeInt(g->v * 65536.0 * th);
    } else if constexpr (T == Perspective) {
        // u/w, v/w and 1/w change linearly across the screen, while u and v do not, so these three
        // are stepped and divided per pixel. With width 256, u = 0.5 and w = 2, pu is 63.75 and pq
        // is 0.5, giving 127.5 again.
        pu = static_cast<float>(s->uw * tw), pv = static_cast<float>(s->vw * th), pq = s->w1;
        dpu = static_cast<float>(g->uw * tw), dpv = static_cast<float>(g->vw * th), dpq = g->w1;
    }
    for (int i = 0; i < count; ++i, ++pixel) {
        int source[3];
        uint32_t t = 0;
        if constexpr (T == Affine) {
            t = texel(ctx, u >> 16, v >> 16);
            u += du, v += dv;
        } else if constexpr (T == Perspective) {
            // A zero 1/w would make the division infinite or undefined, so such a pixel takes the
            // first texel.
            t = pq != 0 ? texel(ctx, safeInt(pu / pq), safeInt(pv / pq)) : texel(ctx, 0, 0);
            pu += dpu, pv += dpv, pq += dpq;
        }
        for (int c = 0; c < 3; ++c) {
            const int cc = toByte(colour[c] >> 16);
            if constexpr (T == None) {
                source[c] = cc;
            } else if constexpr (C == White) {
                source[c] = static_cast<int>((t >> (8 * c)) & 0xff);
            } else {
                // Shifting by 8 stands in for dividing by 255, so full colour slightly darkens:
                // 255 * 255 >> 8 is 254. The White branch above skips the product and keeps texels
                // exact.
                source[c] = (static_cast<int>((t >> (8 * c)) & 0xff) * cc) >> 8;
            }
            colour[c] += colourStep[c];
        }
        uint8_t* d = reinterpret_cast<uint8_t*>(pixel);
        // The fourth byte depends on the mode: untextured spans set it to 0, white textured ones
        // copy the texel's, and coloured textured ones leave the destination's.
        if constexpr (A == Opaque) {
            if constexpr (T == None) {
                *pixel = static_cast<uint32_t>(source[0] | (source[1] << 8) | (source[2] << 16));
            } else if constexpr (C == White) {
                *pixel = t;
            } else {
                d[0] = static_cast<uint8_t>(source[0]), d[1] = static_cast<uint8_t>(source[1]),
                d[2] = static_cast<uint8_t>(source[2]);
            }
        } else {
            const int a = toByte(alpha >> 16);
            for (int c = 0; c < 3; ++c) {
                // The weights sum to 255, so the result cannot exceed 254 and fits a byte. Source
                // 200 over 100 at alpha 128 gives 38300 >> 8 = 149. The texel's own fourth byte
                // plays no part, and the destination's is kept.
                d[c] = static_cast<uint8_t>((source[c] * a + d[c] * (255 - a)) >> 8);
            }
            alpha += alphaStep;
        }
    }
}

} // namespace

// Gives each template instance the plain external name that the header declares.
#define OSTRIVANE_SCAN(name, t, a, c)                                                                        \
    void name(const Software3d* ctx, const PolyPointXscan* s, const PolyPointXscan* g, int n, uint32_t* p) { \
        scanPlain<t, a, c>(ctx, s, g, n, p);                                                                 \
    }
OSTRIVANE_SCAN(Software3dRenderScan_WC_NB, None, Opaque, White)
OSTRIVANE_SCAN(Software3dRenderScan_CC_NB, None, Opaque, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_SC_NB, None, Opaque, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_WC_CB, None, ConstantAlpha, White)
OSTRIVANE_SCAN(Software3dRenderScan_CC_CB, None, ConstantAlpha, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_SC_CB, None, ConstantAlpha, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_WC_SB, None, SmoothAlpha, White)
OSTRIVANE_SCAN(Software3dRenderScan_CC_SB, None, SmoothAlpha, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_SC_SB, None, SmoothAlpha, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_WC_NB, Affine, Opaque, White)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_CC_NB, Affine, Opaque, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_SC_NB, Affine, Opaque, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_WC_CB, Affine, ConstantAlpha, White)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_CC_CB, Affine, ConstantAlpha, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_SC_CB, Affine, ConstantAlpha, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_WC_SB, Affine, SmoothAlpha, White)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_CC_SB, Affine, SmoothAlpha, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXT_SC_SB, Affine, SmoothAlpha, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_WC_NB, Perspective, Opaque, White)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_CC_NB, Perspective, Opaque, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_SC_NB, Perspective, Opaque, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_WC_CB, Perspective, ConstantAlpha, White)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_CC_CB, Perspective, ConstantAlpha, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_SC_CB, Perspective, ConstantAlpha, SmoothColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_WC_SB, Perspective, SmoothAlpha, White)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_CC_SB, Perspective, SmoothAlpha, ConstantColour)
OSTRIVANE_SCAN(Software3dRenderScan_TXTP_SC_SB, Perspective, SmoothAlpha, SmoothColour)
#undef OSTRIVANE_SCAN

void Software3dFillRenderMethod(Software3d* ctx) {
    // Slot order follows the enums: colour changes fastest, then alpha, then texture.
    static constexpr Software3dRenderScanFn plain[27] = {
        Software3dRenderScan_WC_NB,      Software3dRenderScan_CC_NB,      Software3dRenderScan_SC_NB,
        Software3dRenderScan_WC_CB,      Software3dRenderScan_CC_CB,      Software3dRenderScan_SC_CB,
        Software3dRenderScan_WC_SB,      Software3dRenderScan_CC_SB,      Software3dRenderScan_SC_SB,
        Software3dRenderScan_TXT_WC_NB,  Software3dRenderScan_TXT_CC_NB,  Software3dRenderScan_TXT_SC_NB,
        Software3dRenderScan_TXT_WC_CB,  Software3dRenderScan_TXT_CC_CB,  Software3dRenderScan_TXT_SC_CB,
        Software3dRenderScan_TXT_WC_SB,  Software3dRenderScan_TXT_CC_SB,  Software3dRenderScan_TXT_SC_SB,
        Software3dRenderScan_TXTP_WC_NB, Software3dRenderScan_TXTP_CC_NB, Software3dRenderScan_TXTP_SC_NB,
        Software3dRenderScan_TXTP_WC_CB, Software3dRenderScan_TXTP_CC_CB, Software3dRenderScan_TXTP_SC_CB,
        Software3dRenderScan_TXTP_WC_SB, Software3dRenderScan_TXTP_CC_SB, Software3dRenderScan_TXTP_SC_SB,
    };
    // Filling all 27 slots first leaves a usable filler wherever no SIMD one replaces it below.
    std::copy(plain, plain + 27, ctx->renderMethods);
#if defined(__SSE2__)
    // The build flag only says the SIMD code was compiled in; this asks the running processor, and
    // on a no the plain table stands.
    if (!SSE2Support()) {
        return;
    }
    Software3dRenderScanFn* t = ctx->renderMethods;
    // Slots 0 and 1, untextured opaque white and constant colour, keep their plain fillers.
    t[2] = Software3dRenderScan_SC_NB_asm;
    // One smooth-alpha filler takes all six blended modes, slots 3 to 8, so constant and smooth
    // are no longer told apart here. The textured groups do the same at 12 to 17 and 21 to 26.
    std::fill(t + 3, t + 9, Software3dRenderScan_SC_SB_asm);
    t[9] = Software3dRenderScan_TXT_WC_NB_asm;
    // Constant colour shares the smooth-colour filler, while white keeps a separate one in slot 9.
    t[10] = t[11] = Software3dRenderScan_TXT_SC_NB_asm;
    std::fill(t + 12, t + 18, Software3dRenderScan_TXT_SC_SB_asm);
    t[18] = Software3dRenderScan_TXTP_WC_NB_asm;
    t[19] = t[20] = Software3dRenderScan_TXTP_SC_NB_asm;
    std::fill(t + 21, t + 27, Software3dRenderScan_TXTP_SC_SB_asm);
#endif
}
