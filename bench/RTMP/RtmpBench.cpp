// Serialising media messages, and the CPU time per published megabyte against ffmpeg publishing
// the same stream to the same nginx.
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpProtoTcp.h"
#include "RTMP/RtmpStream.h"

#include "FlvFixture.h"
#include "Publisher.h"
#include "support/peers/NginxRtmpServer.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace {

// A transport that accepts every byte and sends nothing: what is left is the session's own work.
class DiscardingProto : public RtmpProto {
public:
    bool SendBufferedData() override {
        RtmpProto::SendBufferedData();
        return true;
    }
};

void BM_SendVideoMessage(benchmark::State& state) {
    const int size = int(state.range(0));
    std::vector<uint8_t> body(size_t(size), 0x5A);
    RtmpStream session;
    session.SetProto(new DiscardingProto());
    session.Init(3, 4096);
    session.GetProto()->Output().SetCheckByteMax(4096);
    RtmpPacketObjectVideo video;
    video.m_chunk_stream_id = 6;
    video.m_type = 9;
    int64_t time = 0;
    for (auto _ : state) {
        video.m_absolute_time = time += 40;
        video.m_stream_id = 1;
        video.SetBorrowedBody(body.data(), size);
        if (!session.RtmpSendObject(&video))
            state.SkipWithError("send failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_SendVideoMessage)->Arg(10 * 1024)->Arg(100 * 1024);

double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return cpuSeconds(usage);
}

// ffmpeg copying the fixture to nginx as fast as it can; its CPU seconds, or -1.
double ffmpegPublish(const std::string& fixture, const std::string& url) {
    const char* argv[] = {"ffmpeg", "-nostdin", "-v", "error", "-i",        fixture.c_str(),
                          "-c",     "copy",     "-f", "flv",   url.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(usage);
}

void BM_PublishCpuPerMegabyteAgainstFfmpeg(benchmark::State& state) {
    QTemporaryDir dir;
    NginxRtmpServer nginx;
    FlvFixture fixture;
    if (!nginx.start() || !fixture.make(dir.path().toStdString(), 20.0, "640x360", "3M")) {
        state.SkipWithError((nginx.error() + fixture.error()).c_str());
        return;
    }
    const double megabytes = double(fixture.bytes()) / 1e6;
    const std::string base = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    double ours = 0, theirs = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string name = "bench" + std::to_string(round++);
        auto* tcp = new RtmpProtoTcp();
        tcp->Initialize("127.0.0.1", unsigned(nginx.port()), 5000, 524288);
        Publisher publisher(tcp);
        const double before = threadCpuSeconds();
        const bool ok =
            publisher.start("live", base, name) && publisher.send(fixture.tags()) && publisher.stop();
        ours += threadCpuSeconds() - before;
        const double ffmpeg = ffmpegPublish(fixture.path(), base + "/ff" + name);
        if (!ok || ffmpeg < 0) {
            state.SkipWithError("publishing failed");
            return;
        }
        theirs += ffmpeg;
    }
    const double n = double(state.iterations());
    state.counters["MB"] = megabytes;
    state.counters["ours_cpu_s_per_MB"] = ours / n / megabytes;
    state.counters["ffmpeg_cpu_s_per_MB"] = theirs / n / megabytes;
    state.counters["ours_to_ffmpeg"] = ours / theirs;
}
BENCHMARK(BM_PublishCpuPerMegabyteAgainstFfmpeg)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
