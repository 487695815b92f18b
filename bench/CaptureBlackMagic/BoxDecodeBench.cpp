// Decoding a streaming box's 1080p30 stream as the box device does (its decoder wrapper, NAL unit
// by NAL unit, 2 decoder threads) against `ffmpeg -threads 2 -i box.h264 -f null -` on the same
// file in the same run, each round alternating. The stream is the simulated box's: its picture,
// encoded by libx264 as the box is (ultrafast, zero latency, key frame every 30, no B-frames,
// 3000 kbit/s). Prints wall and CPU seconds, the real-time factors and the ratio to ffmpeg.
#include "support/media/AnnexBUnits.h"
#include "h264vsofts/H264vSoftsDecoder.h"
#include "h264vsofts/VideoCallbackReceive.h"
#include "platform/cards/SimulatedBoxPattern.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Handed to posix_spawnp below, so that ffmpeg runs with this process's own environment, PATH
// included.
extern char** environ;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300; // 10 s
// 300 / 30.0 gives 10.0 s of video. The real-time factors divide this by the measured wall
// seconds.
constexpr double kSeconds = kFrames / 30.0;

// Both in seconds. A wall time of zero also serves as the sign that ffmpeg() could not start its
// process; main tests for it.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

// User and system time together. Seconds and microseconds are summed apart, so no carry is needed:
// 1 s 600000 us and 2 s 700000 us give 3 + 1.3 = 4.3 s.
double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Pipes the raw pictures into an ffmpeg encoder run by the shell and returns true only if it exits
// with 0. The command spells out the size and the rate, so a change to kWidth, kHeight or the 30
// behind kSeconds must be made there too. The path sits in single quotes and so must not contain
// one.
bool makeStream(const std::string& path) {
    const std::string command =
        "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 30 -i - "
        "-c:v libx264 -preset ultrafast -tune zerolatency -g 30 -bf 0 -b:v 3000k -f h264 '" +
        path + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe)
        return false;
    // Planar 4:2:0: a full luma plane and two chroma planes of a quarter each, 1920 * 1080 * 3 / 2
    // = 3110400 bytes. The encoder cuts its input into pictures by this length alone.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 3 / 2);
    for (int k = 0; k < kFrames; ++k) {
        FillSimulatedBoxPicture(k, kWidth, kHeight, picture.data());
        fwrite(picture.data(), 1, picture.size(), pipe);
    }
    // Closing the pipe is the encoder's end of input, and pclose then waits for it to exit. The
    // file is complete only after this, so it must not be read earlier.
    return pclose(pipe) == 0;
}

// Counts the pictures delivered and leaves their pixels alone, so the receiver adds next to
// nothing to the measured decode.
struct Count : VideoCallbackReceive {
    void AddVideoFrame(double, int, const uint8_t*, int, int, VideoFrame::Format, int, bool) override {
        ++pictures;
    }
    int pictures = 0;
};

// One decode of the whole stream. The decoder is built and destroyed inside the timed block, so
// its set-up and tear-down count, as the start and exit of the process do in ffmpeg().
Cost ours(const std::vector<std::vector<uint8_t>>& units, int& pictures) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before); // the decoder's threads too
    const auto start = std::chrono::steady_clock::now();
    {
        H264vSoftsDecoder decoder;
        decoder.Initialize();
        decoder.setTimeScale(90000);
        Count count;
        int64_t time = 0;
        // At a time scale of 90000 one frame at 30 fps lasts 90000 / 30 = 3000 ticks. The step is
        // added before each call, so the first unit is stamped 3000, and it is taken for each NAL
        // unit, whether or not that unit holds a picture.
        for (const auto& unit : units)
            decoder.DecodeFrame(unit.data(), int(unit.size()), time += 3000, &count);
        // The empty call follows the last unit and comes before the count is read, so pictures
        // handed over during it are still counted.
        decoder.DecodeFrame(nullptr, 0, 0, &count);
        pictures = count.pictures;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return {wall, cpuSeconds(after) - cpuSeconds(before)};
}

// Times one whole ffmpeg process from spawn to exit. wait4 returns the usage of that child alone,
// so earlier rounds do not add up in it.
Cost ffmpeg(const std::string& path) {
    // posix_spawnp needs the closing nullptr to find the end of the list. Its parameter type lacks
    // the const, hence the cast at the call.
    const char* argv[] = {"ffmpeg", "-nostdin",   "-v", "error", "-threads", "2",
                          "-i",     path.c_str(), "-f", "null",  "-",        nullptr};
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall, cpuSeconds(usage)};
}

// Takes a copy, so sorting leaves the caller's order alone. With five rounds it returns element 2;
// an even count would give the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv); // accepts the usual flags; the rounds below are timed by hand
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/box_decode_benchXXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(folder) + "/box.h264";
    if (!makeStream(path)) {
        std::fprintf(stderr,
                     "making the stream failed: ffmpeg with libx264 is needed (apt-get install ffmpeg)\n");
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::vector<uint8_t>> units = annexBUnits(stream);

    constexpr int kRounds = 5;
    std::vector<double> oursWall, oursCpu, theirWall, theirCpu;
    for (int round = 0; round < kRounds; ++round) {
        int pictures = 0;
        const Cost a = ours(units, pictures);
        // Checked before the time is used: a decoder that dropped pictures would otherwise look
        // faster than it is.
        if (pictures != kFrames) {
            std::fprintf(stderr, "the wrapper gave %d pictures of %d\n", pictures, kFrames);
            return 1;
        }
        const Cost b = ffmpeg(path);
        if (b.wall <= 0) {
            std::fprintf(stderr, "ffmpeg could not be run\n");
            return 1;
        }
        oursWall.push_back(a.wall);
        oursCpu.push_back(a.cpu);
        theirWall.push_back(b.wall);
        theirCpu.push_back(b.cpu);
        std::printf("round %d: box decoder %.3f s wall / %.3f s cpu, ffmpeg %.3f s wall / %.3f s cpu\n",
                    round, a.wall, a.cpu, b.wall, b.cpu);
    }
    const double ow = median(oursWall), oc = median(oursCpu), tw = median(theirWall), tc = median(theirCpu);
    std::printf("\n%d pictures of 1080p30 (%.1f s, %zu bytes), medians of %d rounds:\n", kFrames, kSeconds,
                stream.size(), kRounds);
    // 10 s of video decoded in 2.5 s prints as 4.0x real time.
    std::printf("box decoder: %.3f s wall (%.1fx real time, target >= 2x), %.3f s cpu\n", ow, kSeconds / ow,
                oc);
    std::printf("ffmpeg     : %.3f s wall (%.1fx real time), %.3f s cpu (its start-up included)\n", tw,
                kSeconds / tw, tc);
    std::printf("box decoder / ffmpeg: wall %.2f, cpu %.2f (target within 10 %%)\n", ow / tw, oc / tc);
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove(path.c_str());
    rmdir(folder);
    benchmark::Shutdown();
    return 0;
}
