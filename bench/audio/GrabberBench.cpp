// The audio grabber's hand-over from the device threads to the ticks.
//
// Throughput: four producer threads hand 10 ms frames to AddPacket while a tick thread drains the
// queue, against a bare PacketQueue fed by the same producers and drained the same way in the same
// run. Counter: frames per second of each and their ratio (target at least 0.8).
//
// Latency: frames arrive in real time while a clock ticks at 30 fps; each frame's time from
// AddPacket to its arrival on output 1, in tick periods (target p50 at most 0.55, p99 at most 1.05).

#include "Control/AudioFrame.h"
#include "Control/CommandPacket.h"
#include "Control/PacketQueue.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"
#include "audio/AudioGrabberCommander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kProducers = 4;
constexpr int kFramesEach = 20000;

AudioFrame* makeFrame(double time) {
    auto* frame = new AudioFrame();
    frame->allocate(480 * 4, nullptr);
    frame->time = time;
    frame->sampleCount = 480;
    frame->sampleRate = 48000;
    frame->channels = 2;
    frame->sampleFormat = SampleFormat::Int16Le;
    frame->sourceType = AudioSourceKind::CaptureInput;
    return frame;
}

class CountingOutput : public CommandTarget {
public:
    CountingOutput() : CommandTarget(nullptr, "Output") {}
    void ReceivePacket(Packet* packet, int) override {
        if (m_latencies) {
            const double now = GetSystemTimeMillisec();
            std::lock_guard<std::mutex> hold(m_mutex);
            m_latencies->push_back(now - double(static_cast<AudioFrame*>(packet)->reserved1) / 1000.0);
        }
        delete packet;
        ++received;
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    void keepLatencies(std::vector<double>* latencies) { m_latencies = latencies; }
    std::atomic<long> received{0};

private:
    std::mutex m_mutex;
    std::vector<double>* m_latencies = nullptr;
};

// Runs the producers against `add` while `drain` runs on a tick thread; answers frames per second.
template <typename Add, typename Drain> double runProducers(Add add, Drain drain, const std::function<long()>& done) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    std::thread ticks([&] {
        while (!stop.load())
            drain();
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < kFramesEach; ++i)
                add(makeFrame(1000.0 + i * 10.0));
        });
    }
    for (auto& producer : producers)
        producer.join();
    while (done() < long(kProducers) * kFramesEach)
        std::this_thread::yield();
    stop = true;
    ticks.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(kProducers) * kFramesEach / seconds;
}

void BM_AddPacketAgainstPacketQueue(benchmark::State& state) {
    double grabberRate = 0;
    double queueRate = 0;
    for (auto _ : state) {
        AudioGrabberCommander grabber(nullptr, "AudioGrabberCommander");
        AudioGrabberCommander::Timing timing;
        timing.queueBoundMs = 1e12; // nothing dropped: every frame goes through
        grabber.setTiming(timing);
        CountingOutput output;
        grabber.ConnectTo(output, AudioGrabberCommander::kOutputPin, 0);
        grabberRate = runProducers([&](AudioFrame* frame) { grabber.AddPacket(frame); },
                                   [&] { grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::FrameTick), 0); },
                                   [&] { return output.received.load(); });

        PacketQueue queue(std::make_shared<Semaphore>(0));
        std::atomic<long> drained{0};
        queueRate = runProducers([&](AudioFrame* frame) { queue.Add(frame); },
                                 [&] {
                                     for (int i = 0; i < AudioGrabberCommander::kTickDrain; ++i) {
                                         Packet* packet = queue.FrontPop();
                                         if (!packet)
                                             break;
                                         delete packet;
                                         ++drained;
                                     }
                                 },
                                 [&] { return drained.load(); });
    }
    state.counters["grabber_fps"] = grabberRate;
    state.counters["queue_fps"] = queueRate;
    state.counters["ratio"] = grabberRate / queueRate;
}
BENCHMARK(BM_AddPacketAgainstPacketQueue)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandOffLatencyAt30Fps(benchmark::State& state) {
    constexpr double kPeriod = 1000.0 / 30.0;
    std::vector<double> latencies;
    for (auto _ : state) {
        AudioGrabberCommander grabber(nullptr, "AudioGrabberCommander");
        CountingOutput output;
        output.keepLatencies(&latencies);
        grabber.ConnectTo(output, AudioGrabberCommander::kOutputPin, 0);
        std::atomic<bool> stop{false};
        std::thread clock([&] {
            auto next = std::chrono::steady_clock::now();
            while (!stop.load()) {
                next += std::chrono::microseconds(int64_t(kPeriod * 1000));
                std::this_thread::sleep_until(next);
                grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::FrameTick), 0);
            }
        });
        // A 10 ms device buffer every 10 ms for 5 s.
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 500; ++i) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            AudioFrame* frame = makeFrame(GetSystemTimeMillisec());
            frame->reserved1 = int64_t(GetSystemTimeMillisec() * 1000.0);
            grabber.AddPacket(frame);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
        clock.join();
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[size_t(q * double(latencies.size() - 1))]; };
    state.counters["p50_periods"] = at(0.50) / kPeriod;
    state.counters["p99_periods"] = at(0.99) / kPeriod;
    state.counters["frames"] = double(latencies.size());
}
BENCHMARK(BM_HandOffLatencyAt30Fps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
