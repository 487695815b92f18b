// One dispatch from the top of the window tree (a root, the GUI root, its fourteen window
// commanders) of a preview picture and of an encoder queue notice, against the same tree shape
// built of bare commanders in the same run. Target: at most 1.1 times the bare tree, and no heap
// allocation per dispatch (counted by the replaced global operator new).

#include "BenchSummary.h"
#include "OffscreenBenchApplication.h"

#include "gui/main/UICommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long long> g_allocations{0};

} // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

long long heapAllocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}

namespace {

std::vector<std::function<void(const BenchTimes&)>>& summaries() {
    static std::vector<std::function<void(const BenchTimes&)>> registered;
    return registered;
}

} // namespace

bool addBenchSummary(std::function<void(const BenchTimes&)> print) {
    summaries().push_back(std::move(print));
    return true;
}

namespace {

// The program's shape: a root with the GUI root below it.
struct RealTree {
    RealTree() : ui(&root, "UICommander") {
        root.addCommandTarget(&ui);
        ui.initialize();
    }
    ~RealTree() { root.removeCommandTarget(&ui); }
    CommandTarget root{nullptr, "GlobalCommander"};
    UICommander ui;
};

// The same shape of bare commanders, which only forward.
struct BareTree {
    BareTree() {
        root.addCommandTarget(&ui);
        for (const WindowCommanderSlot& slot : WindowCommanderFactory::standard()) {
            children.push_back(std::make_unique<CommandTarget>(&ui, slot.name));
            ui.addCommandTarget(children.back().get());
        }
    }
    ~BareTree() {
        for (auto& child : children)
            ui.removeCommandTarget(child.get());
        root.removeCommandTarget(&ui);
    }
    CommandTarget root{nullptr, "GlobalCommander"};
    CommandTarget ui{&root, "UICommander"};
    std::vector<std::unique_ptr<CommandTarget>> children;
};

template <typename Tree, typename Cmd> void dispatch(benchmark::State& state) {
    Tree tree;
    Cmd command;
    tree.root.execCommand(&command); // the first pass sizes the command's name strings
    const long long before = g_allocations.load();
    for (auto _ : state)
        tree.root.execCommand(&command);
    state.counters["allocs/dispatch"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

void BM_Preview_GuiRoot(benchmark::State& state) { dispatch<RealTree, PreviewCmd>(state); }
void BM_Preview_Bare(benchmark::State& state) { dispatch<BareTree, PreviewCmd>(state); }
void BM_QueueNotice_GuiRoot(benchmark::State& state) { dispatch<RealTree, NotifyVideoEncoderQueueSizeCmd>(state); }
void BM_QueueNotice_Bare(benchmark::State& state) { dispatch<BareTree, NotifyVideoEncoderQueueSizeCmd>(state); }
BENCHMARK(BM_Preview_GuiRoot);
BENCHMARK(BM_Preview_Bare);
BENCHMARK(BM_QueueNotice_GuiRoot);
BENCHMARK(BM_QueueNotice_Bare);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            m_ns[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* name : {"Preview", "QueueNotice"}) {
            const double gui = m_ns[std::string("BM_") + name + "_GuiRoot"];
            const double bare = m_ns[std::string("BM_") + name + "_Bare"];
            std::printf("%s through the window tree: %.0f ns, bare tree %.0f ns, ratio %.2fx (target <= 1.1x)\n", name,
                        gui, bare, bare > 0 ? gui / bare : 0.0);
        }
        for (const auto& print : summaries())
            print(m_ns);
    }

private:
    BenchTimes m_ns;
};

} // namespace

int main(int argc, char** argv) {
    OffscreenBenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
