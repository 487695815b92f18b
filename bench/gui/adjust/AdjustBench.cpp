// The adjustment windows' per-event costs, each beside a yardstick run in the same process:
// - a cropping preview frame (1280x720 and 1920x1080 UYVY and YUYV) through AddPacket, against
//   libswscale converting and scaling the same frame to the same fitted size; a frame dropped by
//   the 50 ms gate against a bare delete;
// - one colour slider step (observer, setting, command through a tree of the program's size, the
//   stage's matrix) against the stage correcting one 1280x720 frame;
// - one level report with eight mixer lines against a no-op command through the same root.
#include "gui/adjust/AudioMixerCommander.h"
#include "gui/adjust/AudioMixerWindow.h"
#include "gui/adjust/ColorCorrectionWindow.h"
#include "gui/adjust/ColorCorrectionWindowCommander.h"
#include "gui/adjust/CroppingBoxCommander.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ToolkitFonts.h"

#include "Commanders/ColorCorrectionCommander.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "capture/CaptureManager.h"
#include "capture/DeviceHandle.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "support/root/FakeAudioGrabber.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

VideoFrame* packedFrame(VideoFrame::Format format, int width, int height) {
    auto* frame = new VideoFrame();
    frame->format = format;
    frame->setSize(width, height);
    frame->bytesPerLine = width * 2;
    frame->allocate(unsigned(width * height * 2), nullptr);
    for (int i = 0; i < width * height * 2; ++i)
        frame->data[i] = char(i * 7);
    return frame;
}

// Keeps every other commander out of the way: a leaf that handles nothing.
struct Leaf : CommandTarget {
    using CommandTarget::CommandTarget;
    void execCommand(Command*) override {}
};

void CropShownFrame(benchmark::State& state) {
    const auto format = VideoFrame::Format(state.range(0));
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    SimulatedCamera camera{false};
    V4l2DeviceBackend backend{camera, camera};
    RegisterDeviceBackend(kStreamingInterface, &backend);
    {
        RecordingRoot root;
        auto manager = std::make_shared<CaptureManager>();
        manager->setRoot(&root);
        root.setCaptureManager(manager);
        root.setGlobal("capture_device", std::string("MacDevice://my_empty:") + SimulatedCamera::kCard);
        CroppingBoxCommander commander(&root);
        root.addCommandTarget(&commander);
        double now = 1000;
        commander.setTimeSource([&] { return now; });
        QTimer::singleShot(0, [&] {
            manager->StopMonitoring();
            for (auto _ : state) {
                state.PauseTiming();
                VideoFrame* frame = packedFrame(format, width, height);
                now += 60;
                state.ResumeTiming();
                commander.AddPacket(frame);
            }
            commander.btnCancelPressed();
        });
        CroppingBoxCmd open;
        root.execCommand(&open);
        root.removeCommandTarget(&commander);
        root.setCaptureManager(nullptr);
    }
    RegisterDeviceBackend(kStreamingInterface, nullptr);
}

