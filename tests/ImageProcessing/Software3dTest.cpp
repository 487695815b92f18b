#include "ImageProcessing/Software3d.h"

#include "PngWriter.h"
#include "TestPictures.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace {

struct ContextDeleter {
    void operator()(Software3d* ctx) const { Software3dDestroy(ctx); }
};
using Context = std::unique_ptr<Software3d, ContextDeleter>;

// A context where model coordinates at z = 1 land on the pixel grid: screen x = x + W/2, y = y + H/2.
Context screenContext(int w, int h) {
    Context ctx(Software3dCreate(w, h));
    Software3dViewport(ctx.get(), 0, 0, w, h);
    Software3dFrustum(ctx.get(), 0, static_cast<float>(w), 0, static_cast<float>(h), 1, 1000);
    return ctx;
}

struct V {
    float x, y, z, u, v, r, g, b, a;
};

void draw(Software3d* ctx, const V& p, const V& q, const V& s) {
    Software3dDrawPoly(ctx, p.x, p.y, p.z, p.u, p.v, p.r, p.g, p.b, p.a, q.x, q.y, q.z, q.u, q.v, q.r, q.g,
                       q.b, q.a, s.x, s.y, s.z, s.u, s.v, s.r, s.g, s.b, s.a);
}

std::set<int> rowsTouched(const Software3d* ctx) {
    std::set<int> rows;
    for (int y = 0; y < ctx->height; ++y)
        for (int x = 0; x < ctx->width; ++x)
            if (ctx->colourBuffer[y * ctx->width + x] != ctx->clearColour)
                rows.insert(y);
    return rows;
}

