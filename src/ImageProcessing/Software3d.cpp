/*
 * Draws shaded and textured triangles into a 32-bit pixel buffer without graphics hardware. A
 * triangle passes through the model-view matrix, is cut at the near plane, projected to pixels,
 * and then clipped by a chain of stages, one for each viewport edge. What remains is split at its
 * middle vertex and walked row by row, and each span goes to a render method picked from the
 * context's table. The context carries the matrices, viewport, texture and buffer between calls.
 * The viewport has to be set before drawing, as a new context has one of a single pixel.
 */
#include "ImageProcessing/Software3d.h"

#include "ImageProcessing/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Float to int for coordinates that may be far outside the picture before clipping: truncation
// toward zero, with NaN and out-of-range values held to a finite range first.
inline int safeTrunc(float v) {
    // The comparison is written so that NaN also fails it and lands in this branch. Converting an
    // out-of-range float to int is undefined in C++, hence the limits; at one thousand million
    // they also keep the difference of two results inside an int.
    if (!(v > -1e9f)) {
        return v != v ? 0 : -1000000000;
    }
    return v < 1e9f ? static_cast<int>(v) : 1000000000;
}

inline float frac(float v) {
    // Keeps the sign of v: 2.75 gives 0.75 and -0.25 stays -0.25.
    return v - static_cast<float>(safeTrunc(v));
}

// Number of floats in a Software3dVertex and also in a PolyPointMainTrace. The loops below walk
// either struct as a row of floats starting at x, so a field added to one of them has to be
// matched here.
constexpr int kFields = 12;

inline float* fields(Software3dVertex& v) {
    return &v.x;
}
inline const float* fields(const Software3dVertex& v) {
    return &v.x;
}

// d = a + t (b - a) over every field.
Software3dVertex lerp(const Software3dVertex& a, const Software3dVertex& b, float t) {
    Software3dVertex d;
    for (int k = 0; k < kFields; ++k) {
        fields(d)[k] = fields(a)[k] + t * (fields(b)[k] - fields(a)[k]);
    }
    return d;
}

void recomputeProjection(Software3d* ctx) {
    float* p = ctx->projection->m;
    Software3dMatrixLoadIdentify(ctx->projection);
    // The lower bound keeps the scale finite when the frustum's sides coincide or are swapped.
    // With left -1, right 1 and a viewport 640 wide, one unit of x / z is 320 pixels, and p[12]
    // puts zero at pixel 320.
    p[0] = ctx->viewportWidth / std::max(0.001f, ctx->right - ctx->left);
    p[5] = ctx->viewportHeight / std::max(0.001f, ctx->top - ctx->bottom);
    // Together with p[14] this makes the projected depth z * (zFar - zNear) + zNear, so with near
    // 1 and far 1000 a z of 2 becomes 1999.
    p[10] = ctx->zFar - ctx->zNear;
    p[12] = ctx->viewportWidth * 0.5f;
    p[13] = ctx->viewportHeight * 0.5f;
    p[14] = ctx->zNear;
}

// ---- Scan conversion of a triangle already inside the viewport.

PolyPointMainTrace traceOf(const Software3dVertex& v) {
    // The vertex's z already holds the projected depth here and is stored as the trace's w. The y
    // is dropped, since the row counter takes its place.
    return {v.x, v.z, v.u, v.v, v.b, v.g, v.r, v.a, 0, v.w1, v.uw, v.vw};
}

inline float* traceFields(PolyPointMainTrace& t) {
    return &t.x;
}
inline const float* traceFields(const PolyPointMainTrace& t) {
    return &t.x;
}

// Per unit of y from a to b; all zero for a horizontal edge.
PolyPointMainTrace traceGradient(const Software3dVertex& a, const Software3dVertex& b) {
    PolyPointMainTrace g{};
    const float dy = b.y - a.y;
    // A horizontal edge spans no rows, so its zero gradient is never stepped along; the test
    // avoids the division by zero.
    if (dy == 0) {
        return g;
    }
    PolyPointMainTrace ta = traceOf(a), tb = traceOf(b);
    for (int k = 0; k < kFields; ++k) {
        traceFields(g)[k] = (traceFields(tb)[k] - traceFields(ta)[k]) / dy;
    }
    return g;
}

