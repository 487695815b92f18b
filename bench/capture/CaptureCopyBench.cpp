// The capture path from a dequeued buffer to the frame target's AddPacket: the video callback the
// streaming back end calls, with its frame handler's timing, allocation and copy, at 1280x720 and
// 1920x1080 in YUYV and UYVY. Packet memory from the program's pools is measured against plain
// heap buffers, four frames in flight as the camera stage holds them; a plain memcpy of the same
// bytes into one of four held buffers is the roofline. Counters: frames per second, and the ratio
// of the pool to the heap and of the copy path to memcpy (lower is better for the second).

#include "Control/CommandTarget.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "capture/DeviceHandle.h"
#include "capture/MacCaptureManager.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A root that hands out the pools, or nothing (each packet then takes heap memory).
class BenchRoot : public CommandTarget, public RootServices {
public:
    explicit BenchRoot(bool pooled) : CommandTarget(this, "BenchRoot"), m_pooled(pooled) {}
    void execCommand(Command*) override {}
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    int globalIntSetting(const std::string&, int defaultValue) override { return defaultValue; }
    bool globalBoolSetting(const std::string&, bool defaultValue) override { return defaultValue; }
    std::string levelName(int level) override { return std::to_string(level); }
    PacketMemoryAllocator* packetMemory() override { return m_pooled ? &m_pools : nullptr; }

private:
    bool m_pooled;
    GlobalMemoryAllocator m_pools;
};

// Holds the last four frames, as the camera stage's queue does, and frees the oldest.
class InFlightSink : public CommandTarget {
public:
    explicit InFlightSink(CommandTarget* parent) : CommandTarget(parent, "InFlightSink") {}
    void AddPacket(Packet* packet) override {
        m_frames.emplace_back(packet);
        if (m_frames.size() > 4)
            m_frames.pop_front();
    }

private:
    std::deque<std::unique_ptr<Packet>> m_frames;
};

constexpr unsigned long kYuvs = 0x79757673; // 'yuvs'
constexpr unsigned long kUyvy = 0x32767579; // '2vuy'

struct Rates {
    double pooled = 0, heap = 0, memcpyRate = 0;
};
std::map<std::string, Rates>& rates() {
    static std::map<std::string, Rates> table;
    return table;
}

void CapturePath(benchmark::State& state, bool pooled, unsigned long fourcc) {
    const int width = int(state.range(0));
    const int height = width == 1920 ? 1080 : 720;
    const int bytesPerRow = width * 2;
    std::vector<uint8_t> buffer(size_t(bytesPerRow) * height, 0x80);
    BenchRoot root(pooled);
    auto* sink = new InFlightSink(&root);
    MacCaptureManager manager;
    manager.SetVideoAllocator(sink, 0);
    manager.videoHandler().Start(1);
    DeviceFrameTimeInfo time;
    time.timeScale = 1000000;
    for (auto _ : state) {
        time.timeValue += 33333;
        MacCaptureManager::VideoCallback(&manager, &manager, buffer.data(), int(buffer.size()), bytesPerRow, width,
                                         height, time, fourcc);
    }
    manager.videoHandler().Stop();
    manager.SetVideoAllocator(nullptr, -1);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    delete sink;
}

void Memcpy(benchmark::State& state, unsigned long) {
    const int width = int(state.range(0));
    const int height = width == 1920 ? 1080 : 720;
    const size_t bytes = size_t(width) * 2 * height;
    std::vector<uint8_t> source(bytes, 0x80);
    std::array<std::vector<uint8_t>, 4> held;
    for (auto& destination : held)
        destination.assign(bytes, 0);
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(held[next].data(), source.data(), bytes);
        benchmark::DoNotOptimize(held[next].data());
        next = (next + 1) % held.size();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Pooled(benchmark::State& state, unsigned long fourcc) {
    CapturePath(state, true, fourcc);
}
void Heap(benchmark::State& state, unsigned long fourcc) {
    CapturePath(state, false, fourcc);
}

BENCHMARK_CAPTURE(Pooled, yuyv, kYuvs)->Arg(1280)->Arg(1920)->UseRealTime();
BENCHMARK_CAPTURE(Heap, yuyv, kYuvs)->Arg(1280)->Arg(1920)->UseRealTime();
BENCHMARK_CAPTURE(Pooled, uyvy, kUyvy)->Arg(1280)->Arg(1920)->UseRealTime();
BENCHMARK_CAPTURE(Heap, uyvy, kUyvy)->Arg(1280)->Arg(1920)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, bytes, kYuvs)->Arg(1280)->Arg(1920)->UseRealTime();

// Prints the ratios the runs above give, read from the reporter's results.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const double seconds = run.GetAdjustedRealTime();
            if (seconds <= 0)
                continue;
            const double fps = 1.0 / (seconds * 1e-9);
            // "Pooled/uyvy/1920/real_time": the width is the part before the real-time suffix.
            const std::string base = name.substr(0, name.find("/real_time"));
            const std::string width = base.substr(base.rfind('/') + 1, 4);
            const bool uyvy = name.find("uyvy") != std::string::npos;
            if (name.rfind("Memcpy", 0) == 0) {
                rates()[width + " YUYV"].memcpyRate = fps;
                rates()[width + " UYVY"].memcpyRate = fps;
            } else {
                Rates& r = rates()[width + (uyvy ? " UYVY" : " YUYV")];
                (name.rfind("Pooled", 0) == 0 ? r.pooled : r.heap) = fps;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, r] : rates()) {
            if (r.pooled <= 0 || r.heap <= 0 || r.memcpyRate <= 0)
                continue;
            std::printf("%s: pool %.0f fps, heap %.0f fps, memcpy %.0f fps; pool/heap %.2fx (target >= 1.10 at "
                        "1920), copy path / memcpy time %.2fx (target <= 1.15)\n",
                        name.c_str(), r.pooled, r.heap, r.memcpyRate, r.pooled / r.heap, r.memcpyRate / r.pooled);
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
