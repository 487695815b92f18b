// One 1080p UYVY camera frame through the stages' pixel work for a three-profile broadcast: to
// RGB32, scaled to 720p, two profile copies (856 x 482 and 424 x 240) and three YUV12 conversions,
// in total and per step, beside libswscale (area filter) and libyuv (box filter) doing the same.
#include "Commanders/ColorspaceConverterCommander.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/ColordepthConvert.h"
#include "ImageProcessing/ImageResize.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;
struct Size {
    int w, h;
};
// Entry 0 is scaled from the camera frame, and the other two are scaled from entry 0. Ours writes
// 1280 and 720 out as numbers in several calls, so a change to entry 0 must be made there as well.
constexpr Size kProfiles[] = {{1280, 720}, {856, 482}, {424, 240}};

// The fixed seed gives the same bytes in each run, so timings from different runs refer to the
// same picture.
std::vector<uint8_t> randomBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::mt19937 random(7);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// The one source picture that all three contestants read, 1920 * 1080 * 2 = 4147200 bytes. It is
// built on first use and must not be written to.
const std::vector<uint8_t>& uyvy() {
    static const std::vector<uint8_t> picture = randomBytes(size_t(kW) * kH * 2);
    return picture;
}

// The program's own stages. The target buffers are sized once in the constructor, four bytes a
// pixel for RGB32 and one and a half for YUV12, so scaling and YUV conversion are timed without
// allocating them.
struct Ours {
    std::vector<uint8_t> scaled[3];
    std::vector<uint8_t> yuv[3];
    Ours() {
        for (int i = 0; i < 3; ++i) {
            scaled[i].resize(size_t(kProfiles[i].w) * kProfiles[i].h * 4);
            yuv[i].resize(size_t(kProfiles[i].w) * kProfiles[i].h * 3 / 2);
        }
    }
    // Wraps the shared picture in a frame without copying it and returns the converted frame,
    // which the caller owns. scale() reads the result as 1920 x 1080 with rows of 7680 bytes, so
    // it has to keep the full size whatever the 1280 and 720 passed here do.
    std::unique_ptr<VideoFrame> toRgb() {
        VideoFrame frame;
        frame.format = VideoFrame::UYVY;
        frame.setSize(kW, kH);
        frame.bytesPerLine = kW * 2;
        // data is not const, hence the cast. The bytes belong to the static vector in uyvy(),
        // which is why externalBuffer is set: the frame must not free them.
        frame.data = reinterpret_cast<char*>(const_cast<uint8_t*>(uyvy().data()));
        frame.length = unsigned(uyvy().size());
        frame.externalBuffer = true;
        return std::unique_ptr<VideoFrame>(
            ColorspaceConverterCommander::ColorspaceConvertToRgb(frame, 1280, 720));
    }
    // Fills scaled[0], from which copies() makes the smaller profiles and toYuv() its first
    // picture.
    void scale(const uint8_t* rgb) {
        ImageResize(rgb, kW, kH, kW * 4, 0, 0, kW, kH, scaled[0].data(), 1280, 720, 1280 * 4, 32, 3);
    }
    // Starts at 1 because entry 0 is the 720p picture itself. It reads scaled[0], so in a full
    // pass scale() has to come first.
    void copies() {
        for (int i = 1; i < 3; ++i) {
            // The profile's own ratio is given for both aspect arguments: 856 / 482 is about
            // 1.776, a little under the source's 16:9 at 1.778.
            const double aspect = double(kProfiles[i].w) / kProfiles[i].h;
            ImageResizeAspect(scaled[0].data(), 1280, 720, 1280 * 4, 0, 0, 1280, 720, scaled[i].data(),
                              kProfiles[i].w, kProfiles[i].h, kProfiles[i].w * 4, 32, aspect, aspect, 3, 0, 0,
                              0);
        }
    }
    void toYuv() {
        for (int i = 0; i < 3; ++i)
            ColordepthConvert_RGB_yuv12(scaled[i].data(), yuv[i].data(), kProfiles[i].w, kProfiles[i].h, 32,
                                        0);
    }
};

