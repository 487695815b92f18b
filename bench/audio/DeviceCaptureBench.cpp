// CPU time of capturing a 48 kHz stereo input into audio frames, in CPU seconds per minute of
// audio: what the capture adds to a live broadcast. The input is the monitor of a 48 kHz stereo
// null sink on a private PulseAudio server; the window lasts OSTRIVANE_AUDIO_BENCH_SECONDS (60 by
// default) and opens a second after the frames flow, so the stream's start is left out
// (`capture_with_start_stop` gives the whole run, start, settling and stop included). Measured by
// the scheduler's nanosecond count of every thread (TaskCpu.h). Counters: CPU seconds per minute
// of this process, of its PulseAudio thread and of its other threads, the thread count and the
// frames received per second.
#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "audio/AudioRecorderQuickTime.h"
#include "capture/AudioCaptureBackends.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/peers/PulseAudioServer.h"
#include "TaskCpu.h"

#include <benchmark/benchmark.h>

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

void BM_Capture(benchmark::State& state) {
    PulseAudioServer server;
    if (!server.start()) {
        state.SkipWithError(server.error().c_str());
        return;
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
        const double before = ownCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        if (!source.Start() || !waitForSourceOutputs(server, 1)) {
            source.Stop();
            state.SkipWithError("the capture did not start");
            return;
        }
        // The window opens once frames arrive (the sink may still be in a long block when the
        // stream connects) and a second has passed for it to settle.
        const auto startWait = std::chrono::steady_clock::now();
        while (parent.frames.load() == 0 && std::chrono::steady_clock::now() - startWait < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::vector<TaskCpu> threadsBefore = taskCpu(self);
        const long framesBefore = parent.frames.load();
        const auto windowStart = std::chrono::steady_clock::now();
        const double ownBefore = processCpu(self);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double ownWindow = processCpu(self) - ownBefore;
        const std::vector<TaskCpu> threadsAfter = taskCpu(self);
        const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - windowStart).count();
        const long framesInWindow = parent.frames.load() - framesBefore;
        double pulseThread = 0, otherThreads = 0;
        for (const TaskCpu& after : threadsAfter) {
            double used = after.seconds;
            for (const TaskCpu& earlier : threadsBefore) {
                if (earlier.tid == after.tid)
                    used -= earlier.seconds;
            }
            (after.name == "threaded-ml" ? pulseThread : otherThreads) += used;
        }
        source.Stop();
        const double ownWhole = ownCpuSeconds() - before;
        const double wholeTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double perMinute = 60.0 / window;
        state.counters["capture_cpu_s_per_min"] = ownWindow * perMinute;
        state.counters["capture_pulse_thread_s_per_min"] = pulseThread * perMinute;
        state.counters["capture_other_threads_s_per_min"] = otherThreads * perMinute;
        state.counters["capture_threads"] = double(threadsAfter.size());
        state.counters["capture_with_start_stop_s_per_min"] = ownWhole * 60.0 / wholeTime;
        state.counters["frames_per_s"] = double(framesInWindow) / window;
    }
}

BENCHMARK(BM_Capture)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