// The edge at the first sampled row below its top: v + (1 - frac(y)) gradient.
PolyPointMainTrace traceStart(const Software3dVertex& a, const PolyPointMainTrace& g) {
    PolyPointMainTrace t = traceOf(a);
    // An edge starting at y = 10.25 is moved on by 0.75 to y = 11, and those values are used for
    // row 10. The same shift on every edge keeps the two sides of a row in step.
    const float s = 1.0f - frac(a.y);
    for (int k = 0; k < kFields; ++k) {
        traceFields(t)[k] += s * traceFields(g)[k];
    }
    return t;
}

void traceStep(PolyPointMainTrace& t, const PolyPointMainTrace& g) {
    for (int k = 0; k < kFields; ++k) {
        traceFields(t)[k] += traceFields(g)[k];
    }
}

PolyPointXscan scanOf(const PolyPointMainTrace& t) {
    // Reorders the values into three groups of four, with zero filling the unused places. scanRows
    // walks the result as twelve floats from u on.
    return {t.u, t.v, t.w, 0, t.uw, t.vw, t.w1, 0, t.b, t.g, t.r, t.a};
}

void scanRows(Software3d* ctx, int firstRow, int rows, PolyPointMainTrace& e1, const PolyPointMainTrace& g1,
              PolyPointMainTrace& e2, const PolyPointMainTrace& g2) {
    // The edges are taken by reference and stay advanced on return, which lets the long edge carry
    // on into the lower half. Stepping sits in the loop header so that rows skipped by continue
    // still move both edges.
    for (int k = 0; k < rows; ++k, traceStep(e1, g1), traceStep(e2, g2)) {
        const int row = firstRow + k;
        if (row < 0 || row >= ctx->height) {
            continue;
        }
        // Which edge is on the left depends on the triangle's shape, so it is decided again for
        // every row.
        const PolyPointMainTrace& l = e1.x <= e2.x ? e1 : e2;
        const PolyPointMainTrace& r = e1.x <= e2.x ? e2 : e1;
        const int xl = safeTrunc(l.x);
        // The right end is exclusive: edges at 3.5 and 8.25 give the five columns 3 to 7.
        // Triangles sharing an edge therefore do not both draw its column.
        int count = safeTrunc(r.x) - xl;
        if (count <= 0) {
            continue;
        }
        const PolyPointXscan ls = scanOf(l), rs = scanOf(r);
        PolyPointXscan gradient{}, start = ls;
        const float dx = r.x - l.x;
        const float* lf = &ls.u;
        const float* rf = &rs.u;
        float* gf = &gradient.u;
        float* sf = &start.u;
        // The same shift as for rows: with l.x at 3.5, column 3 takes the values at x = 4.
        const float s = 1.0f - frac(l.x);
        for (int f = 0; f < 12; ++f) {
            gf[f] = dx != 0 ? (rf[f] - lf[f]) / dx : 0.0f;
            sf[f] += s * gf[f];
        }
        // Columns stay inside the buffer whatever rounding did to the clipped edges.
        int column = xl;
        // Moves the start values along by the columns that are cut off, so colour and texture do
        // not slide: from column -3 with a count of 10, seven pixels remain, starting at column 0.
        // The adjustments have to come before column is reset.
        if (column < 0) {
            for (int f = 0; f < 12; ++f) {
                sf[f] += -column * gf[f];
            }
            count += column;
            column = 0;
        }
        count = std::min(count, ctx->width - column);
        if (count > 0) {
            // The buffer is addressed in 32-bit pixels, so the row length in bytes is divided by
            // 4.
            ctx->renderMethod(ctx, &start, &gradient, count,
                              ctx->colourBuffer + static_cast<long>(row) * (ctx->rowBytes / 4) + column);
        }
    }
}

