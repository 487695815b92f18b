// Pixel-format conversions, channel swaps and deinterlacers at 720p and 1080p, plain and SSE2,
// with libyuv and libswscale doing the matching conversions in the same run.
#include "ImageProcessing/ColordepthConvert.h"
#include "ImageProcessing/ColordepthConvertSwap.h"
#include "ImageProcessing/Deinterlace.h"

#include "BenchPictures.h"
#include "RatioReporter.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using PackedFn = void (*)(const uint8_t*, int, int, int, uint8_t*, int);
using PlanarFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, uint8_t*, int, int,
                          int);
using ToPlanarFn = void (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// Measures a plain and an SSE2 function of the same signature on one packed source. pixelBytes is
// the size of a target pixel, v210 selects the longer source rows and half gives target rows of w
// / 2 pixels. The reported Mpix/s counts source pixels, also when half is set.
void registerPacked(const std::string& family, PackedFn plain, PackedFn sse2, int pixelBytes,
                    bool v210 = false, bool half = false) {
    for (auto [variant, fn] : {std::pair{"plain", plain}, std::pair{"sse2", sse2}}) {
        RegisterPerSize(family, variant, [fn, pixelBytes, v210, half](benchmark::State& state, int w, int h) {
            // v210 rows come in blocks of 48 pixels in 128 bytes, rounded up: 1280 pixels need 27
            // blocks, so 3456 bytes, and 1920 need 40, so 5120. The other sources have two bytes
            // per pixel.
            const int srcStride = v210 ? (w + 47) / 48 * 128 : 2 * w;
            const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(srcStride) * h);
            const int dw = half ? w / 2 : w;
            // The target keeps room for h rows even when the rows are halved, which makes 640 * 4
            // * 720 bytes at 720p. Both buffers are made before the loop, so their allocation
            // isn't timed.
            std::vector<uint8_t> dst(static_cast<size_t>(dw) * pixelBytes * h);
            for (auto _ : state) {
                fn(src.data(), w, h, srcStride, dst.data(), dw * pixelBytes);
                // Marks the target as used, so that the compiler can't drop the conversion as dead
                // work.
                benchmark::DoNotOptimize(dst.data());
            }
        });
    }
}

// libswscale from one packed or planar layout to BGRA, with the fast bilinear flags it uses for
// same-size conversions.
void registerSwscale(const std::string& family, AVPixelFormat from, AVPixelFormat to) {
    // Knows three source layouts: planar YUV420P, BGRA at four bytes per pixel and, for whatever
    // else is passed, two bytes per pixel. The target is either YUV420P or four bytes per pixel. A
    // format outside these needs its own stride here first.
    RegisterPerSize(family, "swscale", [from, to](benchmark::State& state, int w, int h) {
        // The context is built ahead of the timed loop, so its setup isn't part of the figures.
        SwsContext* ctx = sws_getContext(w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // Four bytes per pixel is the largest layout in use. Packed 4:2:2 reads the first half of
        // the buffer and planar 4:2:0 the first three eighths.
        const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(4) * w * h);
        std::vector<uint8_t> dst(static_cast<size_t>(4) * w * h);
        // Packed formats use plane 0 alone; the other entries stay null with stride 0.
        const uint8_t* srcPlanes[4] = {src.data(), nullptr, nullptr, nullptr};
        int srcStrides[4] = {0, 0, 0, 0};
        uint8_t* dstPlanes[4] = {dst.data(), nullptr, nullptr, nullptr};
        int dstStrides[4] = {0, 0, 0, 0};
        // Lays out Y, then U, then V without gaps. At 1280x720 Y takes 921600 bytes, so U starts
        // there and V at 1152000, and the chroma rows are 640 bytes long.
        auto planar = [&](const uint8_t* base, const uint8_t** planes, int* strides) {
            planes[0] = base;
            planes[1] = base + w * h;
            planes[2] = base + w * h + w * h / 4;
            strides[0] = w;
            strides[1] = strides[2] = w / 2;
        };
        if (from == AV_PIX_FMT_YUV420P) {
            planar(src.data(), srcPlanes, srcStrides);
        } else {
            srcStrides[0] = from == AV_PIX_FMT_BGRA ? 4 * w : 2 * w;
        }
        if (to == AV_PIX_FMT_YUV420P) {
            // The helper hands back const pointers, while sws_scale wants writable target planes.
            // The cast below is valid because the pointers lead into dst, which isn't const.
            const uint8_t* planes[4] = {};
            planar(dst.data(), planes, dstStrides);
            for (int i = 0; i < 3; ++i) {
                dstPlanes[i] = const_cast<uint8_t*>(planes[i]);
            }
        } else {
            dstStrides[0] = 4 * w;
        }
        for (auto _ : state) {
            // Start row 0 and height h hand over the whole picture as a single slice.
            sws_scale(ctx, srcPlanes, srcStrides, 0, h, dstPlanes, dstStrides);
            benchmark::DoNotOptimize(dst.data());
        }
        sws_freeContext(ctx);
    });
}

