// The adjustment windows' per-event costs, each beside a yardstick run in the same process:
// - a cropping preview frame (1280x720 and 1920x1080 UYVY and YUYV) through AddPacket, against
//   libswscale converting and scaling the same frame to the same fitted size; a frame dropped by
//   the 50 ms gate against a bare delete;
// - one colour slider step (observer, setting, command through a tree of the program's size, the
//   stage's matrix) against the stage correcting one 1280x720 frame;
// - one level report with eight mixer lines against a no-op command through the same root;
// - the GUI thread's load with eight sources and the master reporting at the meters' rate, posted
//   from a producer thread as the audio mixer posts them, against the idle event loop.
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

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Builds a 4:2:2 packed frame at two bytes a pixel, so 1280x720 gives lines of 2560 bytes and a
// buffer of 1,843,200. The caller owns the result and must delete it or hand it on.
VideoFrame* packedFrame(VideoFrame::Format format, int width, int height) {
    auto* frame = new VideoFrame();
    frame->format = format;
    frame->setSize(width, height);
    frame->bytesPerLine = width * 2;
    frame->allocate(unsigned(width * height * 2), nullptr);
    // The value wraps in a char, so the pattern repeats every 256 bytes; the picture is not flat,
    // and it is the same in each run.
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
    // The registry gets a pointer to a local, so the entry has to be cleared before this function
    // returns.
    RegisterDeviceBackend(kStreamingInterface, &backend);
    {
        // This scope destroys the commander, manager and root while the backend and camera still
        // exist.
        RecordingRoot root;
        auto manager = std::make_shared<CaptureManager>();
        manager->setRoot(&root);
        root.setCaptureManager(manager);
        root.setGlobal("capture_device", std::string("MacDevice://my_empty:") + SimulatedCamera::kCard);
        CroppingBoxCommander commander(&root);
        root.addCommandTarget(&commander);
        double now = 1000;
        // The commander reads this variable as its clock, so the benchmark decides how much time
        // passes between frames without sleeping.
        commander.setTimeSource([&] { return now; });
        // Queued before the open command because a zero timer fires only when events are
        // processed. Nothing after that command processes events here, so the measured loop has to
        // run inside execCommand(&open).
        QTimer::singleShot(0, [&] {
            manager->StopMonitoring();
            for (auto _ : state) {
                state.PauseTiming();
                VideoFrame* frame = packedFrame(format, width, height);
                // Each step of 60 clears the 50 ms gate: the frames arrive at 1060, 1120, 1180 and
                // so on. A step below 50 would measure dropped frames instead.
                now += 60;
                state.ResumeTiming();
                // AddPacket takes the frame over, which is why each pass builds a new one, outside
                // the timed part.
                commander.AddPacket(frame);
            }
            // Closes the box once the timing is over, so that the open command below can return.
            commander.btnCancelPressed();
        });
        CroppingBoxCmd open;
        root.execCommand(&open);
        // The commander is destroyed before the root, being declared after it, so it must leave
        // the root's list first.
        root.removeCommandTarget(&commander);
        root.setCaptureManager(nullptr);
    }
    RegisterDeviceBackend(kStreamingInterface, nullptr);
}

void SwsScaleToFitted(benchmark::State& state) {
    const auto format = VideoFrame::Format(state.range(0));
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    // The height follows the source's aspect in whole numbers: 480 * 720 / 1280 and 480 * 1080 /
    // 1920 both give 270, so both sizes scale to the same 480x270 output.
    const int fittedHeight = 480 * height / width;
    std::unique_ptr<VideoFrame> frame(packedFrame(format, width, height));
    // The context is made once, outside the loop, so only the scaling and conversion are timed and
    // not the building of the filters.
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
        // Makes the compiler treat the output as used, so the work cannot be dropped.
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(context);
}

// The box is not opened and the frames carry no pixels. Allocation happens with the timing paused,
// as in BareDelete, so the difference between the two is what AddPacket adds to freeing a frame.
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
    // Sixty leaves with an empty handler give the root a list of realistic length, so a slider
    // step also pays for dispatch past commanders that ignore it.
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
    // The show command comes before the loop because the loop uses the commander's window and its
    // slider directly.
    root.execCommand(&show);
    int value = 0;
    for (auto _ : state) {
        commander.window()->lumaSlider->setValue(value);
        // Runs from 0 to 1023 and then back to 0, so two passes in a row do not set the same
        // value.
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
    // The start packet and the settings go in before the first frame, so every timed frame meets
    // the same stage state.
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
        // Filling the buffer also touches its pages while the timing is paused, so first-use page
        // faults are not charged to the stage.
        std::memset(frame->data, 0x70, 1280 * 720 * 4);
        state.ResumeTiming();
        stage.ReceivePacket(frame, 0);
    }
}

