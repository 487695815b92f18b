// The camera stage's hand-over from a device's capture thread to its output at the clock's tick:
// latency p50 and p99 in ms, camera-paced (the tick waits for the frame) and timer-paced (ticks
// every period by an absolute deadline, frames at the same rate on their own thread), at queue
// limits 0 and 100. The floor is a bare cross-thread PacketQueue hand-off with an event, measured
// in the same run. A second family makes Lost Signal frames against a plain copy of their 230400
// bytes into a new packet. Each latency run lasts OSTRIVANE_CAMERA_BENCH_FRAMES frames (300).

#include "Control/Event.h"
#include "Control/PacketQueue.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"
#include "Control/WaitableTimer.h"
#include "capture/CameraBench.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

constexpr double kPeriodMs = 1000.0 / 30.0;

double nowMs() {
    return double(monotonicNanoseconds()) / 1e6;
}

int frameCount() {
    const char* value = std::getenv("OSTRIVANE_CAMERA_BENCH_FRAMES");
    return value ? std::max(30, std::atoi(value)) : 300;
}

void report(benchmark::State& state, std::vector<double> latencies) {
    if (latencies.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    state.counters["frames"] = double(latencies.size());
}

// Frames at the device rate on their own thread, each stamped with the time it was handed over.
class PacedDevice {
public:
    template <typename Deliver> PacedDevice(int frames, Deliver deliver) {
        m_thread = std::thread([frames, deliver] {
            WaitableTimer timer;
            const double start = nowMs();
            for (int i = 0; i < frames; ++i) {
                timer.Start(start + (i + 1) * kPeriodMs - nowMs());
                timer.Wait();
                deliver(i);
            }
        });
    }
    ~PacedDevice() { m_thread.join(); }

private:
    std::thread m_thread;
};

void BM_Floor_PacketQueueHandOff(benchmark::State& state) {
    const int frames = frameCount();
    for (auto _ : state) {
        PacketQueue queue(std::make_shared<Semaphore>(0));
        Event arrived;
        std::vector<double> latencies;
        {
            PacedDevice device(frames, [&](int i) {
                auto* frame = new VideoFrame;
                frame->id = i;
                frame->time = nowMs();
                queue.Add(frame);
                arrived.Notify();
            });
            while (int(latencies.size()) < frames) {
                arrived.Wait(1000);
                arrived.Reset();
                while (Packet* packet = queue.FrontPop()) {
                    latencies.push_back(nowMs() - packet->time);
                    delete packet;
                }
            }
        }
        report(state, latencies);
    }
}

// The camera under its bench; the output records the latency of every device frame it sends.
class LatencyOutput : public CommandTarget {
public:
    LatencyOutput() : CommandTarget(nullptr, "SourceCommander") {}
    void ReceivePacket(Packet* packet, int) override {
        auto* frame = static_cast<VideoFrame*>(packet);
        if (packet->kind == Packet::VideoFrameKind && !frame->generated)
            latencies.push_back(nowMs() - packet->time);
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    std::vector<double> latencies;
};

void runCamera(benchmark::State& state, bool cameraPaced) {
    const int frames = frameCount();
    const char* limit = state.range(0) == 0 ? "0" : "100";
    for (auto _ : state) {
        CameraBench bench;
        bench.root.setGlobal("camera_queue_size_limit", limit);
        LatencyOutput output;
        bench.camera->Disconnect(CameraCommander::kOutputPin);
        bench.camera->ConnectTo(output, CameraCommander::kOutputPin, 1);
        bench.start();
        // From the first tick on the camera runs on the monotonic clock.
        bench.camera->setTime(std::make_unique<FrameClockTime>());
        bench.camera->setLostTimeouts({0, 5000, 5000});
        bench.record()->last_frame_time = nowMs();
        bench.tick();
        {
            PacedDevice device(frames, [&](int i) {
                auto* frame = new VideoFrame;
                frame->allocate(640 * 480 * 2, nullptr);
                frame->id = i;
                frame->format = VideoFrame::YUVS422;
                frame->setSize(640, 480);
                frame->bytesPerLine = 1280;
                frame->time = nowMs();
                bench.camera->AddPacket(frame);
            });
            WaitableTimer timer;
            const double start = nowMs();
            for (int t = 0; t < frames; ++t) {
                if (!cameraPaced) {
                    timer.Start(start + (t + 1) * kPeriodMs - nowMs());
                    timer.Wait();
                }
                bench.tick(cameraPaced);
            }
        }
        bench.tick();
        report(state, output.latencies);
        StopCameraPacketInMainThreadCmd stop;
        bench.camera->execCommand(&stop);
        bench.camera->Disconnect(CameraCommander::kOutputPin);
    }
}

void BM_Camera_CameraPaced(benchmark::State& state) {
    runCamera(state, true);
}

void BM_Camera_TimerPaced(benchmark::State& state) {
    runCamera(state, false);
}

void BM_LostSignal_GenerateBlackFrame(benchmark::State& state) {
    CameraBench bench;
    for (auto _ : state) {
        std::unique_ptr<VideoFrame> frame{bench.camera->GenerateBlackFrame(0)};
        benchmark::DoNotOptimize(frame->data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 230400);
}

void BM_LostSignal_MemcpyYardstick(benchmark::State& state) {
    std::vector<uint8_t> picture(230400, 7);
    for (auto _ : state) {
        auto frame = std::make_unique<VideoFrame>();
        frame->allocate(230400, nullptr);
        std::memcpy(frame->data, picture.data(), picture.size());
        benchmark::DoNotOptimize(frame->data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 230400);
}

} // namespace

BENCHMARK(BM_Floor_PacketQueueHandOff)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Camera_CameraPaced)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Camera_TimerPaced)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LostSignal_GenerateBlackFrame);
BENCHMARK(BM_LostSignal_MemcpyYardstick);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
