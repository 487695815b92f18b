#pragma once

#include <cstdint>

// A small fixed-function rasteriser: triangles with per-vertex colour, alpha and an optional
// 32-bit texture painted in drawing order (no depth buffer) into a 32-bit colour buffer, through
// one matrix stack and a perspective division. A context is used by one thread at a time; it owns
// its colour buffer, its matrices and the stack nodes. Points are row vectors (p' = p M).

struct Software3dMatrix {
    float m[16];
    Software3dMatrix* next;
};

// x, y, z, u, v, r, g, b, a, then u/w, v/w and 1/w once projected (w is stored in z).
struct Software3dVertex {
    float x, y, z, u, v, r, g, b, a, uw, vw, w1;
};

// An edge walker: the fields of a vertex that a span needs, stepped per row.
struct PolyPointMainTrace {
    float x, w, u, v, b, g, r, a, spare, w1, uw, vw;
};

// A span record in the three four-lane groups the SIMD span fillers load.
struct PolyPointXscan {
    float u, v, w, spare0;
    float uw, vw, w1, spare1;
    float b, g, r, a;
};

struct Software3d;
// (context, span start, span gradient per pixel, pixel count, first pixel)
using Software3dRenderScanFn = void (*)(const Software3d* ctx, const PolyPointXscan* start,
                                        const PolyPointXscan* gradient, int count, uint32_t* pixel);

struct Software3d {
    float textureScale[4];   // texture width - 1, height - 1, 0, 0
    int16_t texelWeights[4]; // 4, texture width * 4, 0, 0
    const uint8_t* texture;  // null when none is bound
    int32_t textureWidth, textureHeight, textureRowBytes, textureBits;
    uint32_t* colourBuffer;
    int32_t colourBufferSize, rowBytes, width, height;
    uint32_t clearColour;
    int32_t viewportX, viewportY, viewportWidth, viewportHeight, rightLimit, bottomLimit;
    Software3dMatrix* projection;
    Software3dMatrix* modelView; // top of the stack
    int32_t stackDepth;
    uint8_t cull;
    float left, right, bottom, top, zNear, zFar;
    Software3dRenderScanFn renderMethods[27];
    Software3dRenderScanFn renderMethod;
    uint32_t* ownedBuffer; // the buffer made by Software3dCreate, freed by Software3dDestroy
};

Software3d* Software3dCreate(int width, int height);
void Software3dDestroy(Software3d* ctx);
void Software3dSetClearColor(Software3d* ctx, uint32_t colour);
void Software3dClear(Software3d* ctx);
void Software3dGetRenderData(const Software3d* ctx, void* destination);
void Software3dViewport(Software3d* ctx, int x, int y, int width, int height);
void Software3dFrustum(Software3d* ctx, float left, float right, float bottom, float top, float zNear,
                       float zFar);
void Software3dLoadIdentify(Software3d* ctx);
void Software3dPushMatrix(Software3d* ctx);
void Software3dPopMatrix(Software3d* ctx);
void Software3dTranslate(Software3d* ctx, float x, float y, float z);
void Software3dScale(Software3d* ctx, float x, float y, float z);
void Software3dRotate(Software3d* ctx, float angle, float ax, float ay, float az);
void Software3dBindTexture(Software3d* ctx, const uint8_t* pixels, int width, int height, int rowBytes,
                           int bits);
void Software3dDrawPoly(Software3d* ctx, float x0, float y0, float z0, float u0, float v0, float r0, float g0,
                        float b0, float a0, float x1, float y1, float z1, float u1, float v1, float r1,
                        float g1, float b1, float a1, float x2, float y2, float z2, float u2, float v2,
                        float r2, float g2, float b2, float a2);

// Pipeline pieces, usable on their own.
Software3dMatrix* Software3dMatrixCreate();
void Software3dMatrixDestroy(Software3dMatrix* m);
void Software3dMatrixLoadIdentify(Software3dMatrix* m);
void Software3dMatrixMult(Software3dMatrix* m, const Software3dMatrix* n); // m = n m
void Software3dMatrixTransform(const Software3dMatrix* m, float* x, float* y, float* z);
void Software3dFillRenderMethod(Software3d* ctx);

// The closest the near plane may be: a frustum with near 0 is clipped here instead, so no
// projection divides by zero.
inline constexpr float kSoftware3dMinNear = 1.0f / 1024.0f;

// Span fillers. Modes: WC white, CC constant colour, SC smooth colour; NB opaque, CB constant
// alpha, SB smooth alpha; TXT affine texture, TXTP perspective texture.
void Software3dRenderScan_WC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_CC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_SC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_WC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_CC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_SC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_WC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_CC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_SC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_WC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_CC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_SC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_WC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_CC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_SC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_WC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_CC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_SC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_WC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_CC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_SC_NB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_WC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_CC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_SC_CB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_WC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_CC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_SC_SB(const Software3d* ctx, const PolyPointXscan* start,
                                     const PolyPointXscan* gradient, int count, uint32_t* pixel);
// SIMD fillers (SSE2): colours and alpha as float accumulators, four channels at once.
void Software3dRenderScan_SC_NB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_SC_SB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                    const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_WC_NB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                        const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_SC_NB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                        const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXT_SC_SB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                        const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_WC_NB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                         const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_SC_NB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                         const PolyPointXscan* gradient, int count, uint32_t* pixel);
void Software3dRenderScan_TXTP_SC_SB_asm(const Software3d* ctx, const PolyPointXscan* start,
                                         const PolyPointXscan* gradient, int count, uint32_t* pixel);
