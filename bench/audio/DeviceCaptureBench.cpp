// CPU time of capturing a 48 kHz stereo input into audio frames, against parec recording the same
// input into /dev/null in the same run, with its default fragments and with the capture's 20 ms
// ones. The input is the monitor of a 48 kHz stereo null sink on a private PulseAudio server; each
// run lasts OSTRIVANE_AUDIO_BENCH_SECONDS (60 by default).
//
// Each process has a processor of its own when four are allowed (the server, this process and each
// parec): sharing four, two identical parecs differed by up to 1.6 times in one run, with the order
// in which the server woke the three readers and where each woke deciding the figure. Even apart,
// the core a reader sat on moved the two parecs (which make the same system calls, as many of each)
// by up to a sixth, so the three readers take turns on the three cores, a third of the window each.
//
// Both sides are measured alike: the scheduler's nanosecond count of every thread (TaskCpu.h), over
// one window that opens once our frames flow and both parecs have been running a second, and closes
// before anything stops (less a fifth of a second after each change of cores). Start-up is left out on both sides (parec's includes loading the program
// and connecting; ours the stream's start); `capture_with_start_stop` gives ours with it. Counters:
// CPU seconds per minute of audio for this process and for each parec, the ratios, this process's
// threads in the window (its PulseAudio thread apart), and the frames received.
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

#include <atomic>
#include <chrono>
#include <cstdlib>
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
        pid_t parec = server.spawn(
            "parec", {"-d", "bench.monitor", "--rate=48000", "--channels=2", "--format=s16le", "/dev/null"});
        // parec again, asking for the 20 ms fragments the capture takes. By default it asks for the
        // server's, of about two seconds, but the source delivers at the pace of its most demanding
        // reader, so both get a buffer each 20 ms.
        pid_t parecSameFragments =
            server.spawn("parec", {"-d", "bench.monitor", "--rate=48000", "--channels=2", "--format=s16le",
                                   "--latency-msec=20", "/dev/null"});
        if (pinned) {
            pinTasks(parec, cpus[2]);
            pinTasks(parecSameFragments, cpus[3]);
        }
        const double before = ownCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        if (!source.Start()) {
            stopChildProcess(parec, SIGTERM);
            stopChildProcess(parecSameFragments, SIGTERM);
            state.SkipWithError("the capture did not start");
            return;
        }
        // The window opens once frames arrive (the sink may still be in a long block when the
        // streams connect) and a second has passed for everyone to settle.
        const auto startWait = std::chrono::steady_clock::now();
        while (parent.frames.load() == 0 && std::chrono::steady_clock::now() - startWait < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Each reader spends a third of the window on each of the three cores.
        const pid_t self = getpid();
        const int turns = pinned ? 3 : 1;
        double ownWindow = 0, parecCpu = 0, parecSameFragmentsCpu = 0, window = 0;
        double pulseThread = 0, otherThreads = 0;
        long framesInWindow = 0;
        size_t threadCount = 0;
        bool parecsRan = true;
        for (int turn = 0; turn < turns; ++turn) {
            if (pinned) {
                pinTasks(self, cpus[1 + turn % 3]);
                pinTasks(parec, cpus[1 + (turn + 1) % 3]);
                pinTasks(parecSameFragments, cpus[1 + (turn + 2) % 3]);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            const std::vector<TaskCpu> threadsBefore = taskCpu(self);
            const double ownBefore = processCpu(self);
            const double parecBefore = processCpu(parec);
            const double parecSameFragmentsBefore = processCpu(parecSameFragments);
            const long framesBefore = parent.frames.load();
            const auto windowStart = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds / turns));
            const std::vector<TaskCpu> threadsAfter = taskCpu(self);
            ownWindow += processCpu(self) - ownBefore;
            const double parecAfter = processCpu(parec);
            const double parecSameFragmentsAfter = processCpu(parecSameFragments);
            parecsRan = parecsRan && parecBefore >= 0 && parecAfter >= 0 && parecSameFragmentsBefore >= 0 &&
                        parecSameFragmentsAfter >= 0;
            parecCpu += parecAfter - parecBefore;
            parecSameFragmentsCpu += parecSameFragmentsAfter - parecSameFragmentsBefore;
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
        }
        source.Stop();
        const double ownWhole = ownCpuSeconds() - before;
        const double wholeTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        stopChildProcess(parec, SIGTERM);
        stopChildProcess(parecSameFragments, SIGTERM);
        if (!parecsRan) {
            state.SkipWithError("parec ended early: install the Debian package pulseaudio-utils");
            return;
        }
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
