// CPU time of capturing a 48 kHz stereo input into audio frames, against parec recording the same
// input into /dev/null in the same run, with its default fragments and with the capture's 20 ms
// ones. The input is the monitor of a 48 kHz stereo null sink on a private PulseAudio server; each
// run lasts OSTRIVANE_AUDIO_BENCH_SECONDS (60 by default). Counters: CPU seconds per minute of audio
// for this process (the capture and its PulseAudio thread) and for each parec, their ratio, and the
// frames received.

#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "audio/AudioRecorderQuickTime.h"
#include "capture/AudioCaptureBackends.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/peers/ChildProcess.h"
#include "support/peers/PulseAudioServer.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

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

// User plus system time of a running child, from /proc.
double childCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15)
            ticks += std::atof(field.c_str());
        if (index == 15)
            break;
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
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
        // parec again, asking for the 20 ms fragments the capture takes: by default it takes the
        // server's, of about two seconds.
        pid_t parecSameFragments =
            server.spawn("parec", {"-d", "bench.monitor", "--rate=48000", "--channels=2", "--format=s16le",
                                   "--latency-msec=20", "/dev/null"});
        const double before = ownCpuSeconds();
        if (!source.Start()) {
            stopChildProcess(parec, SIGTERM);
            stopChildProcess(parecSameFragments, SIGTERM);
            state.SkipWithError("the capture did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double parecCpu = childCpuSeconds(parec);
        const double parecSameFragmentsCpu = childCpuSeconds(parecSameFragments);
        source.Stop();
        const double ownCpu = ownCpuSeconds() - before;
        stopChildProcess(parec, SIGTERM);
        stopChildProcess(parecSameFragments, SIGTERM);
        state.counters["capture_cpu_s_per_min"] = ownCpu * 60.0 / seconds;
        state.counters["parec_cpu_s_per_min"] = parecCpu * 60.0 / seconds;
        state.counters["parec_20ms_cpu_s_per_min"] = parecSameFragmentsCpu * 60.0 / seconds;
        state.counters["ratio"] = parecCpu > 0 ? ownCpu / parecCpu : 0; // target: 1 or less
        state.counters["frames"] = double(parent.frames.load());
    }
}

BENCHMARK(BM_CaptureAgainstParec)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
