// The main dialog's broadcast statistics, in one run:
// - a store notice sent from four threads at once (each thread its own notice), per notice, at the
//   main dialog (its own dispatch and the store, net of the tree's call of a target, which is
//   measured alone on a target that only reads the id) against relaxed std::atomic stores into a
//   plain struct from four threads, the three taking turns block by block: target at most 1.2x
//   and no heap allocation;
// - one refresh of the shown debug window (29 figures, 28 of which change each round) against
//   QLabel::setText on the labels it changes, with the strings it sets: target at most 1.2x (both
//   in one loop, each timed on its own; also apart, for reference);
// - a display notice that the 50 ms throttle turns away: target under 50 ns.

#include "BenchSummary.h"

#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/Label.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"

#include <QCoreApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The program's window tree under a root, built once for the whole run.
struct Tree {
    Tree() : ui(&root, "UICommander") {
        root.addCommandTarget(&ui);
        ui.initialize();
        dialog = ui.mainDialogCommander();
        dialog->statistics().setClock([this] { return now; });
    }
    ~Tree() { root.removeCommandTarget(&ui); }
    CommandTarget root{nullptr, "GlobalCommander"};
    UICommander ui;
    MainDialogCommander* dialog = nullptr;
    double now = 1000;
};

Tree& tree() {
    static Tree* shared = new Tree;
    return *shared;
}

// The notice of each of the four threads: the two encoder queues, the processing chain, an output
// chain's queues.
struct ThreadNotices {
    NotifyVideoEncoderQueueSizeCmd video;
    NotifyAudioEncoderQueueSizeCmd audio;
    NotifyProcessorQueueSizeCmd processor;
    NotifyAudioVideoMuxerQueueSizeCmd muxer;
    Command& of(int thread) {
        Command* notices[] = {&video, &audio, &processor, &muxer};
        return *notices[thread % 4];
    }
};

// Each thread's notice fields, read from the notice as the handler reads them, stored with
// relaxed std::atomic stores into a plain struct (its fields side by side): the yardstick.
struct Plain {
    std::array<std::atomic<int>, 40> counters{};
    std::array<std::atomic<int>, 64> profileSlots{};
};
Plain g_plain;

void storePlain(int thread, const ThreadNotices& notices) {
    switch (thread) {
    case 0:
        g_plain.counters[10].store(notices.video.queueSize, std::memory_order_relaxed);
        break;
    case 1:
        g_plain.counters[11].store(notices.audio.queueSize, std::memory_order_relaxed);
        break;
    case 2:
        g_plain.counters[12].store(notices.processor.queueSize, std::memory_order_relaxed);
        break;
    default: {
        const size_t slot = size_t(std::clamp(notices.muxer.profileIndex, 0, 31));
        g_plain.profileSlots[2 * slot].store(notices.muxer.videoQueueSize, std::memory_order_relaxed);
        g_plain.profileSlots[2 * slot + 1].store(notices.muxer.audioQueueSize, std::memory_order_relaxed);
    }
    }
}

// The tree's dispatch alone: what reaching any target costs, a call of its execCommand that reads
// the notice's id and does nothing more.
struct BareTarget : CommandTarget {
    using CommandTarget::CommandTarget;
    void execCommand(Command* command) override { benchmark::DoNotOptimize(command->type()); }
};

// The three in step: each round, the four threads together send a block of notices to the main
// dialog, then the same block to the bare target, then store the same fields plainly, each block
// timed by every thread and the threads meeting between blocks. Measured apart, the three rows
// ran minutes from each other, and a spell of load on one moved their difference (the net figure,
// a fraction of a nanosecond) by half or more.
constexpr int kBlock = 4096;
constexpr int kThreads = 4;

struct InStepTotals {
    std::atomic<int64_t> dialogNs{0};
    std::atomic<int64_t> dispatchNs{0};
    std::atomic<int64_t> plainNs{0};
    std::atomic<int64_t> notices{0};
    std::atomic<long long> allocations{0};
};
InStepTotals g_inStep;
// Per notice and thread, the last sizing run's figures, for the summary.
double g_dialogNs = 0, g_dispatchNs = 0, g_plainNs = 0, g_allocsPerNotice = 0;

