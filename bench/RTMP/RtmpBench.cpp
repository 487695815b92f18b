// Serialising media messages, and the CPU time per published megabyte against ffmpeg publishing
// the same stream to the same nginx: the session alone, and the whole writer path (frames in at
// their own pace, nginx out) for one and three writers at two flush intervals; and level 7 (three
// chains, each recording) from encoder-like streams into nginx, against one ffmpeg publishing the
// same three streams and writing three MP4 files.
#include "RTMP/AudioVideoMuxerCommander.h"
#include "RTMP/RTMPWriterCommander.h"
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpProtoTcp.h"
#include "RTMP/RtmpStream.h"

#include "ClipFeed.h"
#include "FlvFixture.h"
#include "LevelRun.h"
#include "Publisher.h"
#include "QtApplication.h"
#include "WriterRoot.h"
#include "support/media/MediaClip.h"
#include "support/peers/NginxRtmpServer.h"
#include "support/root/RecordingRoot.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A transport that accepts every byte and sends nothing: what is left is the session's own work.
class DiscardingProto : public RtmpProto {
public:
    // The base call still runs for its effect on the buffer, but its result is dropped, so the
    // session is told that sending succeeded.
    bool SendBufferedData() override {
        RtmpProto::SendBufferedData();
        return true;
    }
};

// Sends the same body again and again through a session whose transport discards the bytes. The
// body is lent to the message, not handed over, so the vector has to outlive the loop.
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
        // Timestamps advance by 40 ms per message, as in a stream of 25 frames per second, so the
        // session sees rising times. The first message carries 40, not 0.
        video.m_absolute_time = time += 40;
        video.m_stream_id = 1;
        video.SetBorrowedBody(body.data(), size);
        if (!session.RtmpSendObject(&video))
            state.SkipWithError("send failed");
    }
    // Counts payload only; the headers that the session adds are work done but not bytes credited.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_SendVideoMessage)->Arg(10 * 1024)->Arg(100 * 1024);

// Adds user and system time, so kernel work such as socket writes counts too. For example, 1 s +
// 600000 us of user and 2 s + 700000 us of system time give 3 + 1.3 = 4.3 seconds.
double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Covers the calling thread alone, so both readings of a pair must be taken on the thread that
// does the work. It lets writers running side by side be measured separately.
double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return cpuSeconds(usage);
}

// Covers all threads of this process, which the level 7 run needs because its work is not confined
// to the calling thread. Child processes such as nginx and ffmpeg are not included while they run.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// A program run to its end; its CPU seconds, or -1 when it could not run or failed.
double childCpuSeconds(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings' storage, so arguments must stay alive and unchanged until
    // the spawn has returned.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The spawn call finds the end of the list by this null entry.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Returns an error number directly, zero meaning success. The program is looked up through
    // PATH and inherits this process's environment.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and fills in the usage of that one child, so earlier children do
    // not leak into the figure. The exit status may be read only after WIFEXITED has confirmed a
    // normal exit, hence the order of the tests.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(usage);
}

// ffmpeg copying the fixture to nginx as fast as it can; its CPU seconds, or -1.
double ffmpegPublish(const std::string& fixture, const std::string& url) {
    // Copying the streams without re-encoding leaves reading, remuxing and sending, which is the
    // work to compare with.
    return childCpuSeconds(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", fixture, "-c", "copy", "-f", "flv", url});
}

// Each round publishes the fixture twice, first through our session on this thread and then
// through an ffmpeg child, and adds up the CPU time of both. Making the fixture and starting nginx
// happen once, outside the rounds.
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
        // A fresh name per round, with "ff" in front for ffmpeg, keeps the publishers from meeting
        // on one stream: "bench0" and "ffbench0", then "bench1" and "ffbench1".
        const std::string name = "bench" + std::to_string(round++);
        auto* tcp = new RtmpProtoTcp();
        tcp->Initialize("127.0.0.1", unsigned(nginx.port()), 5000, 524288);
        Publisher publisher(tcp);
        // Read after the transport has been initialised, so the figure spans the publisher's
        // start, send and stop.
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
    // The total is divided by rounds and by fixture size: 0.09 s over 3 rounds of 7.5 MB gives
    // 0.004 s per MB.
    state.counters["ours_cpu_s_per_MB"] = ours / n / megabytes;
    state.counters["ffmpeg_cpu_s_per_MB"] = theirs / n / megabytes;
    state.counters["ours_to_ffmpeg"] = ours / theirs;
}
BENCHMARK(BM_PublishCpuPerMegabyteAgainstFfmpeg)->Iterations(3)->Unit(benchmark::kMillisecond);

