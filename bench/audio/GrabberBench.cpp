// The audio grabber's hand-over from the device threads to the ticks.
//
// Throughput: four producer threads hand 10 ms frames to AddPacket while a tick thread drains the
// queue every millisecond, against a bare PacketQueue fed by the same producers and drained the same
// way in the same run. The frames are made before the clock starts (each stamped as it is handed
// on, as a device stamps its frames), the producers start together,
// and the time is theirs alone (first start to last hand-off), so the figure is the hand-off's and
// not the allocator's or the drain's. Nothing spins: four producers and a sleeping tick thread fit
// the four bench cores. The two kinds alternate over seven rounds; counters: the median frames
// per second of each, their ratio (target at least 0.8), and each kind's spread (max / min).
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

// Runs the producers against `add` while `drain` runs every millisecond on a tick thread; answers
// the producers' frames per second.
template <typename Add, typename Drain> double runProducers(Add add, Drain drain) {
    std::vector<std::vector<AudioFrame*>> frames(kProducers);
    for (auto& own : frames) {
        own.reserve(kFramesEach);
        for (int i = 0; i < kFramesEach; ++i)
            own.push_back(makeFrame(1000.0 + i * 10.0));
    }
    std::atomic<bool> stop{false};
    std::thread ticks([&] {
        while (!stop.load()) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        drain();
    });
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            // Each frame is stamped just before it is handed on, as a device thread does, so both
            // kinds meet it in the cache.
            double stamp = 1000.0;
            for (AudioFrame* frame : frames[size_t(p)]) {
                frame->time = stamp;
                stamp += 10.0;
                add(frame);
            }
        });
    }
    while (ready.load() < kProducers)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& producer : producers)
        producer.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    ticks.join();
    return double(kProducers) * kFramesEach / seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double grabberRound() {
    AudioGrabberCommander grabber(nullptr, "AudioGrabberCommander");
    AudioGrabberCommander::Timing timing;
    timing.queueBoundMs = 1e12; // nothing dropped: every frame goes through
    grabber.setTiming(timing);
    CountingOutput output;
    grabber.ConnectTo(output, AudioGrabberCommander::kOutputPin, 0);
    const double rate = runProducers(
        [&](AudioFrame* frame) { grabber.AddPacket(frame); },
        [&] {
            while (grabber.queueSize() > 0)
                grabber.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::FrameTick), 0);
        });
    return output.received.load() == long(kProducers) * kFramesEach ? rate : 0.0;
}

double queueRound() {
    PacketQueue queue(std::make_shared<Semaphore>(0));
    long drained = 0;
    const double rate = runProducers([&](AudioFrame* frame) { queue.Add(frame); },
                                     [&] {
                                         while (Packet* packet = queue.FrontPop()) {
                                             delete packet;
                                             ++drained;
                                         }
                                     });
    return drained == long(kProducers) * kFramesEach ? rate : 0.0;
}

void BM_AddPacketAgainstPacketQueue(benchmark::State& state) {
    std::vector<double> grabberRates;
    std::vector<double> queueRates;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            grabberRates.push_back(grabberRound());
            queueRates.push_back(queueRound());
        }
    }
    const double grabberRate = median(grabberRates);
    const double queueRate = median(queueRates);
    auto spread = [](const std::vector<double>& rates) {
        return *std::max_element(rates.begin(), rates.end()) / *std::min_element(rates.begin(), rates.end());
    };
    state.counters["grabber_fps"] = grabberRate;
    state.counters["queue_fps"] = queueRate;
    state.counters["ratio"] = grabberRate / queueRate;
    state.counters["grabber_spread"] = spread(grabberRates);
    state.counters["queue_spread"] = spread(queueRates);
}
BENCHMARK(BM_AddPacketAgainstPacketQueue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