// The entries of one conversion share the family string, so their benchmark names differ in the
// variant alone and the same sizes can be compared.
void registerConversions() {
    registerPacked("uyvy_32", ColordepthConvert_uyvy_32, ColordepthConvert_uyvy_32_sse2, 4);
    RegisterPerSize("uyvy_32", "libyuv", [](benchmark::State& state, int w, int h) {
        const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(2) * w * h);
        std::vector<uint8_t> dst(static_cast<size_t>(4) * w * h);
        for (auto _ : state) {
            // libyuv names ARGB after the order within a little-endian word. In memory the bytes
            // lie as B, G, R, A, the same layout as the BGRA that swscale is asked for.
            libyuv::UYVYToARGB(src.data(), 2 * w, dst.data(), 4 * w, w, h);
            benchmark::DoNotOptimize(dst.data());
        }
    });
    registerSwscale("uyvy_32", AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGRA);

    registerPacked("yuvs_32", ColordepthConvert_yuvs_32, ColordepthConvert_yuvs_32_sse2, 4);
    RegisterPerSize("yuvs_32", "libyuv", [](benchmark::State& state, int w, int h) {
        const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(2) * w * h);
        std::vector<uint8_t> dst(static_cast<size_t>(4) * w * h);
        for (auto _ : state) {
            libyuv::YUY2ToARGB(src.data(), 2 * w, dst.data(), 4 * w, w, h);
            benchmark::DoNotOptimize(dst.data());
        }
    });
    registerSwscale("yuvs_32", AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGRA);

    // The next four have a plain and an SSE2 variant but no library counterpart here. The 3 makes
    // the target rows 3 * w bytes long.
    registerPacked("uyvy_24", ColordepthConvert_uyvy_24, ColordepthConvert_uyvy_24_sse2, 3);
    registerPacked("hdyc_32", ColordepthConvert_hdyc_32, ColordepthConvert_hdyc_32_sse2, 4);
    // The last argument switches to the v210 row length, 3456 instead of 2560 source bytes per row
    // at 720p.
    registerPacked("v210_32", ColordepthConvert_v210_32, ColordepthConvert_v210_32_sse2, 4, true);
    // With half set, a target row holds w / 2 pixels, so 2560 bytes at 720p instead of 5120.
    registerPacked("uyvy_32_reduce2x", ColordepthConvert_uyvy_32_reduce2x,
                   ColordepthConvert_uyvy_32_reduce2x_sse2, 4, false, true);

    // The casts give both entries the same pair type, which the braced list needs, and pick the
    // matching signature should a name be overloaded.
    for (auto [variant, fn] :
         {std::pair{"plain", static_cast<PlanarFn>(ColordepthConvert_yuv12_rgb32)},
          std::pair{"sse2", static_cast<PlanarFn>(ColordepthConvert_yuv12_rgb32_sse2)}}) {
        RegisterPerSize("yuv12_rgb32", variant, [fn](benchmark::State& state, int w, int h) {
            // A 4:2:0 picture takes one and a half bytes per pixel, 1382400 bytes at 720p.
            const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(w) * h * 3 / 2);
            std::vector<uint8_t> dst(static_cast<size_t>(4) * w * h);
            const uint8_t* y = src.data();
            for (auto _ : state) {
                // U starts after the w * h bytes of Y, and V a quarter of that later, at w * h * 5
                // / 4. The three source strides follow together, and the last argument is the
                // target stride in bytes.
                fn(y, y + w * h, y + w * h * 5 / 4, w, w / 2, w / 2, dst.data(), w, h, 4 * w);
                benchmark::DoNotOptimize(dst.data());
            }
        });
    }
    RegisterPerSize("yuv12_rgb32", "libyuv", [](benchmark::State& state, int w, int h) {
        const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(w) * h * 3 / 2);
        std::vector<uint8_t> dst(static_cast<size_t>(4) * w * h);
        const uint8_t* y = src.data();
        for (auto _ : state) {
            // libyuv takes each plane followed by its own stride, while the functions above take
            // the three pointers first. The plane offsets are the same.
            libyuv::I420ToARGB(y, w, y + w * h, w / 2, y + w * h * 5 / 4, w / 2, dst.data(), 4 * w, w, h);
            benchmark::DoNotOptimize(dst.data());
        }
    });
    registerSwscale("yuv12_rgb32", AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA);

    for (auto [variant, fn, bytes] :
         {std::tuple{"plain", static_cast<ToPlanarFn>(ColordepthConvert_32_yuv12), 4},
          std::tuple{"sse2_2x", static_cast<ToPlanarFn>(ColordepthConvert_32_yuv12_sse2_2x), 4},
          std::tuple{"sse2", static_cast<ToPlanarFn>(ColordepthConvert_32_yuv12_sse2), 4}}) {
        // bytes sizes the source buffer and isn't passed on to fn.
        RegisterPerSize("32_yuv12", variant, [fn, bytes](benchmark::State& state, int w, int h) {
            const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(bytes) * w * h);
            std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 3 / 2);
            uint8_t* y = dst.data();
            for (auto _ : state) {
                // The argument after the source is w, not a byte count, whereas the libyuv call
                // below passes 4 * w. Each target plane is then followed by its stride.
                fn(src.data(), w, y, w, y + w * h, w / 2, y + w * h * 5 / 4, w / 2, w, h);
                benchmark::DoNotOptimize(dst.data());
            }
        });
    }
    RegisterPerSize("32_yuv12", "libyuv", [](benchmark::State& state, int w, int h) {
        const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(4) * w * h);
        std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 3 / 2);
        uint8_t* y = dst.data();
        for (auto _ : state) {
            libyuv::ARGBToI420(src.data(), 4 * w, y, w, y + w * h, w / 2, y + w * h * 5 / 4, w / 2, w, h);
            benchmark::DoNotOptimize(dst.data());
        }
    });
    // The reverse direction: the source is packed with rows of 4 * w bytes, and the target takes
    // the planar branch.
    registerSwscale("32_yuv12", AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P);

    for (auto [variant, fn] : {std::pair{"plain", static_cast<ToPlanarFn>(ColordepthConvert_24_yuv12)},
                               std::pair{"sse2", static_cast<ToPlanarFn>(ColordepthConvert_24_yuv12_sse2)}}) {
        // The 24-bit source is passed with w as well; the three bytes per pixel show in the buffer
        // size alone.
        RegisterPerSize("24_yuv12", variant, [fn](benchmark::State& state, int w, int h) {
            const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(3) * w * h);
            std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 3 / 2);
            uint8_t* y = dst.data();
            for (auto _ : state) {
                fn(src.data(), w, y, w, y + w * h, w / 2, y + w * h * 5 / 4, w / 2, w, h);
                benchmark::DoNotOptimize(dst.data());
            }
        });
    }
}

