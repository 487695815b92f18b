// Packets through three chained threaded commanders: packets per second and the time from the
// send at the source to the arrival behind the third stage. The argument is how many packets the
// source lets be in flight at once: 1 measures the latency of one packet on idle stages, larger
// windows the throughput with the stages busy.

#include "Control/CommandTarget.h"
#include "Control/Packet.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

uint64_t nowNs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

class TimedPacket : public Packet {
public:
    uint64_t sentNs = 0;
};

// A stage on its own thread that passes every packet on at output pin 0.
class RelayStage : public CommandTarget {
public:
    explicit RelayStage(const char* name) : CommandTarget(nullptr, name, true) {}
    ~RelayStage() override { TerminateThread(false); }
    void ReceivePacket(Packet* packet, int) override { SendPacket(packet, 0); }
};

// The end of the chain, called on the third stage's thread.
class ArrivalCounter : public CommandTarget {
public:
    ArrivalCounter() : CommandTarget(nullptr, "arrivals") {}
    void ReceivePacket(Packet* packet, int) override {
        latencyNs.fetch_add(nowNs() - static_cast<TimedPacket*>(packet)->sentNs, std::memory_order_relaxed);
        delete packet;
        arrived.fetch_add(1, std::memory_order_release);
    }
    std::atomic<uint64_t> arrived{0};
    std::atomic<uint64_t> latencyNs{0};
};

void BM_ThreeThreadedStages(benchmark::State& state) {
    const auto window = uint64_t(state.range(0));
    CommandTarget source(nullptr, "source");
    RelayStage first("bench: stage 1"), second("bench: stage 2"), third("bench: stage 3");
    ArrivalCounter arrivals;
    source.ConnectTo(first, 0, 0);
    first.ConnectTo(second, 0, 0);
    second.ConnectTo(third, 0, 0);
    third.ConnectTo(arrivals, 0, 0);
    first.initialize();
    second.initialize();
    third.initialize();

    uint64_t sent = 0;
    for (auto _ : state) {
        while (sent - arrivals.arrived.load(std::memory_order_acquire) >= window)
            std::this_thread::yield();
        auto* packet = new TimedPacket;
        packet->sentNs = nowNs();
        source.SendPacket(packet, 0);
        ++sent;
    }
    while (arrivals.arrived.load(std::memory_order_acquire) < sent)
        std::this_thread::yield();

    state.SetItemsProcessed(int64_t(sent));
    state.counters["packets_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
    state.counters["latency_us"] = double(arrivals.latencyNs.load()) / double(sent) / 1000.0;
    first.TerminateThread(false);
    second.TerminateThread(false);
    third.TerminateThread(false);
}
BENCHMARK(BM_ThreeThreadedStages)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