// Steps 0 to 3 time one stage each, and any other value runs the whole chain in its required
// order. The conversion before the loop gives step 1 its input without timing it.
void oursStep(benchmark::State& state, int step) {
    Ours ours;
    auto rgb = ours.toRgb();
    for (auto _ : state) {
        switch (step) {
        case 0:
            rgb = ours.toRgb();
            break;
        case 1:
            ours.scale(reinterpret_cast<const uint8_t*>(rgb->data));
            break;
        case 2:
            ours.copies();
            break;
        case 3:
            ours.toYuv();
            break;
        default: {
            // The new frame is made before the assignment frees the old one, so two converted
            // frames exist for a moment.
            rgb = ours.toRgb();
            ours.scale(reinterpret_cast<const uint8_t*>(rgb->data));
            ours.copies();
            ours.toYuv();
        }
        }
        // Tells the compiler that memory may be read from outside, so that it cannot drop writes
        // whose results nobody uses.
        benchmark::ClobberMemory();
    }
}

// libswscale doing the same chain. The contexts are created with the object and reused in each
// run(), so their costly set-up stays out of the timing.
struct Swscale {
    SwsContext* toBgra = sws_getContext(kW, kH, AV_PIX_FMT_UYVY422, kW, kH, AV_PIX_FMT_BGRA, SWS_AREA,
                                        nullptr, nullptr, nullptr);
    SwsContext* scale[3] = {};
    SwsContext* toYuv[3] = {};
    std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t(kW) * kH * 4);
    std::vector<uint8_t> scaled[3];
    std::vector<uint8_t> yuv[3];
    Swscale() {
        for (int i = 0; i < 3; ++i) {
            // The same cascade as in Ours: 720p from the camera frame, the smaller two from 720p.
            // A context is tied to its sizes, so run() has to repeat this choice exactly.
            const Size from = i == 0 ? Size{kW, kH} : kProfiles[0];
            scale[i] = sws_getContext(from.w, from.h, AV_PIX_FMT_BGRA, kProfiles[i].w, kProfiles[i].h,
                                      AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
            toYuv[i] =
                sws_getContext(kProfiles[i].w, kProfiles[i].h, AV_PIX_FMT_BGRA, kProfiles[i].w,
                               kProfiles[i].h, AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
            scaled[i].resize(size_t(kProfiles[i].w) * kProfiles[i].h * 4);
            yuv[i].resize(size_t(kProfiles[i].w) * kProfiles[i].h * 3 / 2);
        }
    }
    // Frees the seven contexts made above. sws_freeContext accepts null, so one that could not be
    // created does no harm here.
    ~Swscale() {
        sws_freeContext(toBgra);
        for (int i = 0; i < 3; ++i) {
            sws_freeContext(scale[i]);
            sws_freeContext(toYuv[i]);
        }
    }
    void run() {
        // libswscale takes up to four planes. A packed format uses only the first, and the rest of
        // each array is zeroed by the initialiser.
        const uint8_t* src[4] = {uyvy().data()};
        int srcStride[4] = {kW * 2};
        uint8_t* dst[4] = {bgra.data()};
        int dstStride[4] = {kW * 4};
        sws_scale(toBgra, src, srcStride, 0, kH, dst, dstStride);
        // The order counts: pass 0 writes scaled[0], which passes 1 and 2 read.
        for (int i = 0; i < 3; ++i) {
            const Size from = i == 0 ? Size{kW, kH} : kProfiles[0];
            const uint8_t* in[4] = {i == 0 ? bgra.data() : scaled[0].data()};
            int inStride[4] = {from.w * 4};
            uint8_t* out[4] = {scaled[i].data()};
            int outStride[4] = {kProfiles[i].w * 4};
            sws_scale(scale[i], in, inStride, 0, from.h, out, outStride);
        }
        for (int i = 0; i < 3; ++i) {
            const int w = kProfiles[i].w, h = kProfiles[i].h;
            const uint8_t* in[4] = {scaled[i].data()};
            int inStride[4] = {w * 4};
            // Y, U and V lie one after the other. For 1280 x 720, Y takes 921600 bytes, U starts
            // there and takes 230400, and V starts at 1152000. The profile sizes are even, so the
            // divisions leave no remainder.
            uint8_t* out[4] = {yuv[i].data(), yuv[i].data() + w * h, yuv[i].data() + w * h + w * h / 4};
            int outStride[4] = {w, w / 2, w / 2};
            sws_scale(toYuv[i], in, inStride, 0, h, out, outStride);
        }
    }
};

// libyuv doing the same chain into buffers of the same sizes. It needs no contexts, only the
// memory allocated here before the timing starts.
struct LibYuv {
    std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t(kW) * kH * 4);
    std::vector<uint8_t> scaled[3];
    std::vector<uint8_t> yuv[3];
    LibYuv() {
        for (int i = 0; i < 3; ++i) {
            scaled[i].resize(size_t(kProfiles[i].w) * kProfiles[i].h * 4);
            yuv[i].resize(size_t(kProfiles[i].w) * kProfiles[i].h * 3 / 2);
        }
    }
    void run() {
        // libyuv names ARGB after the little-endian word, so the bytes lie as B, G, R, A, the same
        // layout as the BGRA that Swscale asks for.
        libyuv::UYVYToARGB(uyvy().data(), kW * 2, bgra.data(), kW * 4, kW, kH);
        for (int i = 0; i < 3; ++i) {
            const Size from = i == 0 ? Size{kW, kH} : kProfiles[0];
            libyuv::ARGBScale(i == 0 ? bgra.data() : scaled[0].data(), from.w * 4, from.w, from.h,
                              scaled[i].data(), kProfiles[i].w * 4, kProfiles[i].w, kProfiles[i].h,
                              libyuv::kFilterBox);
        }
        for (int i = 0; i < 3; ++i) {
            const int w = kProfiles[i].w, h = kProfiles[i].h;
            uint8_t* y = yuv[i].data();
            // The same packed plane layout as in Swscale: U follows w * h bytes of Y, and V
            // follows another w * h / 4. The chroma rows are w / 2 bytes long.
            libyuv::ARGBToI420(scaled[i].data(), w * 4, y, w, y + w * h, w / 2, y + w * h + w * h / 4, w / 2,
                               w, h);
        }
    }
};

