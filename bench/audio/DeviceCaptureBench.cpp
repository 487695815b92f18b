// CPU time of capturing a 48 kHz stereo input into audio frames, against parec recording the same
// input into /dev/null in the same run, with its default fragments and with the capture's 20 ms
// ones. The input is the monitor of a 48 kHz stereo null sink on a private PulseAudio server; each
// run lasts OSTRIVANE_AUDIO_BENCH_SECONDS (60 by default).
//
// Each process has a processor of its own when four are allowed (the server, this process and each
// parec): sharing four, two identical parecs differed by up to 1.6 times in one run. Even apart, the
// core a reader sat on moved the two parecs (which make the same system calls, as many of each) by
// up to a sixth, and so did the order in which they connected, which is the order the server wakes
// them in each 20 ms: in four runs the parec that was woken first used 9-18 % less than the other
// one. So the run is three turns of a third of the window each; in each the three readers connect
// afresh in another order and sit on other cores, so that each reader is once first, second and
// third, and once on each core.
//
// Both sides are measured alike: the scheduler's nanosecond count of every thread (TaskCpu.h), over
// windows that open a second after our frames flow again with all three connected, and close before
// anything stops. Start-up is left out on both sides (parec's includes loading the program and
// connecting; ours the stream's start); `capture_with_start_stop` gives ours over the whole run,
// three starts and stops and the settling included. Counters: CPU seconds per minute of audio for
// this process and for each parec, the ratios, this process's threads in the windows (its PulseAudio
// thread apart), and the frames received.
#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "audio/AudioRecorderQuickTime.h"
#include "capture/AudioCaptureBackends.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/peers/ChildProcess.h"
#include "support/peers/PulseAudioServer.h"
#include "TaskCpu.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

double runSeconds() {
    const char* value = std::getenv("OSTRIVANE_AUDIO_BENCH_SECONDS");
    return value ? std::max(1.0, std::atof(value)) : 60.0;
}

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The audio grabber's place: counts and frees the frames.
class CountingParent : public CommandTarget {
public:
    CountingParent() : CommandTarget(this, "CountingParent", false) {}
    void AddPacket(Packet* packet) override {
        ++frames;
        delete packet;
    }
    std::atomic<long> frames{0};
};

// The readers of one run, in the order of their rows.
enum Reader : int { kOurs = 0, kParec = 1, kParecSameFragments = 2 };
constexpr int kReaders = 3;

// The streams the server records into, or -1 when pactl fails.
int sourceOutputCount(const PulseAudioServer& server) {
    const PulseAudioServer::Result listed = server.pactl({"list", "short", "source-outputs"});
    if (listed.exitCode != 0)
        return -1;
    return int(std::count(listed.output.begin(), listed.output.end(), '\n'));
}

