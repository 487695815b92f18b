// Frames per second of the software rasteriser drawing two textured quads at 1280x720, the way
// the effects stage's software renderer sets it up, with the plain and the SSE2 span fillers.
#include "ImageProcessing/CpuFeatures.h"
#include "ImageProcessing/Software3d.h"

#include "BenchPictures.h"
#include "RatioReporter.h"

namespace {

// Splits the square into two triangles that share the diagonal from the (-half, -half) corner to
// the (+half, +half) corner. A vertex is nine numbers: x, y, z, then u, v, then three colour
// factors of 1 and alpha. The shared corners must carry identical values in both calls, or a seam
// would show along the diagonal.
void drawQuad(Software3d* ctx, float cx, float cy, float half, float alpha) {
    Software3dDrawPoly(ctx, cx - half, cy - half, 0, 0, 0, 1, 1, 1, alpha, cx + half, cy - half, 0, 1, 0, 1,
                       1, 1, alpha, cx + half, cy + half, 0, 1, 1, 1, 1, 1, alpha);
    Software3dDrawPoly(ctx, cx - half, cy - half, 0, 0, 0, 1, 1, 1, alpha, cx + half, cy + half, 0, 1, 1, 1,
                       1, 1, alpha, cx - half, cy + half, 0, 0, 1, 1, 1, 1, alpha);
}

void registerRasteriser() {
    const int w = 1280, h = 720;
    // Plain comes first, so it is the base of the ratios in both families.
    for (bool simd : {false, true}) {
        for (float angle : {0.0f, 30.0f}) {
            const std::string family = angle == 0 ? "two_quads_flat" : "two_quads_turned";
            RegisterJob(family, simd ? "sse2" : "plain", "1280x720", double(w) * h,
                        [simd, angle, w, h](benchmark::State& state) {
                            // The switch covers only the creation of the context and is reset
                            // before drawing, so the variant rests on the context choosing its
                            // span fillers in Software3dCreate. The reset also keeps the setting
                            // from leaking into later jobs.
                            SetSimdDisabledForTesting(!simd);
                            Software3d* ctx = Software3dCreate(w, h);
                            SetSimdDisabledForTesting(false);
                            Software3dViewport(ctx, 0, 0, w, h);
                            Software3dFrustum(ctx, -1, 1, -1, 1, 0, 1000);
                            const std::vector<uint8_t> texture = RandomBytes(size_t(4) * 640 * 360);
                            for (auto _ : state) {
                                Software3dClear(ctx);
                                // Saving and restoring the matrix keeps frames alike; otherwise
                                // the 30 degree turn would add up to 60 in the second frame.
                                Software3dPushMatrix(ctx);
                                Software3dRotate(ctx, angle, 0, 1, 0);
                                Software3dTranslate(ctx, 0, 0, 1);
                                Software3dBindTexture(ctx, texture.data(), 640, 360, 640 * 4, 32);
                                drawQuad(ctx, -0.45f, 0, 0.5f, 1.0f); // opaque
                                // Drawn second because it blends over the first: before the
                                // transform the quads span x from -0.95 to 0.05 and from -0.05 to
                                // 0.95, so they overlap in a strip 0.1 wide.
                                drawQuad(ctx, 0.45f, 0, 0.5f, 0.6f);  // blended
                                Software3dPopMatrix(ctx);
                                benchmark::DoNotOptimize(ctx->colourBuffer);
                            }
                            Software3dDestroy(ctx);
                            // One iteration is one frame, so 300 iterations in 2 seconds are
                            // reported as 150 frames/s.
                            state.counters["frames/s"] = benchmark::Counter(
                                static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
                        });
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    registerRasteriser();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