// A session that notes when each message is queued and, at every flush, how long the queued ones
// waited for it: the packet-to-send delay.
class TimingStream : public RtmpStream {
public:
    // The time is noted before the base call, so serialising counts as part of the delay, and a
    // flush made within that call already finds the message in the list.
    bool RtmpSendObject(RtmpPacketObject* message) override {
        m_queued.push_back(std::chrono::steady_clock::now());
        return RtmpStream::RtmpSendObject(message);
    }
    // The clock is read once, before the base flush, so the delay ends when the flush begins and
    // leaves out the write itself. Messages queued at 0 and 200 ms and flushed at 500 ms add 500 +
    // 300 = 800 ms to the sum, 2 to the count, and set the maximum to 500.
    bool FlushSendBuffer() override {
        const auto now = std::chrono::steady_clock::now();
        for (const auto& queued : m_queued) {
            const double ms = std::chrono::duration<double, std::milli>(now - queued).count();
            m_delaySumMs += ms;
            m_delayMaxMs = std::max(m_delayMaxMs, ms);
            ++m_delayCount;
        }
        // Emptied so that a message is counted for one flush only.
        m_queued.clear();
        return RtmpStream::FlushSendBuffer();
    }
    double m_delaySumMs = 0;
    double m_delayMaxMs = 0;
    int64_t m_delayCount = 0;

private:
    std::deque<std::chrono::steady_clock::time_point> m_queued;
};

// Result of one writer. Sum and count are kept instead of a mean, so the caller can add several
// writers together and weight them by message; the maximum is merged by comparison. connected
// stays false unless the writer reports a connection.
struct WriterRun {
    double cpuSeconds = 0;
    double delaySumMs = 0;
    double delayMaxMs = 0;
    int64_t delayCount = 0;
    bool connected = false;
};

// One writer publishing the clip at its own pace on this thread, from start to stop.
WriterRun publishThroughWriter(const testmedia::MediaClip& clip, const std::string& folder, const std::string& url,
                               const std::string& streamName, int flushMs) {
    WriterRun run;
    std::mutex sessionsLock;
    // Plain pointers for reading the figures; the writer owns the sessions. The list allows for
    // the factory being called more than once, and the lock for calls from another thread. Both
    // are declared before the writer, so they outlive it and the factory that refers to them.
    std::vector<TimingStream*> sessions;
    WriterRoot root(folder);
    root.settings.GetGlobal()->SetItemContent("rtmp_server_url", url);
    root.settings.GetGlobal()->User_name("bench");
    RTMPWriterCommander writer(&root, "RTMPWriterCommander");
    RTMPWriterCommander::Environment environment;
    environment.flushIntervalMs = flushMs;
    environment.makeSession = [&]() -> std::unique_ptr<RtmpStream> {
        auto session = std::make_unique<TimingStream>();
        std::lock_guard<std::mutex> lock(sessionsLock);
        sessions.push_back(session.get());
        return session;
    };
    writer.setEnvironment(environment);
    SetStreamNameCmd name;
    name.streamName = streamName;
    writer.execCommand(&name);
    InitRTMPWriterCmd init;
    init.avcc = clip.avcc.data();
    init.avccSize = int(clip.avcc.size());
    writer.execCommand(&init);

    // Spans connecting, paced sending and stopping. The waits between frames hardly add to it,
    // since a sleeping thread uses no CPU time.
    const double before = threadCpuSeconds();
    writer.OnStartCommandPacket(nullptr);
    // Without a connection the loop below is skipped, but the writer is still stopped and the
    // caller sees connected as false.
    run.connected = writer.isConnected();
    const auto begin = std::chrono::steady_clock::now();
    size_t v = 0, a = 0;
    while (run.connected && (v < clip.video.size() || a < clip.audio.size())) {
        // Merges the two tracks by time, video first on a tie. With video at 0 and 33 ms and audio
        // at 0, 21 and 42 ms, the order is video 0, audio 0, audio 21, video 33, audio 42. The
        // range tests come before the comparison so that a finished track is not indexed.
        const bool video =
            a >= clip.audio.size() || (v < clip.video.size() && clip.video[v].dtsMs <= clip.audio[a].timeMs);
        const double atMs = video ? clip.video[v].dtsMs : clip.audio[a].timeMs;
        // The deadline is counted from the common start, not from the previous frame, so small
        // delays do not add up. A frame that is already late goes out at once.
        std::this_thread::sleep_until(begin + std::chrono::duration<double, std::milli>(atMs));
        if (video)
            writer.ReceivePacket(clipVideoFrame(clip.video[v++]), 0);
        else
            writer.ReceivePacket(clipAudioFrame(clip, clip.audio[a++]), 1);
    }
    // The session is the writer's until it stops: its figures are read before that.
    {
        // Messages that are flushed only by the stop below are therefore missing from the delay
        // figures, though their CPU time is counted.
        std::lock_guard<std::mutex> lock(sessionsLock);
        for (const TimingStream* session : sessions) {
            run.delaySumMs += session->m_delaySumMs;
            run.delayMaxMs = std::max(run.delayMaxMs, session->m_delayMaxMs);
            run.delayCount += session->m_delayCount;
        }
    }
    writer.OnStopCommandPacket();
    run.cpuSeconds = threadCpuSeconds() - before;
    return run;
}

