// A store-only figure notice sent from the top of the program's window tree by four threads at
// once, each its own notice (the two encoder queues, the processing chain, an output chain's
// queues), as the pipeline's threads send them while live: per notice, wall time. A tripwire
// (bench/README.md): the tree's walk and the dialog's store must stay far below a microsecond.

#include "OffscreenBenchApplication.h"
#include "gui/BenchRunning.h"

#include "gui/main/UICommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"

namespace {

// The program's window tree under a root, built once for the whole run.
struct Tree {
    Tree() : ui(&root, "UICommander") {
        root.addCommandTarget(&ui);
        ui.initialize();
    }
    ~Tree() { root.removeCommandTarget(&ui); }
    CommandTarget root{nullptr, "GlobalCommander"};
    UICommander ui;
};

Tree& tree() {
    static Tree* shared = new Tree;
    return *shared;
}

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

void BM_StoreNotice_Tree(benchmark::State& state) {
    CommandTarget* root = &tree().root;
    ThreadNotices notices;
    Command& notice = notices.of(state.thread_index());
    root->execCommand(&notice);
    for (auto _ : state)
        root->execCommand(&notice);
}
BENCHMARK(BM_StoreNotice_Tree)->Threads(4)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    OffscreenBenchApplication app(argc, argv);
    // Built on the GUI thread, before the four threads meet in it.
    tree();
    return runBenchmarks(argc, argv);
}
