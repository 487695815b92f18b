// The device configuration's capture-thread cost per 1080p frame: DeviceConfigWndCommander::AddPacket
// with the card window running, for a frame it shows (converted and scaled into the 84 x 47 preview)
// and one the preview's pace drops, UYVY and V210, against libswscale taking the same UYVY frame to
// 84 x 47 BGRA (fast bilinear), and for V210 libavcodec's v210 decoder followed by that scaling
// (aim: shown frames at most 1.0 times the yardstick, dropped frames under 2 microseconds).
#include "gui/preferences/DeviceConfigCard.h"
#include "gui/preferences/DeviceConfigDevices.h"
#include "gui/preferences/DeviceConfigWndCommander.h"

#include "gui/widgets/ToolkitFonts.h"

#include "Control/CaptureDeviceInfo.h"
#include "Control/CaptureInputInfo.h"
#include "Control/VideoFrame.h"
#include "support/root/RecordingRoot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kPreviewW = 84;
constexpr int kPreviewH = 47;
constexpr double kMinTime = 0.3;

// A card with no inputs that does nothing: the window opens on it and the frames come from the
// benchmark.
class QuietCard : public DeviceConfigCard {
public:
    std::string GetName() override { return "Bench card"; }
    std::string deviceName() override { return "Bench card"; }
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override { inputs.clear(); }
    bool ActivateVideoInput(int64_t) override { return true; }
    int64_t GetActiveVideoInput() override { return -1; }
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override { inputs.clear(); }
    bool ActivateAudioInput(int64_t) override { return true; }
    int64_t GetActiveAudioInput() override { return -1; }
    void GetVideoInputMediaTypes(int64_t, Types& types) override { types.clear(); }
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return nullptr; }
    void SetMediaType(const std::shared_ptr<MediaTypeBase>&) override {}
    void StartMonitoring() override {}
    void StopMonitoring() override {}
    void RenderAudioToSpeakers(bool) override {}
    void EnableAudioGrabbing() override {}
    void DisableAudioGrabbing() override {}
    void GetSDIChannels(int& left, int& right) override {
        left = 1;
        right = 2;
    }
    void SetSDIChannels(int, int) override {}
};

class QuietDevices : public DeviceConfigDevices {
public:
    bool SelectDevice(const std::string&) override { return true; }
    bool UnserializeDeviceConfig(const std::string&) override { return true; }
    std::string SerializeDeviceConfig() override { return {}; }
    void SetVideoAllocator(CommandTarget*) override {}
    void SetAudioAllocator(CommandTarget*) override {}
    void SetAudioVolume(int, bool) override {}
    void GetResolution(long& width, long& height) override {
        width = kW;
        height = kH;
    }
    std::shared_ptr<DeviceConfigCard> card() override { return m_card; }
    void GetMediaTypes(Types& types) override { types.clear(); }
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return nullptr; }
    void SetMediaType(const std::shared_ptr<MediaTypeBase>&) override {}
    void GetSelectedDevice(CaptureDeviceInfo&) override {}
    void ShowConfigurationPanel(const CaptureDeviceInfo&) override {}

private:
    std::shared_ptr<DeviceConfigCard> m_card = std::make_shared<QuietCard>();
};

// The preview's clock: moving on by more than its pace at every reading (every frame shown), or
// standing still (every frame after the first dropped).
double s_clock = 0.0;
double s_step = 0.0;
double benchClock() {
    return s_clock += s_step;
}

// A 1080p picture: grey UYVY with a ramp, and the same picture packed as V210.
struct Pictures {
    Pictures() : uyvy(size_t(kW) * 2 * kH), v210(size_t(v210Stride) * kH) {
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = uyvy.data() + size_t(y) * kW * 2;
            for (int x = 0; x < kW * 2; x += 4) {
                row[x] = 128;
                row[x + 1] = uint8_t(16 + (x / 4 + y) % 220);
                row[x + 2] = 128;
                row[x + 3] = uint8_t(16 + (x / 4 + y + 1) % 220);
            }
        }
        // Six pixels in four 32-bit words of three 10-bit samples: Cb Y Cr, Y Cb Y, Cr Y Cb, Y Cr Y.
        for (int y = 0; y < kH; ++y) {
            const uint8_t* from = uyvy.data() + size_t(y) * kW * 2;
            auto* to = reinterpret_cast<uint32_t*>(v210.data() + size_t(y) * v210Stride);
            for (int x = 0; x + 6 <= kW; x += 6) {
                uint32_t s[12];
                for (int i = 0; i < 12; ++i)
                    s[i] = uint32_t(from[x * 2 + i]) << 2;
                *to++ = s[0] | s[1] << 10 | s[2] << 20;
                *to++ = s[3] | s[4] << 10 | s[5] << 20;
                *to++ = s[6] | s[7] << 10 | s[8] << 20;
                *to++ = s[9] | s[10] << 10 | s[11] << 20;
            }
        }
    }
    // 48 pixels to each 128-byte group.
    static constexpr int v210Stride = (kW + 47) / 48 * 128;
    std::vector<uint8_t> uyvy;
    std::vector<uint8_t> v210;
};