// Sums the media units alone, without container or protocol overhead, in megabytes of 1000000
// bytes. The same figure divides our CPU time and ffmpeg's, so the overhead does not tilt the
// ratio.
double clipMegabytes(const testmedia::MediaClip& clip) {
    size_t bytes = 0;
    for (const auto& unit : clip.video)
        bytes += unit.data.size();
    for (const auto& unit : clip.audio)
        bytes += unit.data.size();
    return double(bytes) / 1e6;
}

// `count` ffmpeg processes publishing `file` at its own pace (-re), side by side; their CPU
// seconds together, or -1.
double ffmpegPacedPublish(const std::string& file, const std::string& base, int count) {
    std::vector<pid_t> pids;
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back(base + "/ffmpeg" + std::to_string(i));
    // A failed launch ends the loop early, but the processes already started are still waited for
    // below. The count then falls short, 2 of 3 for example, and the result is -1.
    for (int i = 0; i < count; ++i) {
        const char* argv[] = {"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", file.c_str(), "-c", "copy",
                              "-f",     "flv",      urls[size_t(i)].c_str(), nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            break;
        pids.push_back(pid);
    }
    double total = 0;
    bool ok = int(pids.size()) == count;
    // The processes are all running by now, so waiting for them in turn does not serialise them. A
    // failure does not end the loop, because the remaining children still have to be reaped.
    for (pid_t pid : pids) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ok = false;
        total += cpuSeconds(usage);
    }
    return ok ? total : -1;
}