// In-place and copying swaps have different signatures, so each kind has its own table and loop.
void registerSwaps() {
    using InPlaceFn = void (*)(uint8_t*, int, int);
    using CopyFn = void (*)(const uint8_t*, uint8_t*, int, int, int);
    for (auto [family, plain, sse2, bytes] :
         {std::tuple{"swap_24", static_cast<InPlaceFn>(ColordepthConvert_swap_24_short),
                     static_cast<InPlaceFn>(ColordepthConvert_swap_24_sse2), 3},
          std::tuple{"swap_32", static_cast<InPlaceFn>(ColordepthConvert_swap_32_short),
                     static_cast<InPlaceFn>(ColordepthConvert_swap_32_sse2), 4}}) {
        for (auto [variant, fn] : {std::pair{"plain", plain}, std::pair{"sse2", sse2}}) {
            RegisterPerSize(family, variant, [fn, bytes](benchmark::State& state, int w, int h) {
                // The buffer is writable because each run swaps the output of the run before it.
                // It is filled once, ahead of the timing, and its rows follow each other without
                // padding.
                std::vector<uint8_t> buffer = RandomBytes(static_cast<size_t>(bytes) * w * h);
                for (auto _ : state) {
                    fn(buffer.data(), w, h);
                    benchmark::DoNotOptimize(buffer.data());
                }
            });
        }
    }
    for (auto [family, plain, sse2, bytes] :
         {std::tuple{"swap_24_copy", static_cast<CopyFn>(ColordepthConvert_swap_24_copy),
                     static_cast<CopyFn>(ColordepthConvert_swap_24_copy_sse2), 3},
          std::tuple{"swap_32_copy", static_cast<CopyFn>(ColordepthConvert_swap_32_copy),
                     static_cast<CopyFn>(ColordepthConvert_swap_32_copy_sse2), 4}}) {
        for (auto [variant, fn] : {std::pair{"plain", plain}, std::pair{"sse2", sse2}}) {
            RegisterPerSize(family, variant, [fn, bytes](benchmark::State& state, int w, int h) {
                const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(bytes) * w * h);
                std::vector<uint8_t> dst(src.size());
                for (auto _ : state) {
                    // One stride is passed, since source and target have rows of the same length:
                    // 3840 bytes for 24-bit and 5120 for 32-bit pixels at 720p.
                    fn(src.data(), dst.data(), w, h, bytes * w);
                    benchmark::DoNotOptimize(dst.data());
                }
            });
        }
    }
}