template <typename Send> int64_t timedBlock(std::barrier<>& together, Send send) {
    together.arrive_and_wait();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock; ++i)
        send();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void BM_StoreNotice_InStep(benchmark::State& state) {
    static std::barrier<> together(kThreads);
    static BareTarget bare(nullptr, "BareTarget");
    CommandTarget* dialog = tree().dialog;
    CommandTarget* target = &bare;
    benchmark::DoNotOptimize(dialog);
    benchmark::DoNotOptimize(target);
    const int thread = state.thread_index() % 4;
    ThreadNotices notices;
    Command& notice = notices.of(thread);
    dialog->execCommand(&notice); // a first pass outside the count
    int64_t dialogNs = 0, dispatchNs = 0, plainNs = 0;
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = heapAllocationCount();
        dialogNs += timedBlock(together, [&] { dialog->execCommand(&notice); });
        allocations += heapAllocationCount() - before;
        dispatchNs += timedBlock(together, [&] { target->execCommand(&notice); });
        plainNs += timedBlock(together, [&] {
            benchmark::DoNotOptimize(&notices);
            storePlain(thread, notices);
            benchmark::ClobberMemory();
        });
    }
    g_inStep.dialogNs += dialogNs;
    g_inStep.dispatchNs += dispatchNs;
    g_inStep.plainNs += plainNs;
    g_inStep.notices += int64_t(state.iterations()) * kBlock;
    g_inStep.allocations += allocations;
    together.arrive_and_wait();
    if (state.thread_index() == 0) {
        // Each thread's own times, per notice, summed over the threads and divided by them.
        const double notices = double(std::max<int64_t>(1, g_inStep.notices.exchange(0)));
        g_dialogNs = double(g_inStep.dialogNs.exchange(0)) / notices;
        g_dispatchNs = double(g_inStep.dispatchNs.exchange(0)) / notices;
        g_plainNs = double(g_inStep.plainNs.exchange(0)) / notices;
        g_allocsPerNotice = double(g_inStep.allocations.exchange(0)) / notices;
        state.counters["dialog_ns"] = g_dialogNs;
        state.counters["dispatch_ns"] = g_dispatchNs;
        state.counters["plain_ns"] = g_plainNs;
        state.counters["allocs/notice"] = g_allocsPerNotice;
    }
    together.arrive_and_wait();
}

// The whole window tree from its root, from four threads at once.
void BM_StoreNotice_Tree(benchmark::State& state) {
    CommandTarget* root = &tree().root;
    ThreadNotices notices;
    Command& notice = notices.of(state.thread_index());
    root->execCommand(&notice);
    for (auto _ : state)
        root->execCommand(&notice);
}

BENCHMARK(BM_StoreNotice_InStep)->Threads(kThreads)->UseRealTime();
BENCHMARK(BM_StoreNotice_Tree)->Threads(kThreads)->UseRealTime();

// The figure notices of one refresh round. Each round gives every figure a new value (all but
// the effects' sync figure, which no notice carries), so every label but that one changes its text.
struct RefreshRound {
    ControlBarSetInfoCmd bar;
    NotifyCameraDropFramesCmd camera;
    NotifyVideoEncoderQueueSizeCmd video;
    NotifyAudioEncoderQueueSizeCmd audio;
    NotifyAudioVideoMuxerQueueSizeCmd muxer;
    NotifyAudioGrabberQueueSizeCmd grabber;
    NotifyProcessorQueueSizeCmd processor;
    NotifyEffectQueueSizeCmd effectQueue;
    NotifyEffectFrameDropCmd effectDrops;
    NotifyVideoBitrateCmd videoRate;
    NotifyAudioBitrateCmd audioRate;
    NotifyMuxerInternetDropCmd network;
    NotifyMemoryInfoCmd memory;
    OutPutInfoCmd output;

