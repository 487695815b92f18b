// Packets per second through one thread wrapper: without queue-size reports, with the reports
// walking the whole commander tree (a command to the root on every fifth arrival and every
// seventh take), and with the reports sent to two listeners only, for trees of several sizes.
// The program's tree holds about 50 commanders with one quality profile and about 85 with four.
// The closing tables give the share of the throughput the reports cost either way.

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/ThreadWrapperCommander.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The root of the tree: its own parent, as the program's root is, and the wrapper's host with
// the default settings.
class BenchRoot : public CommandTarget, public RootServices {
public:
    BenchRoot() : CommandTarget(this, "GlobalCommander") {}
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    int globalIntSetting(const std::string&, int defaultValue) override { return defaultValue; }
    bool globalBoolSetting(const std::string&, bool defaultValue) override { return defaultValue; }
    std::string levelName(int) override { return "bench"; }
    std::vector<CommandTarget*> queueSizeListeners() override { return listeners; }
    std::vector<CommandTarget*> listeners;
};

// The stage behind the wrapper: counts and deletes.
class CountingStage : public CommandTarget {
public:
    CountingStage() : CommandTarget(nullptr, "stage") {}
    void ReceivePacket(Packet* packet, int) override {
        delete packet;
        arrived.fetch_add(1, std::memory_order_release);
    }
    std::atomic<uint64_t> arrived{0};
};

// A tree of `size` commanders under the root: ten top-level children, the rest spread below
// them, with names as long as the program's.
class BenchTree {
public:
    explicit BenchTree(int size) {
        const int topLevel = std::min(10, size - 1);
        for (int i = 0; i < topLevel; ++i)
            add(root, "TopLevelCommander" + std::to_string(i));
        for (int i = topLevel + 1; i < size; ++i)
            add(*m_nodes[size_t(i % topLevel)], "WindowOrStageCommander" + std::to_string(i));
    }
    // Where the wrapper hangs: under a top-level commander, as under the encoder commander.
    CommandTarget& owner() { return m_nodes.empty() ? static_cast<CommandTarget&>(root) : *m_nodes[3]; }
    // The commanders that handle the reports: a top-level one with its sub-tree, as the monitor,
    // and one a level below, as the main window under the GUI root.
    std::vector<CommandTarget*> listeners() {
        if (m_nodes.size() < 12)
            return {};
        return {m_nodes[1].get(), m_nodes[12].get()};
    }

    BenchRoot root;

private:
    void add(CommandTarget& parent, const std::string& name) {
        m_names.push_back(std::make_unique<std::string>(name));
        m_nodes.push_back(std::make_unique<CommandTarget>(&parent, m_names.back()->c_str()));
        parent.addCommandTarget(m_nodes.back().get());
    }
    std::vector<std::unique_ptr<std::string>> m_names;
    std::vector<std::unique_ptr<CommandTarget>> m_nodes;
};

enum Reports { NoReports = 0, WholeTree = 1, ToListeners = 2 };

// A started wrapper in a tree, fed on pins 0 and 1, with the counting stage behind it. The
// benchmark's arguments: tree size, reports mode.
struct BenchRig {
    explicit BenchRig(const benchmark::State& state) : tree(int(state.range(0))) {
        const auto mode = Reports(state.range(1));
        if (mode == ToListeners)
            tree.root.listeners = tree.listeners();
        tree.owner().addCommandTarget(&wrapper);
        wrapper.m_commander_id = mode != NoReports ? ThreadWrapperCommander::VideoEncoderWrapperId
                                                   : ThreadWrapperCommander::UnusedWrapperId;
        producer.ConnectTo(wrapper, 0, 0);
        producer.ConnectTo(wrapper, 1, 1);
        wrapper.ConnectTo(stage, 0, 0);
        wrapper.ConnectTo(stage, 1, 1);
        CommandPacket start(CommandPacket::Start);
        wrapper.StartBroadcast(&start);
    }
    BenchTree tree;
    ThreadWrapperCommander wrapper{&tree.owner(), "bench: wrapper", true};
    CommandTarget producer{nullptr, "producer"};
    CountingStage stage;
};