// Level 7: the fixture streams of its three profiles handed to the fan-out as fast as it takes
// them, three chains publishing to nginx and recording an MP4 each; the whole process's CPU time.
// The yardstick: one ffmpeg copying nginx's recordings of those three streams to nginx and to three
// MP4 files (tee muxer), as fast as it can.
void BM_Level7CpuPerMegabyteAgainstFfmpeg(benchmark::State& state) {
    ensureQtApplication();
    // Profile number, width and height. The number also selects the stream name when the
    // recordings are looked up.
    constexpr int kProfiles[][3] = {{4, 1920, 1080}, {2, 854, 480}, {0, 424, 240}};
    std::vector<ProfileFeed> feeds;
    double megabytes = 0;
    for (const auto& profile : kProfiles) {
        const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 10.0, profile[1], profile[2]);
        if (!clip.ok()) {
            state.SkipWithError(clip.error.c_str());
            return;
        }
        // The feed keeps a pointer to the clip, so the clips have to stay alive until the last
        // round is over.
        feeds.push_back({profile[0], &clip});
        megabytes += clipMegabytes(clip);
    }
    QTemporaryDir dir;
    NginxRtmpServer nginx;
    if (!nginx.start()) {
        state.SkipWithError(nginx.error().c_str());
        return;
    }
    const std::string base = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    double ours = 0, theirs = 0;
    int round = 0;
    for (auto _ : state) {
        std::vector<std::string> names;
        {
            // The inner block ends the run before ffmpeg starts, so the two do not compete. The
            // stream names are copied out first because the run is gone afterwards.
            LevelRun run(nginx, true, false);
            // Read after the run has been set up, so the figure covers feeding and finishing but
            // not construction.
            const double before = processCpuSeconds();
            run.feed(feeds, [](const Packet&, int) { return true; });
            run.finish();
            ours += processCpuSeconds() - before;
            for (const auto& profile : kProfiles)
                names.push_back(run.streamName(profile[0]));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // nginx closes its recordings
        std::vector<std::string> ffmpeg{"ffmpeg", "-nostdin", "-v", "error", "-y"};
        // Inputs must all come before the outputs on the command line. Their order gives them the
        // indexes 0 to 2 that the maps below refer to.
        for (const std::string& name : names)
            ffmpeg.insert(ffmpeg.end(), {"-i", nginx.recordingPath(name)});
        // Adds one output per input. For input 1 in round 0 it maps 1:v and 1:a into a tee that
        // writes the FLV stream "ff0_1" to nginx and the file "ff0_1.mp4". The round number in the
        // tag keeps later rounds from reusing a name.
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string tag = "ff" + std::to_string(round) + "_" + std::to_string(i);
            ffmpeg.insert(ffmpeg.end(), {"-map", std::to_string(i) + ":v", "-map", std::to_string(i) + ":a",
                                         "-c", "copy", "-f", "tee",
                                         "[f=flv]" + base + "/" + tag + "|[f=mp4]" +
                                             dir.path().toStdString() + "/" + tag + ".mp4"});
        }
        ++round;
        const double child = childCpuSeconds(ffmpeg);
        if (child < 0) {
            state.SkipWithError("ffmpeg could not copy the recordings");
            return;
        }
        theirs += child;
    }
    // The CPU sums already run over all rounds, so they are divided by all megabytes published,
    // not by one round's.
    const double published = double(state.iterations()) * megabytes;
    state.counters["MB"] = published;
    state.counters["ours_cpu_s_per_MB"] = ours / published;
    state.counters["ffmpeg_cpu_s_per_MB"] = theirs / published;
    state.counters["ours_to_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
}
// Real time is used because much of the work happens outside the benchmark's own thread, whose CPU
// time would say little.
BENCHMARK(BM_Level7CpuPerMegabyteAgainstFfmpeg)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the interleaver holds: the bytes handed in minus the bytes that came out.
class HeldBytes : public CommandTarget {
public:
    HeldBytes() : CommandTarget(nullptr, "HeldBytes") {}
    void ReceivePacket(Packet* packet, int) override {
        // The sink is the end of the line for packets: it counts the length before deleting, since
        // the packet cannot be read afterwards.
        out += packet->length;
        delete packet;
    }
    // Command packets are freed too, but not counted, as they carry no media bytes.
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    int64_t out = 0;
};

// The interleaver's memory during a 10 s audio stall: 720p video of the clip with no audio, with
// the shipped bound (argument 1000) and without one (0). Counter: the most bytes held at once.
void BM_InterleaverMemoryDuringAudioStall(benchmark::State& state) {
    // Argument 0 becomes a bound so large that the 10 s clip does not reach it, so the muxer needs
    // no special case for "no bound".
    const double bound = state.range(0) > 0 ? double(state.range(0)) : 1e12;
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 10.0, 1280, 720);
    if (!clip.ok()) {
        state.SkipWithError(clip.error.c_str());
        return;
    }
    int64_t peak = 0;
    for (auto _ : state) {
        RecordingRoot root;
        AudioVideoMuxerCommander muxer(&root, "AudioVideoMuxerCommander");
        HeldBytes held;
        // Both outputs lead to the same sink, so its total covers whatever leaves the interleaver
        // on either port.
        muxer.ConnectTo(held, 0, 0);
        muxer.ConnectTo(held, 1, 1);
        muxer.setWaitBound(bound);
        CommandPacket start(CommandPacket::Start);
        start.profileId = 4;
        muxer.OnStartCommandPacket(&start);
        int64_t in = 0;
        // Only port 0 is fed, and without pacing: the stall is one of media time, so the run need
        // not last 10 s.
        for (const auto& unit : clip.video) {
            in += int64_t(unit.data.size());
            muxer.ReceivePacket(clipVideoFrame(unit), 0);
            // Taken after each frame, when the interleaver has had its chance to release some.
            // With 120000 bytes in and 40000 out, 80000 are held. What the stop below releases
            // cannot lower the peak.
            peak = std::max(peak, in - held.out);
        }
        muxer.OnStopCommandPacket();
        muxer.FreeBuffers();
    }
    state.counters["peak_held_MB"] = double(peak) / 1e6;
    state.counters["clip_MB"] = clipMegabytes(clip);
}
BENCHMARK(BM_InterleaverMemoryDuringAudioStall)
    ->Arg(1000)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: the number of writers side by side, "rtmp_flush_interval" in ms.