// The object is made outside the loop, so only the pixel work of one frame is timed per iteration.
void swscaleTotal(benchmark::State& state) {
    Swscale swscale;
    for (auto _ : state) {
        swscale.run();
        benchmark::ClobberMemory();
    }
}

void libyuvTotal(benchmark::State& state) {
    LibYuv yuv;
    for (auto _ : state) {
        yuv.run();
        benchmark::ClobberMemory();
    }
}

// Prints the totals' ratios after the usual console table.
class StagesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Takes only plain runs, since means and deviations are reported through the same call. If
        // a benchmark is repeated, its last run is kept.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_ms[run.benchmark_name()] = run.GetAdjustedRealTime(); // every run reports in ms
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double ours = m_ms["Stages/ours/total"];
        const double swscale = m_ms["Stages/swscale/total"];
        const double yuv = m_ms["Stages/libyuv/total"];
        // Without our total, for example when a filter left it out, there is nothing to divide by
        // and the summary is dropped.
        if (ours <= 0)
            return;
        // Each ratio is the other library's time over ours, so above 1 means ours is faster: 12 ms
        // against 4 ms prints 3.00x.
        std::printf(
            "\nper 1080p UYVY frame: ours %.2f ms, libswscale %.2f ms (ours %.2fx faster, target 2x), "
            "libyuv %.2f ms (%.2fx)\n",
            ours, swscale, swscale / ours, yuv, yuv / ours);
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv) {
    const char* steps[] = {"to RGB32", "scale to 720p", "profile copies", "YUV12 x3"};
    // The index serves both as the name in steps and as the step number in oursStep, so the two
    // lists must keep the same order.
    for (int step = 0; step < 4; ++step)
        benchmark::RegisterBenchmark((std::string("Stages/ours/") + steps[step]).c_str(), oursStep, step)
            ->Unit(benchmark::kMillisecond);
    // 4 falls through to oursStep's default case, the whole chain. StagesReporter looks up this
    // name and the two below letter for letter, and it prints them as milliseconds, so the unit
    // must stay as well.
    benchmark::RegisterBenchmark("Stages/ours/total", oursStep, 4)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stages/swscale/total", swscaleTotal)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stages/libyuv/total", libyuvTotal)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    StagesReporter reporter;
    // Runs what was registered above and passes the results to the reporter, whose Finalize prints
    // the comparison after the last one.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