bool waitForSourceOutputs(const PulseAudioServer& server, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sourceOutputCount(server) != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

pid_t spawnParec(const PulseAudioServer& server, bool sameFragments) {
    std::vector<std::string> arguments = {"-d", "bench.monitor", "--rate=48000", "--channels=2", "--format=s16le"};
    // parec by default asks for the server's fragments, of about two seconds, but the source
    // delivers at the pace of its most demanding reader, so both parecs get a buffer each 20 ms.
    if (sameFragments)
        arguments.push_back("--latency-msec=20");
    arguments.push_back("/dev/null");
    return server.spawn("parec", arguments);
}

void BM_CaptureAgainstParec(benchmark::State& state) {
    PulseAudioServer server;
    if (!server.start()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    const std::vector<int> cpus = allowedCpus();
    const bool pinned = cpus.size() >= 4;
    if (pinned) {
        pinTasks(server.pid(), cpus[0]);
        pinTasks(getpid(), cpus[1]);
    }
    PulseConnection::instance().setTimeout(std::chrono::milliseconds(2000));
    if (server.pactl({"load-module", "module-null-sink", "sink_name=bench", "rate=48000", "channels=2"})
            .exitCode != 0) {
        state.SkipWithError("no 48 kHz null sink");
        return;
    }
    AudioCaptureBackends backends;
    const double seconds = runSeconds();
    for (auto _ : state) {
        CountingParent parent;
        AudioRecorderQuickTime source;
        source.Setparent(&parent);
        source.Init();
        source.SetDevice("bench.monitor|Bench");
        const pid_t self = getpid();
        pid_t parecs[kReaders] = {-1, -1, -1};
        auto stopReaders = [&] {
            source.Stop();
            stopChildProcess(parecs[kParec], SIGTERM);
            stopChildProcess(parecs[kParecSameFragments], SIGTERM);
        };
        const double before = ownCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        double ownWindow = 0, window = 0;
        double readerCpu[kReaders] = {0, 0, 0};
        double pulseThread = 0, otherThreads = 0;
        long framesInWindow = 0;
        size_t threadCount = 0;
        std::string failure;
        for (int turn = 0; turn < kReaders && failure.empty(); ++turn) {
            // The readers connect one after another in this turn's order, which is the order the
            // server wakes them in, and each sits on this turn's core.
            if (pinned)
                pinTasks(self, cpus[1 + turn % kReaders]);
            for (int position = 0; position < kReaders && failure.empty(); ++position) {
                const int reader = (position + turn) % kReaders;
                if (reader == kOurs) {
                    if (!source.Start())
                        failure = "the capture did not start";
                } else {
                    parecs[reader] = spawnParec(server, reader == kParecSameFragments);
                    if (pinned)
                        pinTasks(parecs[reader], cpus[1 + (reader + turn) % kReaders]);
                }
                if (failure.empty() && !waitForSourceOutputs(server, position + 1))
                    failure = "a reader did not connect (parec: install the Debian package pulseaudio-utils)";
            }
            // The window opens once frames arrive (the sink may still be in a long block when the
            // streams connect) and a second has passed for everyone to settle.
            const long framesAtStart = parent.frames.load();
            const auto startWait = std::chrono::steady_clock::now();
            while (failure.empty() && parent.frames.load() == framesAtStart &&
                   std::chrono::steady_clock::now() - startWait < std::chrono::seconds(10))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Our count is read last before the window and first after it, so that reading the
            // others' counts is not ours.
            const double parecBefore[kReaders] = {0, processCpu(parecs[kParec]),
                                                  processCpu(parecs[kParecSameFragments])};
            const std::vector<TaskCpu> threadsBefore = taskCpu(self);
            const long framesBefore = parent.frames.load();
            const auto windowStart = std::chrono::steady_clock::now();
            const double ownBefore = processCpu(self);
            if (failure.empty())
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds / kReaders));
            ownWindow += processCpu(self) - ownBefore;
            const std::vector<TaskCpu> threadsAfter = taskCpu(self);
            for (int reader : {kParec, kParecSameFragments}) {
                const double after = processCpu(parecs[reader]);
                if (parecBefore[reader] < 0 || after < 0)
                    failure = "parec ended early: install the Debian package pulseaudio-utils";
                readerCpu[reader] += after - parecBefore[reader];
            }
            window += std::chrono::duration<double>(std::chrono::steady_clock::now() - windowStart).count();
            framesInWindow += parent.frames.load() - framesBefore;
            threadCount = threadsAfter.size();
            for (const TaskCpu& after : threadsAfter) {
                double used = after.seconds;
                for (const TaskCpu& earlier : threadsBefore) {
                    if (earlier.tid == after.tid)
                        used -= earlier.seconds;
                }
                (after.name == "threaded-ml" ? pulseThread : otherThreads) += used;
            }
            stopReaders();
            if (failure.empty() && !waitForSourceOutputs(server, 0))
                failure = "the streams did not end";
        }
        const double ownWhole = ownCpuSeconds() - before;
        const double wholeTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        stopReaders();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const double parecCpu = readerCpu[kParec];
        const double parecSameFragmentsCpu = readerCpu[kParecSameFragments];
        const double perMinute = 60.0 / window;
        state.counters["capture_cpu_s_per_min"] = ownWindow * perMinute;
        state.counters["capture_pulse_thread_s_per_min"] = pulseThread * perMinute;
        state.counters["capture_other_threads_s_per_min"] = otherThreads * perMinute;
        state.counters["capture_threads"] = double(threadCount);
        state.counters["capture_with_start_stop_s_per_min"] = ownWhole * 60.0 / wholeTime;
        state.counters["parec_cpu_s_per_min"] = parecCpu * perMinute;
        state.counters["parec_20ms_cpu_s_per_min"] = parecSameFragmentsCpu * perMinute;
        state.counters["ratio"] = parecCpu > 0 ? ownWindow / parecCpu : 0; // target: 1 or less
        state.counters["ratio_20ms"] = parecSameFragmentsCpu > 0 ? ownWindow / parecSameFragmentsCpu : 0;
        state.counters["pinned"] = pinned ? 1 : 0;
        state.counters["frames_per_s"] = double(framesInWindow) / window;
    }
}

BENCHMARK(BM_CaptureAgainstParec)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