TEST(Software3d, CoverageRulesAndModes) {
    const int w = 64, h = 48;
    struct Case {
        const char* name;
        float top, bottom;
        int firstRow, lastRow;
    } cases[] = {{"y 10.0 to 20.0 fills rows 10 to 19", 10.0f, 20.0f, 10, 19},
                 {"y 10.5 to 20.5 fills rows 10 to 19", 10.5f, 20.5f, 10, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx = screenContext(w, h);
        const float oy = -h / 2.0f, ox = -w / 2.0f;
        draw(ctx.get(), {ox + 5, oy + c.top, 1, 0, 0, 1, 1, 1, 1},
             {ox + 5, oy + c.bottom, 1, 0, 0, 1, 1, 1, 1}, {ox + 40, oy + c.bottom, 1, 0, 0, 1, 1, 1, 1});
        const std::set<int> rows = rowsTouched(ctx.get());
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(*rows.begin(), c.firstRow);
        EXPECT_EQ(*rows.rbegin(), c.lastRow);
        EXPECT_EQ(static_cast<int>(rows.size()), c.lastRow - c.firstRow + 1);
        // White, opaque, untextured: every pixel is the bytes 255, 255, 255, 0.
        EXPECT_EQ(ctx->renderMethod, ctx->renderMethods[0]);
        EXPECT_EQ(ctx->colourBuffer[(c.lastRow - 1) * w + 6], 0x00FFFFFFu);
    }
    // Equal non-white colours with alpha 0.5: entry 4; plain bytes (C x 127 + D x 128) >> 8.
    PlainVariantsOnly plain;
    Context ctx = screenContext(w, h);
    Software3dSetClearColor(ctx.get(), 0x00646464u);
    Software3dClear(ctx.get());
    const V a{-20, -20, 1, 0, 0, 0.8f, 0.4f, 0.2f, 0.5f}, b{20, -20, 1, 0, 0, 0.8f, 0.4f, 0.2f, 0.5f},
        c{-20, 20, 1, 0, 0, 0.8f, 0.4f, 0.2f, 0.5f};
    draw(ctx.get(), a, b, c);
    EXPECT_EQ(ctx->renderMethod, ctx->renderMethods[4]);
    EXPECT_EQ(ctx->renderMethods[4], Software3dRenderScan_CC_CB);
    const uint8_t* px = reinterpret_cast<const uint8_t*>(&ctx->colourBuffer[10 * w + 15]);
    EXPECT_EQ(px[0], (static_cast<int>(0.2 * 255.0) * 127 + 100 * 128) >> 8);
    EXPECT_EQ(px[2], (static_cast<int>(0.8f * 255.0) * 127 + 100 * 128) >> 8);
}

TEST(Software3d, TextureModesAndStateEdges) {
    const int w = 64, h = 48;
    std::vector<uint32_t> texture(16 * 16, 0xFF336699u);
    Context ctx = screenContext(w, h);
    Software3dBindTexture(ctx.get(), reinterpret_cast<const uint8_t*>(texture.data()), 16, 16, 64, 32);
    // Flat: depth spread 0 -> affine (entry 9). Tilted past a spread of 10 -> perspective (entry 18).
    draw(ctx.get(), {-10, -10, 1, 0, 0, 1, 1, 1, 1}, {10, -10, 1, 1, 0, 1, 1, 1, 1},
         {-10, 10, 1, 0, 1, 1, 1, 1, 1});
    EXPECT_EQ(ctx->renderMethod, ctx->renderMethods[9]);
    EXPECT_EQ(ctx->colourBuffer[20 * w + 25], 0xFF336699u); // white textured opaque copies the texel
    draw(ctx.get(), {-10, -10, 1, 0, 0, 1, 1, 1, 1}, {10, -10, 1.02f, 1, 0, 1, 1, 1, 1},
         {-10, 10, 1, 0, 1, 1, 1, 1, 1});
    EXPECT_EQ(ctx->renderMethod, ctx->renderMethods[18]);

    // Pop on a fresh stack does nothing.
    Context fresh(Software3dCreate(8, 8));
    Software3dPopMatrix(fresh.get());
    EXPECT_EQ(fresh->stackDepth, 0);
    EXPECT_EQ(fresh->modelView->m[0], 1.0f);
    Software3dPushMatrix(fresh.get());
    Software3dTranslate(fresh.get(), 1, 2, 3);
    EXPECT_EQ(fresh->stackDepth, 1);
    Software3dPopMatrix(fresh.get());
    EXPECT_EQ(fresh->modelView->m[12], 0.0f);

    // A viewport larger than the buffer is limited to it; a huge triangle stays inside (ASan).
    Context big(Software3dCreate(640, 480));
    Software3dViewport(big.get(), 0, 0, 2000, 2000);
    EXPECT_EQ(big->rightLimit, 640);
    EXPECT_EQ(big->bottomLimit, 480);
    Software3dFrustum(big.get(), -1, 1, -1, 1, 0, 1000);
    draw(big.get(), {-50, -50, 1, 0, 0, 1, 0, 0, 1}, {50, -50, 1, 0, 0, 0, 1, 0, 1},
         {0, 50, 1, 0, 0, 0, 0, 1, 1});
    EXPECT_NE(big->colourBuffer[240 * 640 + 320], 0u);
}

TEST(Software3d, NearPlaneCuts) {
    // One vertex behind the near plane: the same pixels as the two triangles of the cut quad.
    const int w = 64, h = 48;
    for (bool simd : {true, false}) {
        SCOPED_TRACE(simd ? "sse2" : "plain");
        std::unique_ptr<PlainVariantsOnly> plain(simd ? nullptr : new PlainVariantsOnly);
        Context whole = screenContext(w, h), pieces = screenContext(w, h);
        Software3dFrustum(whole.get(), -1, 1, -1, 1, 0.5f, 100);
        Software3dFrustum(pieces.get(), -1, 1, -1, 1, 0.5f, 100);
        const V behind{0, 0, 0.25f, 0, 0, 1, 1, 1, 1}, p{-0.5f, 0.5f, 1, 0, 0, 1, 1, 1, 1},
            q{0.5f, 0.5f, 1, 0, 0, 1, 1, 1, 1};
        draw(whole.get(), behind, p, q);
        // The cuts at z = 0.5 on behind->p and behind->q (a third of the way).
        auto cut = [](const V& a, const V& b) {
            const float t = (0.5f - a.z) / (b.z - a.z);
            return V{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.5f, 0, 0, 1, 1, 1, 1};
        };
        const V cp = cut(behind, p), cq = cut(behind, q);
        // Sorted by z the pipeline keeps (B, A, V1) and (B, V1, V2) with A on V0->V1, B on V0->V2.
        draw(pieces.get(), cq, cp, p);
        draw(pieces.get(), cq, p, q);
        EXPECT_EQ(std::vector<uint32_t>(whole->colourBuffer, whole->colourBuffer + w * h),
                  std::vector<uint32_t>(pieces->colourBuffer, pieces->colourBuffer + w * h));
        EXPECT_FALSE(rowsTouched(whole.get()).empty());
    }
    // The renderer's own frustum has near 0: a vertex at z = 0 is clipped, nothing divides by zero.
    Context ctx(Software3dCreate(64, 48));
    Software3dViewport(ctx.get(), 0, 0, 64, 48);
    Software3dFrustum(ctx.get(), -1, 1, -1, 1, 0, 1000);
    draw(ctx.get(), {0, -1, 0, 0, 0, 1, 1, 1, 1}, {-1, 1, 1, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 1, 1, 1, 1});
    draw(ctx.get(), {0, 0, -1, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 1, 1, 1, 1});
    EXPECT_FALSE(rowsTouched(ctx.get()).empty());
}

TEST(Software3d, RotatingQuadFramesForReview) {
    // A textured quad turning about the vertical axis through the near plane, as the renderer sets
    // the context up (frustum near 0, model pushed to z = 1).
    const int w = 640, h = 360, tw = 128, th = 128;
    std::vector<uint32_t> texture(tw * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const bool light = ((x / 16) + (y / 16)) % 2 == 0;
            texture[y * tw + x] = light ? 0xFFF0C040u : 0xFF2050A0u;
            if (x < 3 || y < 3 || x >= tw - 3 || y >= th - 3)
                texture[y * tw + x] = 0xFFFFFFFFu;
        }
    Context ctx(Software3dCreate(w, h));
    Software3dSetClearColor(ctx.get(), 0xFF202020u);
    Software3dViewport(ctx.get(), 0, 0, w, h);
    Software3dFrustum(ctx.get(), -1, 1, -1, 1, 0, 1000);
    const std::string dir = std::string(OSTRIVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(dir);
    for (int frame = 0; frame < 7; ++frame) { // 0 to 90 degrees; from 65 on the near edge is behind the eye
        Software3dClear(ctx.get());
        Software3dPushMatrix(ctx.get());
        Software3dRotate(ctx.get(), 15.0f * frame, 0, 1, 0);
        Software3dTranslate(ctx.get(), 0, 0, 2.0f);
        Software3dBindTexture(ctx.get(), reinterpret_cast<const uint8_t*>(texture.data()), tw, th, 4 * tw,
                              32);
        const float s = 2.2f;
        draw(ctx.get(), {-s, -s, 0, 0, 0, 1, 1, 1, 1}, {s, -s, 0, 1, 0, 1, 1, 1, 1},
             {s, s, 0, 1, 1, 1, 1, 1, 1});
        draw(ctx.get(), {-s, -s, 0, 0, 0, 1, 1, 1, 1}, {s, s, 0, 1, 1, 1, 1, 1, 1},
             {-s, s, 0, 0, 1, 1, 1, 1, 1});
        Software3dPopMatrix(ctx.get());
        const std::string name = dir + "/rasteriser_frame" + std::to_string(frame) + ".png";
        ASSERT_TRUE(WritePng(name, reinterpret_cast<const uint8_t*>(ctx->colourBuffer), w, h, 4 * w));
        EXPECT_FALSE(rowsTouched(ctx.get()).empty()) << name;
    }
}

} // namespace