    // The round's figures stored and the throttle's interval passed; the display notice that
    // refreshes, `output`, is left to the caller.
    void prepare(Tree& t, int round) {
        bar.frameRate = round;
        bar.bandwidth = round;
        camera.missing_frames = camera.dropped_frames = camera.queue_size = camera.device_dropped = round;
        video.queueSize = audio.queueSize = grabber.queueSize = processor.queueSize = round;
        muxer.videoQueueSize = muxer.audioQueueSize = round;
        effectQueue.queuedFrames = effectQueue.reserved = effectDrops.droppedFrames = effectDrops.reserved = round;
        videoRate.kbps = audioRate.kbps = round;
        network.droppedVideoFrames = network.droppedAudioFrames = round;
        network.droppedMs = round;
        // A megabyte a round: the memory captions show tenths of a megabyte.
        memory.packetMemoryKb = round * 1024;
        memory.usedKb = memory.totalKb = round * 1024;
        output.first = output.second = output.third = round;
        output.bytes = round;
        Command* const stores[] = {&bar,         &camera,      &video,     &audio,     &muxer,   &grabber, &processor,
                                   &effectQueue, &effectDrops, &videoRate, &audioRate, &network, &memory};
        // Within the throttle: the display notices among these only store.
        for (Command* notice : stores)
            t.dialog->execCommand(notice);
        t.now += 50;
        // As from the event loop: the last round's repaints are done.
        QCoreApplication::sendPostedEvents();
    }
};

// How many labels a refresh changes, for the summary.
int g_changedLabels = 0;