// Picks the simplest render method the three vertices allow. Colour is white, constant or varying;
// alpha is opaque, constant or varying; texture is absent, nearly even in depth, or not. Each is 0
// to 2 and they form a base-3 index from 0 to 26: constant colour, opaque and textured with a
// small depth spread gives 9 + 0 + 1 = 10. The order has to match the table in the context.
int chooseMode(const Software3d* ctx, const Software3dVertex* v) {
    auto same = [&](auto field) { return field(v[0]) == field(v[1]) && field(v[0]) == field(v[2]); };
    const bool white = same([](const Software3dVertex& p) { return p.r == 1 && p.g == 1 && p.b == 1; }) &&
                       v[0].r == 1 && v[0].g == 1 && v[0].b == 1;
    const bool constantColour = same([](const Software3dVertex& p) { return p.r; }) &&
                                same([](const Software3dVertex& p) { return p.g; }) &&
                                same([](const Software3dVertex& p) { return p.b; });
    const int colour = white ? 0 : (constantColour ? 1 : 2);
    const bool opaque = v[0].a == 1 && v[1].a == 1 && v[2].a == 1;
    const int alpha = opaque ? 0 : (same([](const Software3dVertex& p) { return p.a; }) ? 1 : 2);
    int texture = 0;
    if (ctx->texture) {
        // The z compared here is the projected depth written by screenStage, not the z given by
        // the caller.
        const double spread = std::fabs(double(v[0].z) - v[1].z) + std::fabs(double(v[0].z) - v[2].z) +
                              std::fabs(double(v[1].z) - v[2].z);
        texture = static_cast<float>(spread) < 10.0f ? 1 : 2;
    }
    return texture * 9 + alpha * 3 + colour;
}

void drawInside(Software3d* ctx, Software3dVertex a, Software3dVertex b, Software3dVertex c) {
    Software3dVertex v[3] = {a, b, c};
    // From here v[0] is the top vertex and v[2] the bottom one, so the edge between them spans all
    // the rows and the other two edges share its opposite side.
    std::sort(v, v + 3, [](const Software3dVertex& p, const Software3dVertex& q) { return p.y < q.y; });
    // Has to be set before scanRows, which calls the method through the context.
    ctx->renderMethod = ctx->renderMethods[chooseMode(ctx, v)];
    const PolyPointMainTrace gLong = traceGradient(v[0], v[2]);
    PolyPointMainTrace eLong = traceStart(v[0], gLong);
    const PolyPointMainTrace gUpper = traceGradient(v[0], v[1]);
    PolyPointMainTrace eUpper = traceStart(v[0], gUpper);
    const int y0 = safeTrunc(v[0].y), y1 = safeTrunc(v[1].y), y2 = safeTrunc(v[2].y);
    scanRows(ctx, y0, y1 - y0, eLong, gLong, eUpper, gUpper);
    const PolyPointMainTrace gLower = traceGradient(v[1], v[2]);
    PolyPointMainTrace eLower = traceStart(v[1], gLower);
    // The long edge has already made y1 - y0 steps and stands at y1 + 1, just where traceStart
    // puts the lower edge, so the halves join without a gap.
    scanRows(ctx, y1, y2 - y1, eLong, gLong, eLower, gLower);
}

// ---- Clipping against one screen plane, then the next stage.

enum class Axis { X, Y };

struct Plane {
    Axis axis;
    int value;
    bool keepGreater; // inside: truncated coordinate >= value (else <= value)
};

using Stage = void (*)(Software3d*, const Software3dVertex*, int);

float coordinate(const Software3dVertex& v, Axis axis) {
    return axis == Axis::X ? v.x : v.y;
}

bool inside(const Software3dVertex& v, const Plane& p) {
    // Tests the truncated coordinate because rows and columns are truncated too: -0.5 counts as
    // inside a plane at 0.
    const int c = safeTrunc(coordinate(v, p.axis));
    return p.keepGreater ? c >= p.value : c <= p.value;
}

