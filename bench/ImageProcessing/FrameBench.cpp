// 1080p to 720p by every resize kernel against libyuv's and libswscale's bilinear and box (area)
// scalers; colour transforms per 1080p frame; the anaglyph per 1080p stereo pair. Rates count
// destination pixels.
#include "ImageProcessing/Anaglyph.h"
#include "ImageProcessing/CLinearTransformBgr24_SSE2.h"
#include "ImageProcessing/CLinearTransformBgra32_SSE2.h"
#include "ImageProcessing/CPixelTransformBgr24.h"
#include "ImageProcessing/CPixelTransformBgra32.h"
#include "ImageProcessing/ImageResize.h"

#include "BenchPictures.h"
#include "RatioReporter.h"

#include <libyuv/scale_argb.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int kSrcW = 1920, kSrcH = 1080, kDstW = 1280, kDstH = 720;
const std::string kLabel = "1080p_to_720p";

// Jobs with equal family and label end up in one row of RatioReporter's table, where the first
// variant to run is the base of the ratios. That is why the plain kernel leads its family, and why
// libyuv and swscale, registered last, reuse the names "bilinear" and "area2x". The area3x and
// 24-bit families get no library yardstick.
void registerResize() {
    struct Kernel {
        const char* family;
        const char* variant;
        ResizeKernel fn;
    } kernels[] = {
        {"nearest", "plain", ResizeNearest_32},
        {"bilinear", "plain", ResizeBiline_32},
        {"bilinear", "sse2", ResizeBiline_32_sse2},
        {"area2x", "plain", ResizeBicube_32_2x},
        {"area2x", "sse2", ResizeBicube_32_2x_sse2},
        {"area2x", "mmx_on_sse2", ResizeBicube_32_2x_mmx},
        {"area3x", "plain", ResizeBicube_32_3x},
        {"area3x", "sse2", ResizeBicube_32_3x_sse2},
        {"area3x", "mmx_on_sse2", ResizeBicube_32_3x_mmx},
        {"area2x_24", "plain", ResizeBicube_24_2x},
        {"area2x_24", "mmx_on_sse2", ResizeBicube_24_2x_mmx},
    };
    for (const Kernel& k : kernels) {
        // The pixel size comes from the family name: "area2x_24" contains "_24" and gets 3 bytes,
        // the other families in the table get 4. A 24-bit kernel added without that suffix would
        // run with buffers and strides for 4-byte pixels.
        const bool is24 = std::string(k.family).find("_24") != std::string::npos;
        const int bytes = is24 ? 3 : 4;
        // The job runs only after this function has returned and the table is gone, so the lambda
        // copies the function pointer and the pixel size instead of referring to k.
        RegisterJob(k.family, k.variant, kLabel, double(kDstW) * kDstH,
                    [fn = k.fn, bytes](benchmark::State& state) {
                        // Both buffers are made before the timed loop, so filling and allocating
                        // them stays out of the rate.
                        const std::vector<uint8_t> src = RandomBytes(size_t(bytes) * kSrcW * kSrcH);
                        std::vector<uint8_t> dst(size_t(bytes) * kDstW * kDstH);
                        for (auto _ : state) {
                            // Rows are packed without padding: a source row takes 4 * 1920 = 7680
                            // bytes in 32 bits and 3 * 1920 = 5760 in 24 bits.
                            fn(src.data(), kSrcW, kSrcH, bytes * kSrcW, 0, 0, kSrcW, kSrcH, dst.data(), kDstW,
                               kDstH, bytes * kDstW);
                            // Makes the result count as used, so the compiler has no ground to
                            // drop the scaling.
                            benchmark::DoNotOptimize(dst.data());
                        }
                    });
    }
    // The filter is captured by value for the same reason as the kernel pointer above: the pair is
    // a loop variable, gone when the job runs.
    for (auto [family, filter] :
         {std::pair{"bilinear", libyuv::kFilterBilinear}, std::pair{"area2x", libyuv::kFilterBox}}) {
        RegisterJob(family, "libyuv", kLabel, double(kDstW) * kDstH, [filter](benchmark::State& state) {
            const std::vector<uint8_t> src = RandomBytes(size_t(4) * kSrcW * kSrcH);
            std::vector<uint8_t> dst(size_t(4) * kDstW * kDstH);
            for (auto _ : state) {
                libyuv::ARGBScale(src.data(), 4 * kSrcW, kSrcW, kSrcH, dst.data(), 4 * kDstW, kDstW, kDstH,
                                  filter);
                benchmark::DoNotOptimize(dst.data());
            }
        });
    }
    for (auto [family, flags] : {std::pair{"bilinear", SWS_BILINEAR}, std::pair{"area2x", SWS_AREA}}) {
        RegisterJob(family, "swscale", kLabel, double(kDstW) * kDstH, [flags](benchmark::State& state) {
            // The context is built once ahead of the loop, so setting up the filter is not timed.
            // Source and destination share one pixel format, which leaves scaling as the work
            // measured.
            SwsContext* ctx = sws_getContext(kSrcW, kSrcH, AV_PIX_FMT_BGRA, kDstW, kDstH, AV_PIX_FMT_BGRA,
                                             flags, nullptr, nullptr, nullptr);
            const std::vector<uint8_t> src = RandomBytes(size_t(4) * kSrcW * kSrcH);
            std::vector<uint8_t> dst(size_t(4) * kDstW * kDstH);
            const uint8_t* srcPlanes[1] = {src.data()};
            const int srcStrides[1] = {4 * kSrcW};
            uint8_t* dstPlanes[1] = {dst.data()};
            const int dstStrides[1] = {4 * kDstW};
            for (auto _ : state) {
                sws_scale(ctx, srcPlanes, srcStrides, 0, kSrcH, dstPlanes, dstStrides);
                benchmark::DoNotOptimize(dst.data());
            }
            sws_freeContext(ctx);
        });
    }
}

