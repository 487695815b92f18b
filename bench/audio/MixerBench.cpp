// The mixer's CPU per second of output for 2 and 8 sources (48 kHz stereo s16 in 10 ms frames,
// 44.1 kHz stereo out, metering and dither on) against ffmpeg mixing the same samples with amix and
// a nearest-neighbour aresample in a child process; and the player's CPU per minute played on a
// private PulseAudio server's null sink against pacat playing the same samples to the same sink.
#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "audio/AudioPlayBase.h"
#include "audio/MixerCommander.h"
#include "support/peers/PulseAudioServer.h"
#include "TaskCpu.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kInRate = 48000;
constexpr double kSeconds = 10.0;

double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return cpuSeconds(usage);
}

// Starts a program found on the PATH; its pid, or -1.
pid_t spawnProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Runs a program to its end; its CPU seconds, or -1.
double childCpuSeconds(std::vector<std::string> arguments) {
    const pid_t pid = spawnProgram(std::move(arguments));
    if (pid < 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(usage);
}

// Source k: a tone of its own, stereo s16 at 48 kHz.
std::vector<int16_t> tone(int k) {
    std::vector<int16_t> samples(size_t(kSeconds * kInRate) * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        const auto value = int16_t(3000.0 * std::sin(2.0 * M_PI * (220.0 + 110.0 * k) * double(i) / kInRate));
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    return samples;
}

// A root without settings: the mixer runs at 44.1 kHz stereo with metering and dither on.
class BenchRoot : public CommandTarget, public RootServices {
public:
    BenchRoot() : CommandTarget(this, "GlobalCommander") {}
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    int globalIntSetting(const std::string&, int defaultValue) override { return defaultValue; }
    bool globalBoolSetting(const std::string&, bool defaultValue) override { return defaultValue; }
    std::string levelName(int) override { return {}; }
};

class Drain : public CommandTarget {
public:
    Drain() : CommandTarget(nullptr, "Drain") {}
    void ReceivePacket(Packet* packet, int) override { delete packet; }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
};

void BM_MixerCpuPerSecondAgainstFfmpeg(benchmark::State& state) {
    const int sources = int(state.range(0));
    QTemporaryDir dir;
    std::vector<std::vector<int16_t>> tones;
    std::vector<std::string> ffmpeg{"ffmpeg", "-nostdin", "-v", "error"};
    for (int k = 0; k < sources; ++k) {
        tones.push_back(tone(k));
        const std::string path = dir.path().toStdString() + "/s" + std::to_string(k) + ".raw";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(tones.back().data()), std::streamsize(tones.back().size() * 2));
        ffmpeg.insert(ffmpeg.end(), {"-f", "s16le", "-ar", "48000", "-ac", "2", "-i", path});
    }
    ffmpeg.insert(ffmpeg.end(), {"-filter_complex",
                                 "amix=inputs=" + std::to_string(sources) +
                                     ",aresample=44100:filter_size=1:phase_shift=0:linear_interp=0",
                                 "-f", "s16le", "-y", "/dev/null"});
    const int frameSamples = kInRate / 100;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        BenchRoot root;
        MixerCommander mixer(&root, "MixerCommander");
        CommandTarget source(nullptr, "source");
        Drain drain;
        source.ConnectTo(mixer, 1, 1);
        mixer.ConnectTo(drain, 1, 1);
        for (int k = 0; k < sources; ++k) {
            EnableAudioDeviceMixerCmd enable;
            enable.sourceId = k;
            mixer.execCommand(&enable);
        }
        const double before = threadCpuSeconds();
        source.SendPacket(new CommandPacket(CommandPacket::Start), 1);
        for (int frame = 0; frame < int(kSeconds * 100); ++frame) {
            for (int k = 0; k < sources; ++k) {
                auto* audio = new AudioFrame;
                audio->allocate(unsigned(frameSamples * 4), nullptr);
                std::memcpy(audio->data, tones[size_t(k)].data() + size_t(frame * frameSamples * 2),
                            size_t(frameSamples * 4));
                audio->time = frame * 10.0;
                audio->sourceId = k;
                audio->sampleRate = kInRate;
                audio->channels = 2;
                audio->sampleCount = frameSamples;
                audio->sampleFormat = SampleFormat::Int16Le;
                source.SendPacket(audio, 1);
            }
        }
        source.SendPacket(new CommandPacket(CommandPacket::Stop), 1);
        ours += threadCpuSeconds() - before;
        const double child = childCpuSeconds(ffmpeg);
        if (child < 0) {
            state.SkipWithError("ffmpeg failed: install the Debian package ffmpeg");
            return;
        }
        theirs += child;
    }
    const double n = double(state.iterations());
    state.counters["ours_ms_per_s"] = ours / n / kSeconds * 1000.0;
    state.counters["ffmpeg_ms_per_s"] = theirs / n / kSeconds * 1000.0;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0; // target: 0.5 or less
}