// Sutherland-Hodgman on one triangle: the kept polygon (3 or 4 vertices) fanned into triangles.
void clipTriangle(Software3d* ctx, const Software3dVertex* v, const Plane& p,
                  void (*next)(Software3d*, const Software3dVertex*)) {
    const bool in[3] = {inside(v[0], p), inside(v[1], p), inside(v[2], p)};
    const int count = in[0] + in[1] + in[2];
    if (count == 3) {
        next(ctx, v);
        return;
    }
    if (count == 0) {
        return; // wholly outside: nothing to cut
    }
    // One vertex inside leaves a triangle and two leave a quad, so four places are enough.
    Software3dVertex poly[4];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const Software3dVertex& a = v[i];
        const Software3dVertex& b = v[(i + 1) % 3];
        const bool ina = in[i], inb = in[(i + 1) % 3];
        if (ina) {
            poly[n++] = a;
        }
        if (ina != inb) {
            const float ca = coordinate(a, p.axis), cb = coordinate(b, p.axis);
            const float t = cb != ca ? (p.value - ca) / (cb - ca) : 0.0f;
            // The clamp matters because inside works on truncated values: for a plane at 0, a =
            // -0.5 is inside and b = -2 is not, which gives t = -1/3 and is held to 0. The
            // coordinate is then set to the plane itself, so rounding cannot leave the cut beside
            // it.
            Software3dVertex cut = lerp(a, b, std::clamp(t, 0.0f, 1.0f));
            (p.axis == Axis::X ? cut.x : cut.y) = static_cast<float>(p.value);
            // 1/w, u/w and v/w are linear on the screen, w, u and v are not: take them from the
            // former so a cut far from its off-screen vertex keeps its depth and texture place.
            if (cut.w1 != 0) {
                cut.z = 1.0f / cut.w1;
                cut.u = cut.uw * cut.z;
                cut.v = cut.vw * cut.z;
            }
            // The top and bottom stages have already run when a cut is made in x, so a y that
            // rounding pushed past their limits would not be caught again.
            if (p.axis == Axis::X) {
                cut.y = std::clamp(cut.y, static_cast<float>(ctx->viewportY),
                                   static_cast<float>(ctx->bottomLimit));
            }
            poly[n++] = cut;
        }
    }
    // A quad becomes the triangles 0, 1, 2 and 0, 2, 3, and each goes through the remaining stages
    // separately.
    for (int i = 1; i + 1 < n; ++i) {
        const Software3dVertex tri[3] = {poly[0], poly[i], poly[i + 1]};
        next(ctx, tri);
    }
}

// The stages run top, bottom, left, right, draw. Each is a plain function that reads its limit
// from the context, because clipTriangle hands on nothing but the context and the vertices.
void stageDraw(Software3d* ctx, const Software3dVertex* v) {
    drawInside(ctx, v[0], v[1], v[2]);
}
void stageRight(Software3d* ctx, const Software3dVertex* v) {
    clipTriangle(ctx, v, {Axis::X, ctx->rightLimit, false}, stageDraw);
}
void stageLeft(Software3d* ctx, const Software3dVertex* v) {
    clipTriangle(ctx, v, {Axis::X, ctx->viewportX, true}, stageRight);
}
void stageBottom(Software3d* ctx, const Software3dVertex* v) {
    clipTriangle(ctx, v, {Axis::Y, ctx->bottomLimit, false}, stageLeft);
}
void stageTop(Software3d* ctx, const Software3dVertex* v) {
    clipTriangle(ctx, v, {Axis::Y, ctx->viewportY, true}, stageBottom);
}

// Projection of a triangle in front of the near plane, rejection, then the clip cascade.
void screenStage(Software3d* ctx, const Software3dVertex* in) {
    const float* p = ctx->projection->m;
    Software3dVertex v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = in[i];
        // Needs a z at or beyond the near distance, which Software3dDrawPoly ensures by cutting
        // first. The values are read from the input, since v is overwritten as the loop goes.
        const float xz = in[i].x / in[i].z, yz = in[i].y / in[i].z, z = in[i].z;
        v[i].x = xz * p[0] + yz * p[4] + z * p[8] + p[12];
        v[i].y = xz * p[1] + yz * p[5] + z * p[9] + p[13];
        const float w = xz * p[2] + yz * p[6] + z * p[10] + p[14];
        // From here on z means projected depth. Its reciprocal and the texture coordinates divided
        // by it are what can be interpolated linearly across the screen.
        v[i].z = w;
        v[i].w1 = 1.0f / w;
        v[i].uw = v[i].u * v[i].w1;
        v[i].vw = v[i].v * v[i].w1;
    }
    // Drops a triangle only if all three vertices lie beyond the same edge; one that is outside
    // across two different edges may still cross the viewport and goes on to clipping.
    auto all = [&](auto test) { return test(v[0]) && test(v[1]) && test(v[2]); };
    if (all([&](const Software3dVertex& q) { return safeTrunc(q.x) < ctx->viewportX; }) ||
        all([&](const Software3dVertex& q) { return safeTrunc(q.y) < ctx->viewportY; }) ||
        all([&](const Software3dVertex& q) { return safeTrunc(q.x) > ctx->rightLimit; }) ||
        all([&](const Software3dVertex& q) { return safeTrunc(q.y) > ctx->bottomLimit; })) {
        return;
    }
    stageTop(ctx, v);
}

} // namespace