// A card's frame over the given buffer, as the capture thread hands it over.
VideoFrame* cardFrame(VideoFrame::Format format, std::vector<uint8_t>& buffer, int stride) {
    auto* frame = new VideoFrame();
    frame->format = format;
    frame->setSize(kW, kH);
    frame->bytesPerLine = stride;
    frame->data = reinterpret_cast<char*>(buffer.data());
    frame->length = uint32_t(buffer.size());
    frame->externalBuffer = true;
    return frame;
}

// libswscale taking the UYVY picture straight to the preview's size.
void swscaleUyvy(benchmark::State& state, const Pictures& pictures) {
    SwsContext* scale = sws_getContext(kW, kH, AV_PIX_FMT_UYVY422, kPreviewW, kPreviewH, AV_PIX_FMT_BGRA,
                                       SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> out(size_t(kPreviewW) * kPreviewH * 4);
    const uint8_t* src[4] = {pictures.uyvy.data()};
    const int srcStride[4] = {kW * 2};
    uint8_t* dst[4] = {out.data()};
    const int dstStride[4] = {kPreviewW * 4};
    for (auto _ : state) {
        sws_scale(scale, src, srcStride, 0, kH, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(scale);
}

// libavcodec's v210 decoder, then libswscale to the preview's size.
void decodeV210ThenSwscale(benchmark::State& state, Pictures& pictures) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_V210);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        state.SkipWithError("no v210 decoder");
        return;
    }
    context->width = kW;
    context->height = kH;
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("the v210 decoder did not open");
        avcodec_free_context(&context);
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    std::vector<uint8_t> out(size_t(kPreviewW) * kPreviewH * 4);
    uint8_t* dst[4] = {out.data()};
    const int dstStride[4] = {kPreviewW * 4};
    SwsContext* scale = nullptr;
    for (auto _ : state) {
        packet->data = pictures.v210.data();
        packet->size = int(pictures.v210.size());
        if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, decoded) < 0) {
            state.SkipWithError("the v210 decoder refused the picture");
            break;
        }
        scale = sws_getCachedContext(scale, kW, kH, AVPixelFormat(decoded->format), kPreviewW, kPreviewH,
                                     AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        sws_scale(scale, decoded->data, decoded->linesize, 0, kH, dst, dstStride);
        av_frame_unref(decoded);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(scale);
    av_frame_free(&decoded);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

struct Source {
    const char* name;
    VideoFrame::Format format;
    std::vector<uint8_t>* buffer;
    int stride;
};

// The commander handed one card frame after another; every one shown, or every one dropped.
void addPackets(benchmark::State& state, DeviceConfigWndCommander& commander, const Source& source,
                bool shown) {
    s_step = shown ? 41.0 : 0.0;
    for (auto _ : state)
        commander.AddPacket(cardFrame(source.format, *source.buffer, source.stride));
    state.counters["shown"] = commander.previewFramesShown();
}

void registerAll(DeviceConfigWndCommander& commander, Pictures& pictures) {
    const Source sources[] = {{"UYVY", VideoFrame::UYVY, &pictures.uyvy, kW * 2},
                              {"V210", VideoFrame::V210, &pictures.v210, Pictures::v210Stride}};
    for (const Source& source : sources) {
        const std::string family = std::string("AddPacket_1080p/") + source.name;
        if (source.format == VideoFrame::UYVY)
            benchmark::RegisterBenchmark((family + "/swscale_to_84x47_bgra").c_str(), swscaleUyvy,
                                         std::cref(pictures))
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(kMinTime);
        else
            benchmark::RegisterBenchmark((family + "/v210_decode_then_swscale").c_str(),
                                         decodeV210ThenSwscale, std::ref(pictures))
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(kMinTime);
        for (const bool shown : {true, false})
            benchmark::RegisterBenchmark(
                (family + (shown ? "/AddPacket_shown" : "/AddPacket_dropped")).c_str(), addPackets,
                std::ref(commander), source, shown)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(kMinTime);
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installToolkitFonts();
    benchmark::Initialize(&argc, argv);

    RecordingRoot root;
    DeviceConfigWndCommander commander(&root, "DeviceConfigWndCommander");
    root.addCommandTarget(&commander);
    commander.setDevices(std::make_shared<QuietDevices>());
    commander.setClock(&benchClock);
    commander.initialize();
    Pictures pictures;
    registerAll(commander, pictures);

    // The benchmarks run inside the card window's modal run, as the capture thread's frames do.
    QTimer::singleShot(0, [&commander] {
        benchmark::RunSpecifiedBenchmarks();
        commander.btnCancelPressed();
    });
    std::string config;
    int left = 1;
    int right = 2;
    commander.ExecCaptureDeviceConfig("bench-card", config, left, right);
    benchmark::Shutdown();
    root.removeCommandTarget(&commander);
    return 0;
}