// CPU seconds of a child started now over the window [settle, settle + window] of its life; it runs
// to its end. -1 when it cannot start or fails.
double childWindowCpuSeconds(std::vector<std::string> arguments, double settle, double window, int cpu) {
    const pid_t pid = spawnProgram(std::move(arguments));
    if (pid < 0)
        return -1;
    if (cpu >= 0)
        pinTasks(pid, cpu);
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double before = processCpu(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    const double after = processCpu(pid);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || before < 0 ||
        after < 0)
        return -1;
    return after - before;
}

// CPU time of the calling thread inside a call.
template <typename Call>
void timedOnThisThread(double& seconds, Call&& call) {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    call();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    seconds += double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

// The player's CPU: its PulseAudio thread plus the time inside its calls on the feeding thread,
// which plays the part of the preview's thread (that thread is awake for the pictures anyway, so its
// sleeps and wake-ups between frames are the bench's, not the player's). Both sides are measured
// over the same window of their playing, from 2 s to 9 s of the 10 s of samples, so neither counts
// its start (pacat's includes loading the program) nor its end; with four processors allowed, the
// server, the PulseAudio thread (and each pacat after it) and the feeding thread each have one.
void BM_PlayerCpuPerMinuteAgainstPacat(benchmark::State& state) {
    PulseAudioServer server;
    if (!server.start()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    const std::vector<int> cpus = allowedCpus();
    const bool pinned = cpus.size() >= 4;
    if (pinned)
        pinTasks(server.pid(), cpus[0]);
    constexpr int kRate = 44100;
    constexpr double kPlaySeconds = 10.0;
    constexpr double kSettleSeconds = 2.0;
    constexpr double kWindowSeconds = 7.0;
    std::vector<int16_t> samples(size_t(kPlaySeconds * kRate) * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t(3000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
    const std::string raw = server.folder() + "/tone.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    const int frameValues = 1014 * 2; // 23 ms
    const pid_t self = getpid();
    const int pacatCpu = pinned ? cpus[1] : -1;
    double ours = 0, pulseThread = 0, calls = 0, feeder = 0;
    double theirs = 0, theirsSameLatency = 0, theirsSameBuffers = 0, theirsSameFrames = 0;
    bool failed = false;
    for (auto _ : state) {
        std::unique_ptr<AudioPlayBase> player = AudioPlayBase::AllocateAudioPlay();
        bool created = false;
        double callsThisRound = 0;
        timedOnThisThread(callsThisRound, [&] { created = player->Create(kRate, 2, 16); });
        if (!created) {
            state.SkipWithError("no playback stream");
            return;
        }
        if (pinned) {
            pinTasks(self, cpus[1]); // the PulseAudio thread
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpus[2], &set);
            sched_setaffinity(0, sizeof set, &set); // this thread, the feeder
        }
        // Fed as the preview feeds it: a frame when one is due, paced by absolute deadlines, with
        // up to 150 ms in hand.
        const auto frameTime = std::chrono::duration<double, std::milli>(frameValues / 2 * 1000.0 / kRate);
        const auto begin = std::chrono::steady_clock::now();
        auto due = begin;
        double windowCalls = 0, pulseBefore = -1, pulseAfter = -1, feederBefore = 0;
        bool windowOpen = false, windowClosed = false;
        for (size_t at = 0; at < samples.size();) {
            const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (!windowOpen && played >= kSettleSeconds) {
                windowOpen = true;
                pulseBefore = namedThreadCpu(self, "threaded-ml");
                feederBefore = threadCpuSeconds();
                windowCalls = callsThisRound;
            }
            if (windowOpen && !windowClosed && played >= kSettleSeconds + kWindowSeconds) {
                windowClosed = true;
                pulseAfter = namedThreadCpu(self, "threaded-ml");
                feeder += threadCpuSeconds() - feederBefore;
                windowCalls = callsThisRound - windowCalls;
            }
            double buffered = 0;
            timedOnThisThread(callsThisRound, [&] { buffered = player->BufferedDuration(); });
            if (buffered >= 150.0) {
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime);
                std::this_thread::sleep_until(due);
                continue;
            }
            const size_t values = std::min(size_t(frameValues), samples.size() - at);
            timedOnThisThread(callsThisRound, [&] {
                player->PlayAudio(samples.data() + at, int(values * 2), double(at / 2) * 1000.0 / kRate);
            });
            at += values;
        }
        timedOnThisThread(callsThisRound, [&] { player->Destroy(); });
        if (!windowClosed || pulseBefore < 0 || pulseAfter < 0) {
            state.SkipWithError("the playing window did not close: the samples played too fast");
            return;
        }
        pulseThread += pulseAfter - pulseBefore;
        calls += windowCalls;
        ours += pulseAfter - pulseBefore + windowCalls;
        const std::vector<std::string> pacat = {"pacat", "--server=" + server.address(), "--raw", "--format=s16le",
                                                "--rate=44100", "--channels=2"};
        auto pacatWith = [&](std::vector<std::string> extra) {
            std::vector<std::string> arguments = pacat;
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            arguments.push_back(raw);
            const double cpu = childWindowCpuSeconds(arguments, kSettleSeconds, kWindowSeconds, pacatCpu);
            failed = failed || cpu < 0;
            return std::max(0.0, cpu);
        };
        theirs += pacatWith({});
        // pacat again, held to the latency the player keeps (four 40 ms buffers): its own default
        // buffers two seconds and so wakes a few times a second only.
        theirsSameLatency += pacatWith({"--latency-msec=160"});
        // And held to the player's buffers too: 160 ms in the server, asked for 40 ms at a time.
        theirsSameBuffers += pacatWith({"--latency-msec=160", "--process-time-msec=40"});
        // And asked for the frames' 23 ms at a time, the size of the buffers the player queues.
        theirsSameFrames += pacatWith({"--latency-msec=160", "--process-time-msec=23"});
        if (failed) {
            state.SkipWithError("pacat failed: install the Debian package pulseaudio-utils");
            return;
        }
    }
    const double perMinute = 60.0 / (double(state.iterations()) * kWindowSeconds);
    state.counters["ours_ms_per_min"] = ours * perMinute * 1000.0;
    state.counters["ours_pulse_thread_ms_per_min"] = pulseThread * perMinute * 1000.0;
    state.counters["ours_calls_ms_per_min"] = calls * perMinute * 1000.0;
    state.counters["feeder_thread_ms_per_min"] = feeder * perMinute * 1000.0; // not the player's
    state.counters["pacat_ms_per_min"] = theirs * perMinute * 1000.0;
    state.counters["pacat_160ms_ms_per_min"] = theirsSameLatency * perMinute * 1000.0;
    state.counters["pacat_160ms_40ms_ms_per_min"] = theirsSameBuffers * perMinute * 1000.0;
    state.counters["pacat_160ms_23ms_ms_per_min"] = theirsSameFrames * perMinute * 1000.0;
    state.counters["pinned"] = pinned ? 1 : 0;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0; // target: 1 or less
    state.counters["ratio_same_buffers"] = theirsSameBuffers > 0 ? ours / theirsSameBuffers : 0;
    state.counters["ratio_same_frames"] = theirsSameFrames > 0 ? ours / theirsSameFrames : 0;
}

} // namespace

BENCHMARK(BM_MixerCpuPerSecondAgainstFfmpeg)->Arg(2)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerCpuPerMinuteAgainstPacat)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
