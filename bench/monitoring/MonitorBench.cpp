// The health monitor's costs: the pass-through per packet against a bare pass-through commander,
// one check cycle on a tree the size of the program's, and the memory figures from /proc against
// starting ps, as the figures used to be read.
#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "monitoring/MeasureCommander.h"
#include "monitoring/MemoryInfo.h"
#include "settings/QuorvinSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The root of the benchmark tree: executes through the tree, drops what is posted.
class BenchRoot : public CommandTarget, public RootServices {
public:
    // Works on a private copy of the shipped XML settings, so a benchmark that changes the
    // settings level cannot touch the files in the source tree.
    BenchRoot() : CommandTarget(this, "GlobalCommander") {
        const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
        for (const QString& file : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::copy(shipped.filePath(file), m_folder.filePath(file));
        // The slash is added because Qt returns the folder path without one.
        m_settings = std::make_unique<settings::QuorvinSettings>(m_folder.path().toStdString() + "/");
        m_settings->Load();
    }
    // Taking the command by value is what drops it: the pointer destroys it when the call returns.
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    int globalIntSetting(const std::string&, int defaultValue) override { return defaultValue; }
    bool globalBoolSetting(const std::string&, bool defaultValue) override { return defaultValue; }
    std::string levelName(int level) override { return std::to_string(level); }
    settings::QuorvinSettings* settingsRoot() override { return m_settings.get(); }

private:
    // Declared before the settings, so it is destroyed after them and the files stay on disk for
    // as long as the settings object lives.
    QTemporaryDir m_folder;
    std::unique_ptr<settings::QuorvinSettings> m_settings;
};

// Keeps what it receives, so one packet can pass again and again.
class HoldingSink : public CommandTarget {
public:
    explicit HoldingSink(CommandTarget* parent) : CommandTarget(parent, "MuxBroadcastCommander") {}
    // Neither forwards nor frees the packet. DoNotOptimize keeps the compiler from removing a
    // delivery whose result nobody reads.
    void ReceivePacket(Packet* packet, int) override { benchmark::DoNotOptimize(packet); }
};

// The yardstick for the monitor: the least a commander can do with a packet, which is to send it
// on from the output with the same number as the input.
class BarePassThrough : public CommandTarget {
public:
    explicit BarePassThrough(CommandTarget* parent) : CommandTarget(parent, "PassThrough") {}
    void ReceivePacket(Packet* packet, int inputPin) override { SendPacket(packet, inputPin); }
};

// Answers the bitrate question, as each connected writer does.
class Writer : public CommandTarget {
public:
    explicit Writer(CommandTarget* parent) : CommandTarget(parent, "RTMPWriterCommander") {}
    // Adds to the field instead of setting it, so the answers of several writers sum up in one
    // command: two writers reached in turn raise it by 1600. The base call then lets the command
    // travel on.
    void execCommand(Command* command) override {
        if (command->type() == RequestRtmpBitrateCmd::kTypeId)
            static_cast<RequestRtmpBitrateCmd*>(command)->bitrate += 800;
        CommandTarget::execCommand(command);
    }
};

// The root with the program's ten top-level commanders, each with a few children, the monitor
// among them and writers at the bottom.
struct Tree {
    // A level of -1 leaves the settings at the level they were loaded with. The loops make nine
    // top commanders with four children each, 45 nodes in all; the children of the ninth are the
    // four writers, and the monitor is the tenth top commander.
    explicit Tree(int level = -1) {
        if (level >= 0)
            root.settingsRoot()->SetCurrentSettingsLevel(level);
        for (int top = 0; top < 9; ++top) {
            nodes.push_back(std::make_unique<BarePassThrough>(&root));
            root.addCommandTarget(nodes.back().get());
            CommandTarget* parent = nodes.back().get();
            for (int child = 0; child < 4; ++child) {
                // Both arms of the conditional need one common type, so the writer is converted to
                // the base pointer explicitly and the other arm follows it.
                nodes.push_back(top == 8 ? std::unique_ptr<CommandTarget>(std::make_unique<Writer>(parent))
                                         : std::make_unique<BarePassThrough>(parent));
                // Handing out raw pointers while the vector grows works because growth moves only
                // the owning pointers, not the nodes they point to.
                parent->addCommandTarget(nodes.back().get());
            }
        }
        root.addCommandTarget(&monitor);
        root.addCommandTarget(&sink);
        // Pin 0 carries the video and pin 1 the audio, matching the pins the benchmarks send on.
        // Both are connected before Start is delivered.
        monitor.ConnectTo(sink, 0, 0);
        monitor.ConnectTo(sink, 1, 1);
        monitor.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
    }
    // Members are destroyed in reverse order, so the sink goes before the monitor. Disconnecting
    // first keeps the monitor from holding connections to a sink that no longer exists.
    ~Tree() {
        monitor.Disconnect(0);
        monitor.Disconnect(1);
    }
    // Has to stay the first member: the nodes, the monitor and the sink take its address when they
    // are built, and it must outlive them.
    BenchRoot root;
    std::vector<std::unique_ptr<CommandTarget>> nodes;
    MeasureCommander monitor{&root, "MeasureCommander"};
    HoldingSink sink{&root};
};

// One packet object is sent in every iteration, so neither its allocation nor its setup is part of
// the time. Each iteration counts as one item.
void passPackets(benchmark::State& state, CommandTarget& through, Packet& packet, int pin) {
    for (auto _ : state)
        through.ReceivePacket(&packet, pin);
    state.SetItemsProcessed(state.iterations());
}

void BM_Bare(benchmark::State& state) {
    BenchRoot root;
    BarePassThrough bare(&root);
    HoldingSink sink(&root);
    bare.ConnectTo(sink, 0, 0);
    VideoFrame frame;
    frame.format = VideoFrame::H264VSOFTS;
    frame.id = 1;
    passPackets(state, bare, frame, 0);
    // The sink is destroyed before the commander that points to it, so the link is cut first.
    bare.Disconnect(0);
}
BENCHMARK(BM_Bare);

void BM_ReceivePacket(benchmark::State& state) {
    // Case 2 selects settings level 5, the same level whose profiles are asked for below; the two
    // numbers have to change together.
    Tree tree(state.range(0) == 2 ? 5 : -1);
    VideoFrame video;
    video.format = VideoFrame::H264VSOFTS;
    video.id = 1; // never a multiple of 7: no per-frame notice
    // The time stays at 0 for the whole run, so media time never advances between packets, unlike
    // in BM_CheckCycle.
    video.time = 0;
    if (state.range(0) == 2)
        video.profileId = tree.root.settingsRoot()->GetMultiQualityProfiles(5).back();
    AudioFrame audio;
    audio.time = 0;
    if (state.range(0) == 1)
        passPackets(state, tree.monitor, audio, 1);
    else
        passPackets(state, tree.monitor, video, 0);
}
BENCHMARK(BM_ReceivePacket)->Arg(0)->Arg(1)->Arg(2)->ArgName("video0_audio1_multi2");

void BM_CheckCycle(benchmark::State& state) {
    Tree tree;
    VideoFrame video;
    video.format = VideoFrame::H264VSOFTS;
    video.id = 1;
    // Media time grows across iterations: the first packet carries 1000, the second 2000, and so
    // on. With a constant time this would measure the plain pass-through again.
    double media = 0;
    for (auto _ : state) {
        video.time = media += 1000; // every packet runs the check
        tree.monitor.ReceivePacket(&video, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckCycle);

void BM_MemoryInfoFromProc(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(GetMemoryInfo());
}
BENCHMARK(BM_MemoryInfoFromProc);

void BM_MemoryInfoFromPs(benchmark::State& state) {
    for (auto _ : state) {
        FILE* pipe = ::popen("ps -A -o pid=,pmem=,rss=,vsz=", "r");
        char buffer[4096];
        // The output is read to its end and thrown away, so ps can finish its listing. Nothing is
        // parsed, which makes the measured time a lower bound for getting the figures this way.
        while (pipe && std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
        }
        if (pipe)
            ::pclose(pipe);
    }
}
// The fixed count keeps a benchmark that starts processes short. It also becomes part of the
// benchmark's name, which Finalize looks up as "/iterations:20".
BENCHMARK(BM_MemoryInfoFromPs)->Iterations(20);

// Times as usual, then the ratios the targets are stated in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores the time under the full benchmark name before printing as usual. The values are
    // nanoseconds because the benchmarks here keep the library's default unit; another unit would
    // upset the divisions in Finalize.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            m_ns[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The names must match those the library builds from function, argument name and value,
    // because a name that is not in the map reads as 0. With 50 ns for the bare commander and 75
    // ns for the monitor the line shows 1.50x.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double bare = m_ns["BM_Bare"];
        std::printf("\nper packet against the bare pass-through (%.1f ns):\n", bare);
        for (const char* name :
             {"BM_ReceivePacket/video0_audio1_multi2:0", "BM_ReceivePacket/video0_audio1_multi2:1",
              "BM_ReceivePacket/video0_audio1_multi2:2"})
            std::printf("  %-42s %8.1f ns  %.2fx\n", name, m_ns[name], m_ns[name] / bare);
        std::printf("check cycle: %.1f us\n", m_ns["BM_CheckCycle"] / 1000.0);
        const double proc = m_ns["BM_MemoryInfoFromProc"];
        const double ps = m_ns["BM_MemoryInfoFromPs/iterations:20"];
        std::printf("memory figures: /proc %.1f us, ps %.1f us, /proc is %.0fx faster\n", proc / 1000.0,
                    ps / 1000.0, ps / proc);
    }

private:
    std::map<std::string, double> m_ns;
};

} // namespace

// Written out instead of using the library's main macro so that the custom reporter can be passed
// in.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