void BM_WriterPathCpuPerMegabyteAgainstFfmpeg(benchmark::State& state) {
    ensureQtApplication();
    const int writers = int(state.range(0));
    const int flushMs = int(state.range(1));
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 8.0, 640, 360);
    QTemporaryDir dir;
    NginxRtmpServer nginx;
    if (!clip.ok() || !nginx.start()) {
        state.SkipWithError((clip.error + nginx.error()).c_str());
        return;
    }
    const std::string base = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    const double megabytes = clipMegabytes(clip);
    double ours = 0, theirs = 0, delaySum = 0, delayMax = 0;
    int64_t delayCount = 0;
    int round = 0;
    for (auto _ : state) {
        // Sized before the threads start, so each writes its own element without a lock and the
        // vector does not move under them.
        std::vector<WriterRun> runs(static_cast<size_t>(writers));
        std::vector<std::thread> threads;
        const std::string prefix = "w" + std::to_string(round++) + "_";
        for (int w = 0; w < writers; ++w) {
            const std::string folder = dir.path().toStdString() + "/" + prefix + std::to_string(w);
            QDir().mkpath(QString::fromStdString(folder));
            // The index and the folder are copied, as they change or vanish with the loop's next
            // step. The rest is taken by reference, which holds because the threads are joined
            // within the same round.
            threads.emplace_back([&, w, folder] {
                runs[size_t(w)] = publishThroughWriter(clip, folder, base + "?", prefix + std::to_string(w), flushMs);
            });
        }
        // The results may be read only after the joins, which also guarantee that the writers have
        // stopped before ffmpeg starts.
        for (std::thread& thread : threads)
            thread.join();
        for (const WriterRun& run : runs) {
            if (!run.connected) {
                state.SkipWithError(("a writer did not connect: " + nginx.errorLog()).c_str());
                return;
            }
            ours += run.cpuSeconds;
            delaySum += run.delaySumMs;
            delayMax = std::max(delayMax, run.delayMaxMs);
            delayCount += run.delayCount;
        }
        // ffmpeg republishes what nginx recorded from the first writer, so it has to follow our
        // run. It uses as many processes as there were writers, which keeps the published amounts
        // equal.
        const double ffmpeg = ffmpegPacedPublish(nginx.recordingPath(prefix + "0"), base, writers);
        if (ffmpeg < 0) {
            state.SkipWithError("ffmpeg could not publish the recording");
            return;
        }
        theirs += ffmpeg;
    }
    // Each writer sends the whole clip: three writers with a 3 MB clip publish 9 MB per round.
    const double published = double(state.iterations()) * writers * megabytes;
    state.counters["MB"] = published;
    state.counters["ours_cpu_s_per_MB"] = ours / published;
    state.counters["ffmpeg_cpu_s_per_MB"] = theirs / published;
    state.counters["ours_to_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
    // Total delay over total messages, so a writer that sent more weighs more; with no messages
    // the mean is 0.
    state.counters["send_delay_ms_mean"] = delayCount ? delaySum / double(delayCount) : 0;
    state.counters["send_delay_ms_max"] = delayMax;
}
// Our writers and ffmpeg each play the 8 s clip at its own pace, one after the other, so a round
// takes at least 16 s. That is why a single iteration is fixed here instead of letting the library
// choose.
BENCHMARK(BM_WriterPathCpuPerMegabyteAgainstFfmpeg)
    ->Args({1, 500})
    ->Args({1, 0})
    ->Args({3, 500})
    ->Args({3, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
