// The effects renderers at 1280 x 720 drawing the gradient background, the screen's reflection
// and two quads (the 2D and the 3D mix scenes): software (target 60 fps on one core), plain and
// OpenGL on the machine's driver side by side; then OpenGL's read-back at 720p and 1080p, the two
// pixel-pack buffers against a synchronous glReadPixels in the same run, with their ratio. On
// llvmpipe the ratio is reported only: a software rasteriser has no asynchronous transfer to win.
#include "Commanders/GlEffectAnimation.h"
#include "Commanders/RenderEffect.h"
#include "Commanders/RenderGlMac.h"
#include "Commanders/RenderSimple.h"
#include "Commanders/RenderSoftware.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Four bytes a pixel with a fixed pattern, so each run draws the same picture. The conversion to a
// byte wraps: i = 5 gives 7, i = 200 gives 280 and so 24.
std::vector<uint8_t> picture(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 / 5);
    return pixels;
}

// Any kind other than 0 and 1 means OpenGL. The pixel-pack choice is made before Create, so that
// it is known when the renderer sets itself up. Returns null when Create fails, which each caller
// has to check.
std::unique_ptr<RenderBase> makeRenderer(int kind, int width, int height, bool usePbo = true) {
    std::unique_ptr<RenderBase> renderer;
    if (kind == 0)
        renderer = std::make_unique<RenderSoftware>();
    else if (kind == 1)
        renderer = std::make_unique<RenderSimple>();
    else
        renderer = std::make_unique<RenderGlMac>();
    renderer->UsePbo(usePbo);
    if (!renderer->Create(width, height))
        return nullptr;
    const float gradient[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0, 0, 0, 0};
    renderer->SetBackground(gradient);
    return renderer;
}

// args: renderer (0 software, 1 plain, 2 OpenGL), mode (2 or 4).
void BM_EffectsScene(benchmark::State& state) {
    const int kind = int(state.range(0)), mode = int(state.range(1));
    std::unique_ptr<RenderBase> renderer = makeRenderer(kind, kWidth, kHeight);
    if (!renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    // Static, so they are built once for the six argument sets, and the pointers handed to the
    // scene stay valid throughout.
    static const std::vector<uint8_t> screen = picture(1280, 720), camera = picture(640, 480);
    RenderEffect scene;
    scene.Create(renderer.get());
    scene.SetFrame(0, screen.data(), 1280, 720, 32, false);
    scene.SetFrame(1, camera.data(), 640, 480, 32, false);
    // Mode 4 picks the 3D states for both quads; any other value gives the full desktop with the
    // small camera.
    scene.SetFrameState(0, GlEffectAnimation::desktopState(mode == 4 ? GlEffectAnimation::Desktop3d
                                                                       : GlEffectAnimation::DesktopFull));
    scene.SetFrameState(1, GlEffectAnimation::cameraState(1, 0, mode == 4 ? GlEffectAnimation::Camera3d
                                                                            : GlEffectAnimation::CameraSmall));
    std::vector<uint8_t> output(size_t(kWidth) * kHeight * 4);
    bool flip = false;
    for (auto _ : state) {
        renderer->Activate();
        renderer->RenderBegin(output.data());
        scene.DrawAll();
        renderer->RenderEnd();
        renderer->GetBuffer(output.data(), flip);
        benchmark::DoNotOptimize(output.data());
    }
    renderer->Activate();
    // The scene was created on this renderer, so it is taken down first, while the renderer still
    // exists.
    scene.Destroy();
    renderer->Destroy();
    // A rate counter divides by the benchmark's measured time. UseRealTime below makes that the
    // wall clock, so time spent waiting for a graphics driver lowers the fps too.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectsScene)
    ->ArgNames({"renderer", "mode"})
    ->Args({0, 2})->Args({0, 4})->Args({1, 2})->Args({1, 4})->Args({2, 2})->Args({2, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Mean milliseconds per frame, or -1 if no OpenGL renderer could be made. Both transfer methods
// draw the same single quad, so the difference between two results comes from the read-back.
double readBackMs(int width, int height, bool usePbo, int frames) {
    std::unique_ptr<RenderBase> renderer = makeRenderer(2, width, height, usePbo);
    if (!renderer)
        return -1;
    std::vector<uint8_t> output(size_t(width) * height * 4);
    bool flip = false;
    // Four corners of seven values each. The first two values go round the quad: (-1, -1), (-1,
    // 1), (1, 1), (1, -1).
    const RenderBase::ColouredCorners quad = {-1, -1, 0, 1, 0, 0, 1, -1, 1, 0, 0, 1, 0, 1,
                                              1,  1,  0, 0, 0, 1, 1, 1,  -1, 0, 1, 1, 1, 1};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        renderer->RenderBegin(output.data());
        renderer->DrawRect(quad);
        renderer->RenderEnd();
        renderer->GetBuffer(output.data(), flip);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    renderer->Destroy();
    return ms / frames;
}

// arg: output height (720 or 1080).
void BM_OpenGlReadBack(benchmark::State& state) {
    // A 16:9 width from the height: 720 * 16 / 9 = 1280 and 1080 * 16 / 9 = 1920, multiplied first
    // so that nothing is lost to integer division.
    const int height = int(state.range(0)), width = height * 16 / 9;
    double pbo = 0, direct = 0;
    for (auto _ : state) {
        pbo = readBackMs(width, height, true, 60);
        direct = readBackMs(width, height, false, 60);
        if (pbo < 0 || direct < 0) {
            state.SkipWithError("no OpenGL context");
            return;
        }
    }
    state.counters["pbo_ms"] = pbo;
    state.counters["sync_ms"] = direct;
    // Above 1 the pixel-pack buffers win: 6 ms synchronous against 4 ms gives 1.5.
    state.counters["sync/pbo"] = pbo > 0 ? direct / pbo : 0;
}
// A single iteration is enough, since each one already averages 60 frames for either method.
BENCHMARK(BM_OpenGlReadBack)->ArgName("height")->Arg(720)->Arg(1080)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