void SwsScaleToFitted(benchmark::State& state) {
    const auto format = VideoFrame::Format(state.range(0));
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const int fittedHeight = 480 * height / width;
    std::unique_ptr<VideoFrame> frame(packedFrame(format, width, height));
    SwsContext* context =
        sws_getContext(width, height, format == VideoFrame::UYVY ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUYV422, 480,
                       fittedHeight, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> out(size_t(480) * size_t(fittedHeight) * 4);
    for (auto _ : state) {
        const uint8_t* src[] = {reinterpret_cast<const uint8_t*>(frame->data)};
        const int srcStride[] = {frame->bytesPerLine};
        uint8_t* dst[] = {out.data()};
        const int dstStride[] = {480 * 4};
        sws_scale(context, src, srcStride, 0, height, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(context);
}

void CropDroppedFrame(benchmark::State& state) {
    RecordingRoot root;
    CroppingBoxCommander commander(&root);
    for (auto _ : state) {
        state.PauseTiming();
        auto* frame = new VideoFrame();
        state.ResumeTiming();
        commander.AddPacket(frame);
    }
}

void BareDelete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* frame = new VideoFrame();
        state.ResumeTiming();
        delete frame;
    }
}

void ColourSliderStep(benchmark::State& state) {
    RecordingRoot root;
    std::vector<std::unique_ptr<Leaf>> tree;
    for (int i = 0; i < 60; ++i) {
        tree.push_back(std::make_unique<Leaf>(&root, "Leaf"));
        root.addCommandTarget(tree.back().get());
    }
    ColorCorrectionCommander stage(&root);
    root.addCommandTarget(&stage);
    root.setGlobal("color_correction_enabled", "true");
    ColorCorrectionWindowCommander commander(&root);
    root.addCommandTarget(&commander);
    commander.initialize();
    ShowColorCorrectionCmd show;
    root.execCommand(&show);
    int value = 0;
    for (auto _ : state) {
        commander.window()->lumaSlider->setValue(value);
        value = (value + 1) % 1024;
    }
    root.removeCommandTarget(&commander);
    root.removeCommandTarget(&stage);
    for (auto& leaf : tree)
        root.removeCommandTarget(leaf.get());
}

void ColourStageFrame(benchmark::State& state) {
    RecordingRoot root;
    ColorCorrectionCommander stage(&root);
    Leaf sink(&root, "Sink");
    stage.ConnectTo(sink, 0, 0);
    stage.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
    ColorCorrectionSettingsCmd set;
    set.lumaFactor = 0.5;
    stage.execCommand(&set);
    for (auto _ : state) {
        state.PauseTiming();
        auto* frame = new VideoFrame();
        frame->format = VideoFrame::RGB32;
        frame->setSize(1280, 720);
        frame->bytesPerLine = 1280 * 4;
        frame->allocate(1280 * 720 * 4, nullptr);
        std::memset(frame->data, 0x70, 1280 * 720 * 4);
        state.ResumeTiming();
        stage.ReceivePacket(frame, 0);
    }
}

void MixerMeterReport(benchmark::State& state) {
    RecordingRoot root;
    FakeAudioGrabber grabber(&root);
    root.addCommandTarget(&grabber);
    for (int i = 0; i < 8; ++i) {
        grabber.addDevice("Microphone " + std::to_string(i), "mic-" + std::to_string(i));
        grabber.addChannel("mic-" + std::to_string(i), i);
    }
    AudioMixerCommander commander(&root);
    root.addCommandTarget(&commander);
    ShowAudioMixerCmd show;
    show.show = true;
    root.execCommand(&show);
    int source = 0;
    for (auto _ : state) {
        AudioMixerUvMeterValueCmd report;
        report.sourceId = source;
        report.channels = 2;
        report.level0 = -12;
        report.level1 = -14;
        root.execCommand(&report);
        source = (source + 1) % 8;
        QCoreApplication::processEvents();
    }
    commander.closeWindow();
    root.removeCommandTarget(&commander);
    root.removeCommandTarget(&grabber);
}

void NoOpGuiCommand(benchmark::State& state) {
    RecordingRoot root;
    FakeAudioGrabber grabber(&root);
    root.addCommandTarget(&grabber);
    for (auto _ : state) {
        GetMainWindowCmd noOp;
        root.execCommand(&noOp);
        QCoreApplication::processEvents();
    }
    root.removeCommandTarget(&grabber);
}

void frames(benchmark::internal::Benchmark* b) {
    for (int format : {int(VideoFrame::UYVY), int(VideoFrame::YUVS422)})
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}})
            b->Args({format, w, h});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(CropShownFrame)->Apply(frames);
BENCHMARK(SwsScaleToFitted)->Apply(frames);
BENCHMARK(CropDroppedFrame);
BENCHMARK(BareDelete);
BENCHMARK(ColourSliderStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(ColourStageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixerMeterReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(NoOpGuiCommand)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows' skins: without them the cropping window has no preview area to fit frames into.
    installToolkitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