// ---- Matrices.

Software3dMatrix* Software3dMatrixCreate() {
    auto* m = new Software3dMatrix{};
    Software3dMatrixLoadIdentify(m);
    return m;
}

void Software3dMatrixDestroy(Software3dMatrix* m) {
    // Frees the whole chain of pushed matrices, and does nothing for null. The link is read before
    // its node is deleted.
    while (m) {
        Software3dMatrix* next = m->next;
        delete m;
        m = next;
    }
}

void Software3dMatrixLoadIdentify(Software3dMatrix* m) {
    // Resets just the sixteen values and keeps the link, so it can be used on the top of a matrix
    // stack.
    std::memset(m->m, 0, sizeof m->m);
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1;
}

// Stores n times m in m. Points are row vectors, so n acts on a point first and the earlier
// contents of m after it. The product is built in a separate array because every row still needs
// the old values of m.
void Software3dMatrixMult(Software3dMatrix* m, const Software3dMatrix* n) {
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) {
                s += n->m[4 * i + k] * m->m[4 * k + j];
            }
            r[4 * i + j] = s;
        }
    }
    std::memcpy(m->m, r, sizeof r);
}

void Software3dMatrixTransform(const Software3dMatrix* m, float* x, float* y, float* z) {
    const float* a = m->m;
    // The coordinates are replaced in place, so all three are saved before the first is written.
    const float px = *x, py = *y, pz = *z;
    *x = px * a[0] + py * a[4] + pz * a[8] + a[12];
    *y = px * a[1] + py * a[5] + pz * a[9] + a[13];
    *z = px * a[2] + py * a[6] + pz * a[10] + a[14];
}

// ---- Context.

Software3d* Software3dCreate(int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    auto* ctx = new Software3d{};
    ctx->width = width;
    ctx->height = height;
    ctx->rowBytes = width * 4;
    ctx->colourBufferSize = width * height * 4;
    ctx->ownedBuffer = new uint32_t[static_cast<size_t>(width) * height]();
    ctx->colourBuffer = ctx->ownedBuffer;
    ctx->left = -1, ctx->right = 1, ctx->bottom = -0.75f, ctx->top = 0.75f, ctx->zNear = 1, ctx->zFar = 1000;
    // A one-pixel viewport and identity matrices are placeholders until Software3dViewport
    // supplies real sizes; Software3dFrustum alone would scale to that single pixel.
    ctx->viewportWidth = ctx->viewportHeight = ctx->rightLimit = ctx->bottomLimit = 1;
    ctx->projection = Software3dMatrixCreate();
    ctx->modelView = Software3dMatrixCreate();
    Software3dFillRenderMethod(ctx);
    ctx->renderMethod = Software3dRenderScan_WC_NB;
    return ctx;
}

void Software3dDestroy(Software3d* ctx) {
    if (!ctx) {
        return;
    }
    // Frees every matrix still on the model-view stack, even after unmatched pushes. The bound
    // texture is not freed, as the context only points to it.
    Software3dMatrixDestroy(ctx->projection);
    Software3dMatrixDestroy(ctx->modelView);
    delete[] ctx->ownedBuffer;
    delete ctx;
}

void Software3dSetClearColor(Software3d* ctx, uint32_t colour) {
    ctx->clearColour = colour;
}

void Software3dClear(Software3d* ctx) {
    std::fill(ctx->colourBuffer, ctx->colourBuffer + static_cast<size_t>(ctx->width) * ctx->height,
              ctx->clearColour);
}