// Arguments: tree size; the reports: none (id 23), down the whole tree or to two listeners (id 25,
// the video encoder's).
void BM_ThroughWrapper(benchmark::State& state) {
    constexpr uint64_t kInFlight = 64;
    BenchRig rig(state);
    ThreadWrapperCommander& wrapper = rig.wrapper;
    CommandTarget& producer = rig.producer;
    CountingStage& stage = rig.stage;
    wrapper.initialize();

    uint64_t sent = 0;
    for (auto _ : state) {
        while (sent - stage.arrived.load(std::memory_order_acquire) >= kInFlight)
            std::this_thread::yield();
        Packet* packet = sent % 2 == 0 ? static_cast<Packet*>(new VideoFrame) : new AudioFrame;
        packet->time = double(sent / 2);
        producer.SendPacket(packet, int(sent % 2));
        ++sent;
    }
    while (stage.arrived.load(std::memory_order_acquire) < sent)
        std::this_thread::yield();
    wrapper.TerminateThread(false);

    state.SetItemsProcessed(int64_t(sent));
    state.counters["packets_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThroughWrapper)
    ->ArgsProduct({{1, 50, 85, 200}, {NoReports, WholeTree, ToListeners}})
    ->ArgNames({"tree", "reports"})
    ->UseRealTime()
    ->MinTime(1.5)
    ->Repetitions(7)
    // The best run of each: the other developers' load on a shared machine only ever slows a run.
    ->ComputeStatistics("best",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

// The same path on one thread, free of the scheduler's noise: batches of 64 packets sent into the
// wrapper (the arrival bookkeeping and the append), then taken out and passed to the stage as the
// wrapper's thread does. What one core spends per packet bounds the wrapper's throughput.
void BM_WrapperPathOnOneThread(benchmark::State& state) {
    constexpr int kBatch = 64;
    BenchRig rig(state);
    ThreadWrapperCommander& wrapper = rig.wrapper;
    CommandTarget& producer = rig.producer;

    uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i, ++sent) {
            Packet* packet = sent % 2 == 0 ? static_cast<Packet*>(new VideoFrame) : new AudioFrame;
            packet->time = double(sent / 2);
            producer.SendPacket(packet, int(sent % 2));
        }
        for (int i = 0; i < kBatch; ++i) {
            bool fromPin1 = false;
            int pin1Size = 0;
            int pin0Size = 0;
            if (Packet* packet = wrapper.GetPacketFromQ(fromPin1, pin1Size, pin0Size))
                wrapper.SendPacket(packet, fromPin1 ? 1 : 0);
        }
    }
    state.SetItemsProcessed(int64_t(sent));
    state.counters["packets_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WrapperPathOnOneThread)
    ->ArgsProduct({{1, 50, 85, 200}, {NoReports, WholeTree, ToListeners}})
    ->ArgNames({"tree", "reports"})
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("best",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

// One queue-size report on its own: a walk of the whole tree from the root.
void BM_QueueSizeReportWalk(benchmark::State& state) {
    BenchTree tree(int(state.range(0)));
    for (auto _ : state) {
        NotifyVideoEncoderQueueSizeCmd notice;
        notice.queueSize = 3;
        tree.root.execCommand(&notice);
        benchmark::DoNotOptimize(notice);
    }
}
BENCHMARK(BM_QueueSizeReportWalk)->Arg(1)->Arg(50)->Arg(85)->Arg(200)->ArgName("tree");

// Console output as usual, then the cost of the reports per tree size, from the best runs.
class CostReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "best")
                continue;
            const auto rate = run.counters.find("packets_per_s");
            if (rate == run.counters.end())
                continue;
            // "BM_ThroughWrapper/tree:70/reports:1/..."
            const std::string name = run.benchmark_name();
            const std::string family = name.substr(0, name.find('/'));
            const size_t tree = name.find("tree:") + 5;
            const int size = std::stoi(name.substr(tree));
            const size_t mode = name.find("reports:") + 8;
            m_rates[family][std::stoi(name.substr(mode))][size] = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto& [family, rates] : m_rates) {
            std::printf("\n%s\n%-6s %14s %14s %8s %14s %8s\n", family.c_str(), "tree", "no reports/s",
                        "whole tree/s", "cost", "listeners/s", "cost");
            for (const auto& [size, without] : rates[NoReports]) {
                if (without <= 0)
                    continue;
                const double whole = rates[WholeTree][size];
                const double listeners = rates[ToListeners][size];
                std::printf("%-6d %14.0f %14.0f %7.1f%% %14.0f %7.1f%%\n", size, without, whole,
                            (1.0 - whole / without) * 100.0, listeners, (1.0 - listeners / without) * 100.0);
            }
        }
    }

private:
    // family -> reports mode -> tree size -> packets per second
    std::map<std::string, std::map<int, std::map<int, double>>> m_rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CostReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