// The mixer window open on eight sources of a fake grabber.
struct EightLineMixer {
    // The devices and their channels exist before the show command, so the window opens with its
    // sources present. Channels are numbered 0 to 7, the same numbers the reports use as sourceId.
    EightLineMixer() {
        root.addCommandTarget(&grabber);
        for (int i = 0; i < 8; ++i) {
            grabber.addDevice("Microphone " + std::to_string(i), "mic-" + std::to_string(i));
            grabber.addChannel("mic-" + std::to_string(i), i);
        }
        root.addCommandTarget(&commander);
        ShowAudioMixerCmd show;
        show.show = true;
        root.execCommand(&show);
    }
    ~EightLineMixer() {
        commander.closeWindow();
        root.removeCommandTarget(&commander);
        root.removeCommandTarget(&grabber);
    }
    // Declared first because the other two take its address; members are destroyed in reverse
    // order, so the root outlives both.
    RecordingRoot root;
    FakeAudioGrabber grabber{&root};
    AudioMixerCommander commander{&root};
};

void MixerMeterReport(benchmark::State& state) {
    EightLineMixer mixer;
    RecordingRoot& root = mixer.root;
    int source = 0;
    for (auto _ : state) {
        AudioMixerUvMeterValueCmd report;
        report.sourceId = source;
        report.channels = 2;
        report.level0 = -12;
        report.level1 = -14;
        root.execCommand(&report);
        source = (source + 1) % 8;
        // Inside the timed loop on purpose: work that a report leaves to the event loop counts
        // towards its cost. NoOpGuiCommand does the same, so the two stay comparable.
        QCoreApplication::processEvents();
    }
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

// Counts only the calling thread's CPU time, so both readings must be taken on the GUI thread; the
// producer's work and time spent asleep stay out.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Arg 0: the idle event loop; arg 1: eight sources and the master each report every 66 ms (the
// shipped "uvmeter_minimum_update_interval"), queued to the GUI thread from a producer thread.
// Reports the GUI thread's CPU time as a share of one core over 5 s of wall time.
void MixerGuiThreadLoad(benchmark::State& state) {
    const bool reporting = state.range(0) != 0;
    EightLineMixer mixer;
    RecordingRoot& root = mixer.root;
    // Handles what opening the window left in the queue, so it does not count as load.
    QCoreApplication::processEvents();
    constexpr auto kInterval = std::chrono::milliseconds(66);
    constexpr auto kSpan = std::chrono::seconds(5);
    int64_t reports = 0;
    double wallTotal = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> posted{0};
        std::thread producer([&] {
            auto next = std::chrono::steady_clock::now();
            double phase = 0;
            // Without reporting the thread ends at once, leaving the event loop idle.
            while (reporting && !stop.load()) {
                phase += 0.7;
                for (int source : {0, 1, 2, 3, 4, 5, 6, 7, 0x10000}) {
                    // Levels swing between -50 and -10, and adding the source number shifts the
                    // phase so the lines move differently.
                    const double level = -30 + 20 * std::sin(phase + source);
                    // Queued to the thread that owns qApp, so the command runs there. Source and
                    // level are copied because the loop has moved on by then; the root is held by
                    // reference and must outlive each queued call.
                    QMetaObject::invokeMethod(
                        qApp,
                        [&root, source, level] {
                            AudioMixerUvMeterValueCmd report;
                            report.sourceId = source;
                            report.channels = 2;
                            report.level0 = level;
                            report.level1 = level - 3;
                            report.peak0 = level + 6;
                            report.peak1 = level + 3;
                            root.execCommand(&report);
                        },
                        Qt::QueuedConnection);
                    posted.fetch_add(1);
                }
                // Sleeping until a fixed deadline keeps posting time from stretching the interval:
                // nine reports every 66 ms make about 136 a second.
                next += kInterval;
                std::this_thread::sleep_until(next);
            }
        });
        const double cpuBefore = threadCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        QTimer::singleShot(kSpan, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        stop = true;
        // Joining first means nothing more can be posted; the events processed next then run the
        // leftover reports while the mixer still exists.
        producer.join();
        QCoreApplication::processEvents();
        reports += posted.load();
        wallTotal += wall;
        state.SetIterationTime(wall);
        // For example, 0.25 s of CPU time over 5 s of wall time reads as 5 percent.
        state.counters["gui_core_pct"] = 100.0 * cpu / wall;
    }
    state.counters["reports_per_s"] = double(reports) / wallTotal;
}

// Gives both users the same four cases, with format, width and height as ranges 0 to 2, so each
// crop result has a matching libswscale one.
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
// One iteration is enough since each lasts 5 s; manual time makes the library use the span passed
// to SetIterationTime.
BENCHMARK(MixerGuiThreadLoad)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is built, since that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows' skins: without them the cropping window has no preview area to fit frames into.
    installToolkitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