// All nine coefficients are non-zero, and some are negative. Each row and each column sums to more
// than 1, so bright pixels leave the byte range: with a sum of 1.15, white gives 255 * 1.15 = 293.
// Plain and SSE2 jobs share this matrix, which keeps their rates comparable.
CMatrix3x3<double> colourCorrection() {
    CMatrix3x3<double> m;
    m.x00 = 1.2, m.x10 = -0.1, m.x20 = 0.05, m.x01 = 0.1, m.x11 = 1.1, m.x21 = -0.1, m.x02 = -0.15,
    m.x12 = 0.2, m.x22 = 1.25;
    return m;
}

void registerColourAndAnaglyph() {
    // These jobs keep the picture size, so the rate counts the full 1920 * 1080 = 2073600 pixels
    // per iteration, against 921600 for the resizers.
    const double frame = double(kSrcW) * kSrcH;
    RegisterJob("colour_bgra32", "plain", "1080p", frame, [](benchmark::State& state) {
        const CMatrix3x3<double> m = colourCorrection();
        float c[9];
        for (int k = 0; k < 9; ++k)
            c[k] = static_cast<float>((&m.x00)[k]);
        std::vector<uint8_t> picture = RandomBytes(size_t(4) * kSrcW * kSrcH);
        // The transform gets a single buffer for input and output, and it is not refilled between
        // rounds: from the second round on, the input is the previous result and no longer the
        // random picture.
        for (auto _ : state) {
            CPixelTransformBgra32::TransformPlain(c, picture.data(), kSrcW, kSrcH, 4 * kSrcW);
            benchmark::DoNotOptimize(picture.data());
        }
    });
    RegisterJob("colour_bgra32", "sse2", "1080p", frame, [](benchmark::State& state) {
        // Built outside the loop, so preparing the coefficients is not part of the per-frame cost.
        const CLinearTransformBgra32_SSE2 t(colourCorrection());
        std::vector<uint8_t> picture = RandomBytes(size_t(4) * kSrcW * kSrcH);
        for (auto _ : state) {
            t.Transform(picture.data(), kSrcW, kSrcH, 4 * kSrcW);
            benchmark::DoNotOptimize(picture.data());
        }
    });
    RegisterJob("colour_bgr24", "plain", "1080p", frame, [](benchmark::State& state) {
        const CMatrix3x3<double> m = colourCorrection();
        float c[9];
        for (int k = 0; k < 9; ++k)
            c[k] = static_cast<float>((&m.x00)[k]);
        std::vector<uint8_t> picture = RandomBytes(size_t(3) * kSrcW * kSrcH);
        for (auto _ : state) {
            CPixelTransformBgr24::TransformPlain(c, picture.data(), kSrcW, kSrcH, 3 * kSrcW);
            benchmark::DoNotOptimize(picture.data());
        }
    });
    RegisterJob("colour_bgr24", "sse2", "1080p", frame, [](benchmark::State& state) {
        const CLinearTransformBgr24_SSE2 t(colourCorrection());
        std::vector<uint8_t> picture = RandomBytes(size_t(3) * kSrcW * kSrcH);
        for (auto _ : state) {
            t.Transform(picture.data(), kSrcW, kSrcH, 3 * kSrcW);
            benchmark::DoNotOptimize(picture.data());
        }
    });
    // One pair of 8294400-byte views gives one output picture, and the rate counts the output
    // pixels once, not both inputs. With a single variant in the family, the table shows it as its
    // own base, 1.00x.
    RegisterJob("anaglyph", "dispatch", "1080p_pair", frame, [](benchmark::State& state) {
        const std::vector<uint8_t> left = RandomBytes(size_t(4) * kSrcW * kSrcH, 1);
        const std::vector<uint8_t> right = RandomBytes(left.size(), 2);
        std::vector<uint8_t> out(left.size());
        for (auto _ : state) {
            AnaglyphFrom2Bgr(out.data(), 1, 4 * kSrcW, left.data(), 1, 4 * kSrcW, right.data(), 1, 4 * kSrcW,
                             kSrcW, kSrcH);
            benchmark::DoNotOptimize(out.data());
        }
    });
}

} // namespace

// Jobs have to be registered before RunSpecifiedBenchmarks, which runs what it finds registered.
// The reporter is passed in explicitly so that the ratio table follows the normal output.
int main(int argc, char** argv) {
    registerResize();
    registerColourAndAnaglyph();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