void Software3dGetRenderData(const Software3d* ctx, void* destination) {
    // The destination must have room for width * height * 4 bytes; rows follow one another without
    // padding.
    std::memcpy(destination, ctx->colourBuffer, static_cast<size_t>(ctx->colourBufferSize));
}

void Software3dViewport(Software3d* ctx, int x, int y, int width, int height) {
    ctx->viewportX = x, ctx->viewportY = y, ctx->viewportWidth = width, ctx->viewportHeight = height;
    // The limits use the x and y passed in, before these are held to zero: x = -10 with width 100
    // ends at column 90. They are exclusive for drawing, so the buffer's own width and height are
    // valid values.
    ctx->rightLimit = std::min(x + width, ctx->width);
    ctx->bottomLimit = std::min(y + height, ctx->height);
    ctx->viewportX = std::max(ctx->viewportX, 0);
    ctx->viewportWidth = std::max(ctx->viewportWidth, 0);
    ctx->viewportY = std::max(ctx->viewportY, 0);
    recomputeProjection(ctx);
}

void Software3dFrustum(Software3d* ctx, float left, float right, float bottom, float top, float zNear,
                       float zFar) {
    ctx->left = left, ctx->right = right, ctx->bottom = bottom, ctx->top = top, ctx->zNear = zNear,
    ctx->zFar = zFar;
    recomputeProjection(ctx);
}

void Software3dLoadIdentify(Software3d* ctx) {
    Software3dMatrixLoadIdentify(ctx->modelView);
}

void Software3dPushMatrix(Software3d* ctx) {
    // The copy becomes the new top and the old matrix stays below it untouched, so popping brings
    // it back exactly.
    auto* node = new Software3dMatrix(*ctx->modelView);
    node->next = ctx->modelView;
    ctx->modelView = node;
    ++ctx->stackDepth;
}

void Software3dPopMatrix(Software3d* ctx) {
    Software3dMatrix* top = ctx->modelView;
    // The last matrix is never removed, so modelView always points to one and an extra pop has no
    // effect.
    if (!top->next) {
        return;
    }
    ctx->modelView = top->next;
    delete top;
    --ctx->stackDepth;
}

void Software3dTranslate(Software3d* ctx, float x, float y, float z) {
    float* m = ctx->modelView->m;
    // Adds straight to the offset, unaffected by rotation or scale already in the matrix.
    m[12] += x, m[13] += y, m[14] += z;
}

void Software3dScale(Software3d* ctx, float x, float y, float z) {
    float* m = ctx->modelView->m;
    // Scales the transformed axes but not the offset: after a translation of 5 and a scale of 2 in
    // x, a point at 1 lands on 7.
    m[0] *= x, m[4] *= x, m[8] *= x;
    m[1] *= y, m[5] *= y, m[9] *= y;
    m[2] *= z, m[6] *= z, m[10] *= z;
}

void Software3dRotate(Software3d* ctx, float angle, float ax, float ay, float az) {
    const float k = 3.1415f / 180.0f;
    // The angle is in degrees and is multiplied by each component to give three separate angles,
    // so (90, 1, 0, 0) sets only a. This is not a turn about one combined axis, and the components
    // are not normalised.
    const float a = angle * ax * k, b = angle * ay * k, c = angle * az * k;
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                sc = std::sin(c);
    Software3dMatrix r{{ca * cb, sa * cb, sb, 0,                                     //
                        -sa * cc - ca * sb * sc, ca * cc - sa * sb * sc, cb * sc, 0, //
                        sa * sc - ca * sb * cc, -ca * sc - sa * sb * cc, cb * cc, 0, //
                        0, 0, 0, 1},
                       nullptr};
    // The new rotation acts on points before what the matrix already holds, so an earlier
    // translation keeps its place.
    Software3dMatrixMult(ctx->modelView, &r);
}