// Covers three shapes of work: blending a frame into a second buffer, changing a frame in place,
// and combining two half-height fields into a full-height target. Each shape has its own signature
// and so its own registration.
void registerDeinterlacers() {
    using BlendFn = void (*)(const uint8_t*, int, int, int, uint8_t*);
    for (auto [family, plain, sse2, bits] :
         {std::tuple{"blend_32", static_cast<BlendFn>(DeinterlaceBlend_32),
                     static_cast<BlendFn>(DeinterlaceBlend_32_sse2), 32},
          std::tuple{"blend_24", static_cast<BlendFn>(DeinterlaceBlend_24),
                     static_cast<BlendFn>(DeinterlaceBlend_24_sse2), 24},
          std::tuple{"blend_16", static_cast<BlendFn>(DeinterlaceBlend_16),
                     static_cast<BlendFn>(DeinterlaceBlend_16_sse2), 16},
          std::tuple{"blend_v210", static_cast<BlendFn>(DeinterlaceBlend_v210),
                     static_cast<BlendFn>(DeinterlaceBlend_v210_sse2), 20}}) {
        for (auto [variant, fn] : {std::pair{"plain", plain}, std::pair{"sse2", sse2}}) {
            RegisterPerSize(family, variant, [fn, bits](benchmark::State& state, int w, int h) {
                // The value 20 stands for v210, which packs six pixels into 16 bytes. A 1920-pixel
                // row thus takes 320 * 16 = 5120 bytes, where the general formula would give 4800.
                const int stride = bits == 20 ? w / 6 * 16 : w * bits / 8;
                const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(stride) * h);
                std::vector<uint8_t> dst(src.size());
                for (auto _ : state) {
                    fn(src.data(), w, h, stride, dst.data());
                    benchmark::DoNotOptimize(dst.data());
                }
            });
        }
    }
    // This function gets the total byte count and the row stride instead of width and height, so
    // it doesn't fit BlendFn. It joins the blend_32 family under a variant name of its own.
    RegisterPerSize("blend_32", "sse2_whole", [](benchmark::State& state, int w, int h) {
        const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(4) * w * h);
        std::vector<uint8_t> dst(src.size());
        for (auto _ : state) {
            DeinterlaceBlend_sse2(src.data(), static_cast<long>(src.size()), 4 * w, dst.data());
            benchmark::DoNotOptimize(dst.data());
        }
    });
    using DiscardFn = void (*)(uint8_t*, int, int, int);
    for (auto [variant, fn] : {std::pair{"plain", static_cast<DiscardFn>(DeinterlaceDiscard_32)},
                               std::pair{"sse2", static_cast<DiscardFn>(DeinterlaceDiscard_32_sse2)}}) {
        RegisterPerSize("discard_32", variant, [fn](benchmark::State& state, int w, int h) {
            // Filled once before the loop, so from the second run on the function works on a
            // picture it has already processed.
            std::vector<uint8_t> picture = RandomBytes(static_cast<size_t>(4) * w * h);
            for (auto _ : state) {
                fn(picture.data(), w, h, 4 * w);
                benchmark::DoNotOptimize(picture.data());
            }
        });
    }
    // The two functions take their arguments in a different order, and the SSE2 one gets no width,
    // so a flag selects the call instead of a shared function pointer.
    for (bool simd : {false, true}) {
        RegisterPerSize("blendfield_32", simd ? "sse2" : "plain",
                        [simd](benchmark::State& state, int w, int h) {
                            // Each field holds h / 2 rows, 1843200 bytes at 720p. The seeds 1 and
                            // 2 make the fields differ, as equal ones would leave nothing to
                            // blend.
                            const std::vector<uint8_t> a = RandomBytes(static_cast<size_t>(4) * w * h / 2, 1);
                            const std::vector<uint8_t> b = RandomBytes(a.size(), 2);
                            // Room for both fields together, that is a full frame of h rows.
                            std::vector<uint8_t> dst(2 * a.size());
                            for (auto _ : state) {
                                if (simd) {
                                    DeinterlaceBlendField_sse2(a.data(), b.data(), dst.data(), 4 * w, h / 2);
                                } else {
                                    DeinterlaceBlendField_32(a.data(), b.data(), w, h / 2, 4 * w, dst.data());
                                }
                                benchmark::DoNotOptimize(dst.data());
                            }
                        });
    }
}

} // namespace

// The benchmarks have to be registered before the run starts, since the library runs what is in
// its list at that moment.
int main(int argc, char** argv) {
    registerConversions();
    registerSwaps();
    registerDeinterlacers();
    benchmark::Initialize(&argc, argv);
    // Takes the place of the library's default console reporter, and has to stay alive until the
    // run has ended.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