// Only the timed part is timed: a pause and resume of the benchmark's clock would add the same
// microsecond or so to both rows and bring their ratio nearer to 1.
template <typename Work> void timeOnly(benchmark::State& state, Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_Refresh_Dialog(benchmark::State& state) {
    Tree& t = tree();
    t.dialog->debugStatsWindow()->show();
    RefreshRound figures;
    int round = 0;
    for (auto _ : state) {
        figures.prepare(t, ++round);
        timeOnly(state, [&] { t.dialog->execCommand(&figures.output); });
    }
}

// The labels a refresh changes, each with the two texts two rounds of the refresh give it, read
// back from the shown window.
struct ChangedLabels {
    explicit ChangedLabels(Tree& t) {
        DebugStatsWindow& window = *t.dialog->debugStatsWindow();
        RefreshRound figures;
        std::vector<QString> shown[2];
        for (int set = 0; set < 2; ++set) {
            figures.prepare(t, 1000 + set);
            t.dialog->execCommand(&figures.output);
            for (size_t i = 0; i < window.labelCount(); ++i)
                shown[set].push_back(window.label(i)->text());
        }
        for (size_t i = 0; i < window.labelCount(); ++i) {
            if (shown[0][i] == shown[1][i])
                continue;
            labels.push_back(window.label(i));
            for (int set = 0; set < 2; ++set)
                texts[set].push_back(shown[set][i]);
        }
    }
    // Gives each label the text of `round`'s set.
    void setTexts(int round) {
        const std::vector<QString>& set = texts[round % 2];
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->setText(set[i]);
    }
    std::vector<QLabel*> labels;
    std::vector<QString> texts[2];
};

// The yardstick: the labels the refresh changes, each given in turn its two texts.
void BM_Refresh_SetText(benchmark::State& state) {
    Tree& t = tree();
    t.dialog->debugStatsWindow()->show();
    ChangedLabels changed(t);
    g_changedLabels = int(changed.labels.size());
    int round = 0;
    for (auto _ : state) {
        QCoreApplication::sendPostedEvents();
        const int set = round++;
        timeOnly(state, [&] { changed.setTexts(set); });
    }
}

// Both in one loop, a refresh and then the yardstick's texts on the same labels, each timed on its
// own: the same setText calls took about 5 µs in some runs and 8 to 12 µs in others, and the two
// rows run apart could land in different ones. The ratio of each run with its round count, for the
// summary (which takes the repetitions', the runs with the most rounds, not the sizing runs').
std::vector<std::pair<int64_t, double>> g_interleavedRatios;

void BM_Refresh_Interleaved(benchmark::State& state) {
    Tree& t = tree();
    t.dialog->debugStatsWindow()->show();
    ChangedLabels changed(t);
    RefreshRound figures;
    std::chrono::steady_clock::duration dialog{}, setText{};
    int round = 0;
    for (auto _ : state) {
        figures.prepare(t, ++round);
        const auto start = std::chrono::steady_clock::now();
        t.dialog->execCommand(&figures.output);
        const auto refreshed = std::chrono::steady_clock::now();
        dialog += refreshed - start;
        QCoreApplication::sendPostedEvents();
        const auto before = std::chrono::steady_clock::now();
        changed.setTexts(round);
        setText += std::chrono::steady_clock::now() - before;
        state.SetIterationTime(std::chrono::duration<double>(refreshed - start).count());
    }
    const double perRound = 1e9 / double(std::max<int64_t>(1, state.iterations()));
    state.counters["dialog_ns"] = std::chrono::duration<double>(dialog).count() * perRound;
    state.counters["setText_ns"] = std::chrono::duration<double>(setText).count() * perRound;
    if (setText.count() > 0)
        g_interleavedRatios.emplace_back(state.iterations(), double(dialog.count()) / double(setText.count()));
}

void BM_Throttled_Dialog(benchmark::State& state) {
    Tree& t = tree();
    OutPutInfoCmd output;
    t.now += 50;
    t.dialog->execCommand(&output);
    for (auto _ : state)
        t.dialog->execCommand(&output);
}

// Three repetitions each, the median reported: a single run of either moves by a tenth or more.
BENCHMARK(BM_Refresh_Dialog)->UseManualTime()->MinWarmUpTime(0.2)->Repetitions(3);
BENCHMARK(BM_Refresh_SetText)->UseManualTime()->MinWarmUpTime(0.2)->Repetitions(3);
BENCHMARK(BM_Refresh_Interleaved)->UseManualTime()->MinWarmUpTime(0.2)->Repetitions(3);
BENCHMARK(BM_Throttled_Dialog);

// The three figures against their yardsticks.
void printSummary(const BenchTimes& times) {
    // The median of a repeated benchmark, else its one run.
    const auto ns = [&times](const std::string& prefix) {
        double single = 0.0;
        for (const auto& [name, value] : times) {
            if (name.rfind(prefix + "/", 0) != 0 && name != prefix)
                continue;
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_median") == 0)
                return value;
            if (single == 0.0)
                single = value;
        }
        return single;
    };
    const double net = g_dialogNs - g_dispatchNs;
    std::printf("store notice from 4 threads at the main dialog: %.2f ns, of it the tree's call %.2f ns, net %.2f ns; "
                "plain atomics %.2f ns, ratio net %.2fx (target <= 1.2x), with the tree's call %.2fx; "
                "%.3f allocations per notice; through the whole tree %.2f ns (all four threads at once)\n",
                g_dialogNs, g_dispatchNs, net, g_plainNs, g_plainNs > 0 ? net / g_plainNs : 0.0,
                g_plainNs > 0 ? g_dialogNs / g_plainNs : 0.0, g_allocsPerNotice, ns("BM_StoreNotice_Tree"));
    const double refresh = ns("BM_Refresh_Dialog");
    const double setText = ns("BM_Refresh_SetText");
    // The two rows run a second or more apart, and the setText calls alone take 5 µs in some spells
    // and 8 to 12 µs in others: the loop that runs both in turn gives the comparison.
    std::printf("visible refresh, the two rows apart: %.0f ns, %d QLabel::setText %.0f ns, ratio %.2fx\n", refresh,
                g_changedLabels, setText, setText > 0 ? refresh / setText : 0.0);
    if (!g_interleavedRatios.empty()) {
        int64_t rounds = 0;
        for (const auto& run : g_interleavedRatios)
            rounds = std::max(rounds, run.first);
        std::vector<double> ratios;
        for (const auto& [runRounds, ratio] : g_interleavedRatios)
            if (runRounds == rounds)
                ratios.push_back(ratio);
        std::sort(ratios.begin(), ratios.end());
        std::printf("visible refresh against the setText calls in the same loop: ratio %.2fx, median of %zu "
                    "(target <= 1.2x)\n",
                    ratios[ratios.size() / 2], ratios.size());
    }
    std::printf("throttled display notice: %.1f ns (target < 50 ns)\n", ns("BM_Throttled_Dialog"));
}

[[maybe_unused]] const bool kSummary = addBenchSummary(&printSummary);

} // namespace