void Software3dBindTexture(Software3d* ctx, const uint8_t* pixels, int width, int height, int rowBytes,
                           int bits) {
    // Texels take four bytes, so shorter rows are refused. An unusable texture is stored as null,
    // and chooseMode then draws untextured. The pixels are not copied and have to outlive the
    // binding.
    const bool usable = pixels && width > 0 && height > 0 && rowBytes >= 4 * width;
    ctx->texture = usable ? pixels : nullptr;
    ctx->textureWidth = usable ? width : 0;
    ctx->textureHeight = usable ? height : 0;
    ctx->textureRowBytes = usable ? rowBytes : 0;
    ctx->textureBits = bits;
    ctx->textureScale[0] = static_cast<float>(ctx->textureWidth - 1);
    ctx->textureScale[1] = static_cast<float>(ctx->textureHeight - 1);
    ctx->textureScale[2] = ctx->textureScale[3] = 0;
    ctx->texelWeights[0] = 4;
    ctx->texelWeights[1] = static_cast<int16_t>(ctx->textureWidth * 4);
    ctx->texelWeights[2] = ctx->texelWeights[3] = 0;
}

void Software3dDrawPoly(Software3d* ctx, float x0, float y0, float z0, float u0, float v0, float r0, float g0,
                        float b0, float a0, float x1, float y1, float z1, float u1, float v1, float r1,
                        float g1, float b1, float a1, float x2, float y2, float z2, float u2, float v2,
                        float r2, float g2, float b2, float a2) {
    // The three trailing zeros are the reciprocal depth and the divided texture coordinates, which
    // screenStage fills in.
    Software3dVertex v[3] = {{x0, y0, z0, u0, v0, r0, g0, b0, a0, 0, 0, 0},
                             {x1, y1, z1, u1, v1, r1, g1, b1, a1, 0, 0, 0},
                             {x2, y2, z2, u2, v2, r2, g2, b2, a2, 0, 0, 0}};
    for (Software3dVertex& p : v) {
        Software3dMatrixTransform(ctx->modelView, &p.x, &p.y, &p.z);
    }
    // The lower bound keeps later divisions by z away from zero even if the frustum's near
    // distance is set to zero or less.
    const float zNear = std::max(ctx->zNear, kSoftware3dMinNear);
    if (v[0].z < zNear && v[1].z < zNear && v[2].z < zNear) {
        return;
    }
    if (ctx->cull) {
        float sx[3], sy[3];
        for (int i = 0; i < 3; ++i) {
            sx[i] = v[i].x / v[i].z, sy[i] = v[i].y / v[i].z;
        }
        // Twice the signed area of the projected triangle, whose sign tells the winding: (0, 0),
        // (1, 0), (0, 1) gives -1 and is dropped, the reverse order gives 1 and is kept. This has
        // to come before the sort by z, which loses the vertex order.
        const float s = (sx[1] - sx[0]) * (sy[1] + sy[0]) + (sx[2] - sx[1]) * (sy[1] + sy[2]) +
                        (sx[0] - sx[2]) * (sy[0] + sy[2]);
        if (s < 0) {
            return;
        }
    }
    if (v[0].z >= zNear && v[1].z >= zNear && v[2].z >= zNear) {
        screenStage(ctx, v);
        return;
    }
    // After sorting, the vertices behind the near plane come first, which leaves just two cases to
    // cut.
    std::sort(v, v + 3, [](const Software3dVertex& p, const Software3dVertex& q) { return p.z < q.z; });
    auto cut = [zNear](const Software3dVertex& a, const Software3dVertex& b) {
        // With a behind the plane and b in front the divisor is positive: near 1, a.z = 0 and b.z
        // = 4 give t = 0.25. Cutting before projection lets every field be interpolated linearly.
        Software3dVertex c = lerp(a, b, (zNear - a.z) / (b.z - a.z));
        c.z = zNear;
        return c;
    };
    if (v[1].z < zNear) { // only V2 in front
        const Software3dVertex tri[3] = {cut(v[0], v[2]), cut(v[1], v[2]), v[2]};
        screenStage(ctx, tri);
        return;
    }
    // Only V0 behind: the kept quad as two triangles.
    const Software3dVertex a = cut(v[0], v[1]), b = cut(v[0], v[2]);
    // Both triangles share the diagonal from b to v[1], so together they cover the quad without
    // overlap.
    const Software3dVertex first[3] = {b, a, v[1]}, second[3] = {b, v[1], v[2]};
    screenStage(ctx, first);
    screenStage(ctx, second);
}
