// CPU per media second of a chunked recording with conversion (the recorder and its mp4_merge
// runs) beside ffmpeg writing the same two outputs from the same clip (2 s MP4 chunks with its
// segment muxer and an HLS list with its hls muxer, both "-c copy"), and the recorder's stall at
// each chunk switch.
#include "recording/ProgramRun.h"
#include "recording/RecorderHarness.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

// Length of the clip in media seconds, and the divisor that turns CPU seconds into CPU per media
// second.
constexpr double kSeconds = 20.0;

// Sums user and system time. For RUSAGE_CHILDREN the kernel counts only children that have ended
// and been waited for, so a difference of two readings misses a process that is still running.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The conversion runs as separate processes, so the recorder's cost is this process plus its
// children.
double cpuAll() {
    return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
}

const testmedia::MediaClip& clip() {
    return testmedia::mediaClip(30, 1, kSeconds);
}

void BM_ChunkedRecordingWithConversion(benchmark::State& state) {
    if (!clip().ok()) {
        state.SkipWithError(clip().error.c_str());
        return;
    }
    double ours = 0;
    double yardstick = 0;
    std::vector<double> stalls;
    for (auto _ : state) {
        // A new root for each pass, configured before the harness is built on it.
        RecorderTestRoot root;
        RecorderHarness::chunkedWithConversion(root);
        RecorderHarness run(root);
        using Clock = std::chrono::steady_clock;
        Clock::time_point before;
        // The two hooks bracket each video frame: the first notes the time, the second uses it.
        // They capture locals by reference, so those have to outlive the recording.
        run.feed.beforeVideo = [&](size_t) { before = Clock::now(); };
        run.feed.afterVideo = [&](size_t frame) {
            // Frames 60, 120, 180 and so on are the ones that begin a new chunk. Frame 0 is left
            // out because it opens the first chunk and switches from nothing.
            if (frame > 0 && frame % 60 == 0)
                stalls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        };
        // Read after the harness is built, so its setup is not charged to the recording.
        const double start = cpuAll();
        run.record(clip());
        ours += cpuAll() - start;

        // The same clip as one file is ffmpeg's input; writing it is not counted.
        root.setGlobal("enableMP4chunks", "false");
        RecorderHarness whole(root, RecorderHarness::kLevel, "whole");
        whole.record(clip());
        const std::vector<std::string> inputs = filesBelow(root.videoFolder(), "_796.mp4");
        // The first match is used below, so an empty list has to end the run here.
        if (inputs.empty()) {
            state.SkipWithError("no input file for ffmpeg");
            return;
        }
        const std::string out = root.videoFolder() + "/ffmpeg";
        // The folders are made beforehand because ffmpeg's segment muxer does not create them.
        std::filesystem::create_directories(out + "/mp4");
        std::filesystem::create_directories(out + "/ts");
        // Only children are counted here: ffmpeg is a separate process, and this process's own
        // work around it is not part of the yardstick.
        const double ffmpegStart = cpuSeconds(RUSAGE_CHILDREN);
        const ProgramRun ffmpeg = ProgramRun::run({"ffmpeg",
                                                   "-nostdin",
                                                   "-v",
                                                   "error",
                                                   "-i",
                                                   inputs[0],
                                                   "-map",
                                                   "0",
                                                   "-c",
                                                   "copy",
                                                   "-f",
                                                   "segment",
                                                   "-segment_time",
                                                   "2",
                                                   "-reset_timestamps",
                                                   "1",
                                                   out + "/mp4/%05d.mp4",
                                                   "-map",
                                                   "0",
                                                   "-c",
                                                   "copy",
                                                   "-f",
                                                   "hls",
                                                   "-hls_time",
                                                   "2",
                                                   "-hls_list_size",
                                                   "6",
                                                   out + "/ts/live.m3u8"});
        yardstick += cpuSeconds(RUSAGE_CHILDREN) - ffmpegStart;
        if (!ffmpeg.started || ffmpeg.exitCode != 0) {
            state.SkipWithError(("ffmpeg failed: " + ffmpeg.output).c_str());
            return;
        }
    }
    const double runs = double(state.iterations());
    // Sorting lets the median be taken by index and the maximum from the end. For an even count
    // the upper of the two middle values is used: of 18 stalls, the tenth smallest.
    std::sort(stalls.begin(), stalls.end());
    // The sums cover all passes: 6 CPU seconds over 3 passes of 20 media seconds give 0.1.
    state.counters["cpu_s_per_media_s"] = ours / runs / kSeconds;
    state.counters["ffmpeg_cpu_s_per_media_s"] = yardstick / runs / kSeconds;
    state.counters["ratio_to_ffmpeg"] = yardstick > 0 ? ours / yardstick : 0;
    state.counters["switch_stall_p50_ms"] = stalls.empty() ? 0 : stalls[stalls.size() / 2];
    state.counters["switch_stall_max_ms"] = stalls.empty() ? 0 : stalls.back();
}
// The time the library prints for a pass also contains the second recording and the ffmpeg run, so
// the counters are the figures to compare.
BENCHMARK(BM_ChunkedRecordingWithConversion)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
