// A card's callback copy per frame at 1080p60 UYVY: the video handler's stamping, allocation from
// the program's pools and copy into packet memory, for a plain, a bottom-up and a 3D frame (the
// right eye stacked below the left), each against a plain memcpy of the same bytes into blocks of
// the same pools, four frames in flight as the camera stage holds them. Prints the copy path's
// speed as a fraction of memcpy's (target at least 0.9).

#include "Control/CommandTarget.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "capture/DeviceCallbackHandlerVideo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRow = kWidth * 2;
// UYVY takes two bytes a pixel: rows of 3840 bytes, 3840 * 1080 = 4147200 bytes a picture.
constexpr size_t kBytes = size_t(kRow) * kHeight;

// The smallest root the handler and sink can run under: it acts on no command, answers each
// setting with the caller's default and lends out its pools. Packets allocated from m_pools must
// be freed before the root is destroyed.
class BenchRoot : public CommandTarget, public RootServices {
public:
    // The base gets this pointer while m_pools is not yet built, so its constructor must not ask
    // for packet memory.
    BenchRoot() : CommandTarget(this, "BenchRoot") {}
    void execCommand(Command*) override {}
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    int globalIntSetting(const std::string&, int defaultValue) override { return defaultValue; }
    bool globalBoolSetting(const std::string&, bool defaultValue) override { return defaultValue; }
    std::string levelName(int level) override { return std::to_string(level); }
    PacketMemoryAllocator* packetMemory() override { return &m_pools; }

private:
    GlobalMemoryAllocator m_pools;
};

// Keeps the last four packets and frees the oldest.
class InFlightSink : public CommandTarget {
public:
    explicit InFlightSink(CommandTarget* parent) : CommandTarget(parent, "InFlightSink") {}
    // Takes ownership of the raw pointer. The new packet is added before the oldest is dropped, so
    // five exist for a moment; Memcpy does the same, which puts an equal load on the pools.
    void AddPacket(Packet* packet) override {
        m_frames.emplace_back(packet);
        if (m_frames.size() > 4)
            m_frames.pop_front();
    }

private:
    std::deque<std::unique_ptr<Packet>> m_frames;
};

enum class Kind { Plain, BottomUp, ThreeD };

// Real time by benchmark name, filled by RatioReporter. The values are in each benchmark's own
// time unit, nanoseconds unless set otherwise, and not in seconds; only their ratios are used, so
// the unit cancels out.
std::map<std::string, double>& seconds() {
    static std::map<std::string, double> table;
    return table;
}

// Plays the capture card: each iteration makes the two callbacks for one frame, and the packets
// end in the sink. The source pictures are filled before the loop, so that work is not timed.
void Handler(benchmark::State& state, Kind kind) {
    std::vector<uint8_t> left(kBytes, 0x80);
    std::vector<uint8_t> right(kBytes, 0x40);
    BenchRoot root;
    auto* sink = new InFlightSink(&root);
    DeviceCallbackHandlerVideo handler;
    handler.SetName("CardCopyBench");
    handler.SetAllocator(sink, 0);
    handler.Start(1);
    handler.InitForCaptureCard();
    double time = 0;
    for (auto _ : state) {
        // One frame at 60 fps in milliseconds, about 16.67, so each frame gets a later time than
        // the one before.
        time += 1000.0 / 60;
        handler.ProcessCallback(time);
        handler.ProcessVideoFrameCallback(time, int(kBytes), left.data(), kWidth, kHeight, VideoFrame::UYVY, kRow,
                                          kind == Kind::BottomUp, kind == Kind::ThreeD ? right.data() : nullptr);
    }
    // The order matters: the handler is stopped and its sink taken away before the sink is
    // deleted, so it is left with no dangling pointer. Deleting the sink frees its packets while
    // root and its pools still exist.
    handler.Stop();
    handler.SetAllocator(nullptr, -1);
    delete sink;
    // A 3D frame carries both eyes, 2 * 4147200 = 8294400 bytes. The baseline must use the same
    // sum for the two rates to be comparable.
    const size_t bytes = kind == Kind::ThreeD ? 2 * kBytes : kBytes;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The baseline for Handler. The row order makes no difference to a block copy, so bottom_up does
// the same work here as plain; it is there to give each Handler run a partner measured near it.
void Memcpy(benchmark::State& state, Kind kind) {
    const size_t bytes = kind == Kind::ThreeD ? 2 * kBytes : kBytes;
    std::vector<uint8_t> source(bytes, 0x80);
    BenchRoot root;
    // Declared after root and so destroyed before it, which returns the frames while the pools
    // still exist.
    std::deque<std::unique_ptr<VideoFrame>> held;
    for (auto _ : state) {
        auto frame = std::make_unique<VideoFrame>();
        if (!frame->allocate(unsigned(bytes), root.packetMemory())) {
            // SkipWithError only marks the run as failed. The break is needed to leave the loop
            // before the memcpy uses the missing buffer.
            state.SkipWithError("no packet memory");
            break;
        }
        std::memcpy(frame->data, source.data(), bytes);
        // Nothing reads the copied bytes, so the pointer is exposed here to keep the compiler from
        // dropping the copy.
        benchmark::DoNotOptimize(frame->data);
        held.push_back(std::move(frame));
        if (held.size() > 4)
            held.pop_front();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// UseRealTime adds "/real_time" to the name, giving "Handler/plain/real_time". RatioReporter looks
// up exactly these names, so a renamed case or a dropped UseRealTime would silence its ratio.
BENCHMARK_CAPTURE(Handler, plain, Kind::Plain)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, plain, Kind::Plain)->UseRealTime();
BENCHMARK_CAPTURE(Handler, bottom_up, Kind::BottomUp)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, bottom_up, Kind::BottomUp)->UseRealTime();
BENCHMARK_CAPTURE(Handler, three_d, Kind::ThreeD)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, three_d, Kind::ThreeD)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // A later run of the same name replaces the earlier value.
        for (const Run& run : runs)
            seconds()[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* kind : {"plain", "bottom_up", "three_d"}) {
            const double handler = seconds()[std::string("Handler/") + kind + "/real_time"];
            const double copy = seconds()[std::string("Memcpy/") + kind + "/real_time"];
            // Speed is the inverse of time, so memcpy's time goes on top: 1.8 against the
            // handler's 2.0 gives 0.90. A benchmark left out by a filter reads as 0 from the map,
            // and its line is skipped.
            if (handler > 0 && copy > 0)
                std::printf("%s: copy path at %.2fx memcpy's speed (target >= 0.90)\n", kind, copy / handler);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
