/*
 * Measures the CPU time that H.264 encoding takes in the encoder wrapper, beside libx264 driven
 * directly, and in the whole fan-out to three profiles with audio. Made-up pictures are built
 * before the timed loops and fed in; encoded packets end in a sink that counts and deletes them.
 * The cost is the difference between two readings of the process's CPU time, so worker threads
 * count and nothing else should run in the process meanwhile. Each run builds its own root with a
 * private settings folder, which must exist before the objects that hang on it and outlive them.
 */
#include "Control/AudioFrame.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "Control/ThreadWrapperCommander.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/EncoderCommander.h"
#include "h264vsofts/H264vSoftsEncoder.h"
#include "settings/QuorvinSettings.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// User and system time summed over all threads of the process, so encoding on four threads costs
// as much here as the threads really used, however short the wall time.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Pictures that change in every frame: a moving gradient with noise, planar 4:2:0.
std::vector<std::vector<uint8_t>> pictures(int width, int height, int count) {
    std::vector<std::vector<uint8_t>> out(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (int f = 0; f < count; ++f) {
        std::vector<uint8_t>& p = out[size_t(f)];
        // One full-size luma plane and two chroma planes of a quarter each: 1280x720 takes 921600
        // + 2 * 230400 = 1382400 bytes.
        p.resize(size_t(width) * height * 3 / 2);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The pattern shifts with f, and the top four bits of the seed add noise of 0 to
                // 15; the sum wraps at 256. For x = 10, y = 4, f = 1 it is 13 ^ 5 = 8 plus the
                // noise.
                p[size_t(y) * width + x] = uint8_t(((x + 3 * f) ^ (y + f)) + (seed >> 28));
            }
        }
        // Both chroma planes are flat, with a value that steps from 128 to 143 and starts again
        // every 16 pictures.
        std::memset(p.data() + size_t(width) * height, 128 + (f & 15), size_t(width) * height / 2);
    }
    return out;
}

// Counts the packets that reach it and deletes them.
class CountingSink : public CommandTarget {
public:
    CountingSink() : CommandTarget(nullptr, "sink") {}
    // The sink is the last owner of a packet, so it must delete it.
    void ReceivePacket(Packet* packet, int) override {
        ++count;
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int) override {
        // Only Stop commands are counted, which is how the fan-out benchmark learns that the
        // streams have ended.
        if (packet && packet->kind == Packet::CommandPacketKind &&
            static_cast<CommandPacket*>(packet)->code == CommandPacket::Stop)
            ++stops;
        delete packet;
    }
    // Atomic because packets can arrive on encoder threads while the benchmark's thread reads the
    // counts.
    std::atomic<long> count{0};
    std::atomic<int> stops{0};
};

// The root of the bench's trees: the shipped settings and encoder files in a private folder.
class BenchRoot : public CommandTarget, public RootServices {
public:
    BenchRoot() : CommandTarget(this, "GlobalCommander") {
        const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
        // Copies the files, so anything written during a run stays in the temporary folder and
        // leaves the shipped ones alone.
        for (const QString& name : shipped.entryList({"*.xml", "*.cfg"}, QDir::Files))
            QFile::copy(shipped.filePath(name), m_dir.path() + "/" + name);
        // The 1 overwrites an earlier value. Each root has a new folder, and the old path would
        // point to one already removed.
        setenv("OSTRIVANE_RESOURCES", (m_dir.path() + "/").toUtf8().constData(), 1);
        m_settings = std::make_unique<settings::QuorvinSettings>(m_dir.path().toStdString() + "/");
        m_settings->Load();
    }
    // Drops the command; the unique_ptr frees it on return.
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    // Hands back the value passed in, so callers get their own default.
    int globalIntSetting(const std::string&, int value) override { return value; }
    bool globalBoolSetting(const std::string&, bool value) override { return value; }
    std::string levelName(int level) override { return std::to_string(level); }
    settings::QuorvinSettings* settingsRoot() override { return m_settings.get(); }

private:
    // Declared before m_settings and therefore destroyed after it, so the folder outlasts the
    // settings that were loaded from it.
    QTemporaryDir m_dir;
    std::unique_ptr<settings::QuorvinSettings> m_settings;
};

// Three seconds at 30 pictures per second.
constexpr int kFrames = 90;
constexpr int kKbps = 2500;

// libx264 through libavcodec with the options the codec layer gives it.
double directCpuSeconds(const std::vector<std::vector<uint8_t>>& input, int width, int height, int threads) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is 100 ns, which makes a picture at 30 per second last 333333 ticks, the step used
    // for pts below.
    c->time_base = AVRational{1, 10000000};
    c->framerate = AVRational{30, 1};
    // A key frame every 60 pictures, or 2 s. The wrapper is given the same 60, and the two sides
    // are comparable only while such values agree.
    c->gop_size = c->keyint_min = 60;
    c->max_b_frames = 0;
    c->bit_rate = kKbps * 1000;
    // 2500 * 1300 is 3250000 bits per second, 1.3 times the target rate and equal to the wrapper's
    // 3250 kbit/s. The buffer below holds one second at that rate.
    c->rc_max_rate = int64_t(kKbps) * 1300;
    c->rc_buffer_size = kKbps * 1300;
    c->qmin = 10;
    c->qmax = 51;
    c->thread_count = threads;
    c->level = 31;
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    // Turns off lookahead and frame reordering, so a picture's packet does not wait for later
    // pictures.
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "profile", "main", 0);
    // Without scene-cut detection x264 adds no key frames of its own, and they stay at the fixed
    // distance.
    av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
    avcodec_open2(c, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // Read after the encoder is open, so that set-up is left out; the wrapper's reading also
    // starts after Initialize.
    const double before = processCpuSeconds();
    for (size_t i = 0; i < input.size(); ++i) {
        // The encoder may still refer to the previous picture's buffer, which must not change
        // under it.
        av_frame_make_writable(frame);
        const uint8_t* p = input[i].data();
        // Copied row by row because linesize can be larger than the width through alignment
        // padding.
        for (int y = 0; y < height; ++y)
            std::memcpy(frame->data[0] + y * frame->linesize[0], p + size_t(y) * width, size_t(width));
        for (int plane = 1; plane <= 2; ++plane) {
            // The chroma planes follow the luma: at 1280x720 plane 1 starts at byte 921600 and
            // plane 2 at 1152000.
            const uint8_t* q = p + size_t(width) * height + size_t(plane - 1) * width * height / 4;
            for (int y = 0; y < height / 2; ++y)
                std::memcpy(frame->data[plane] + y * frame->linesize[plane], q + size_t(y) * width / 2,
                            size_t(width / 2));
        }
        frame->pts = int64_t(i) * 333333;
        avcodec_send_frame(c, frame);
        while (avcodec_receive_packet(c, packet) == 0)
            av_packet_unref(packet);
    }
    // A null frame flushes the encoder, so work on pictures still inside it is counted before the
    // clock is read.
    avcodec_send_frame(c, nullptr);
    while (avcodec_receive_packet(c, packet) == 0)
        av_packet_unref(packet);
    const double spent = processCpuSeconds() - before;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return spent;
}

// The wrapper on the same pictures: the pictures go in where they lie.
double wrapperCpuSeconds(const std::vector<std::vector<uint8_t>>& input, int width, int height, int threads,
                         CountingSink& sink, double* sameCallShare = nullptr) {
    // Declared first and so destroyed last, after the commander and the encoder that depend on it.
    BenchRoot root;
    CommandTarget commander(&root, "H264vSoftsEncoderCommander");
    commander.ConnectTo(sink, 0, 0);
    H264vSoftsEncoder encoder;
    H264vSoftsEncoderProfileInfo profile;
    profile.profileId = settings::LEVEL_HIGH;
    profile.width = width;
    profile.height = height;
    profile.bitrate = kKbps;
    // 2500 * 13 / 10 = 3250, the same limit as the 1.3 factor passed to SetVideoSettings.
    profile.maxBitrate = kKbps * 13 / 10;
    profile.isMainProfile = true;
    encoder.setProfiles({profile});
    encoder.SetVideoSettings(width, height, 30, kKbps, kKbps * 1.3, 0, 60, threads, false, false);
    // A negative result stands for failure, as CPU time can't be below zero; sameCallShare is then
    // left unwritten.
    if (!encoder.Initialize())
        return -1;
    VideoFrame frame;
    frame.format = VideoFrame::YUV12;
    frame.setSize(width, height);
    // The frame borrows the input's memory instead of copying it. The same pictures serve later
    // runs and the direct encoder, so they must not be written to despite the const_cast.
    frame.externalBuffer = true;
    long sameCall = 0;
    const double before = processCpuSeconds();
    for (size_t i = 0; i < input.size(); ++i) {
        frame.data = reinterpret_cast<char*>(const_cast<uint8_t*>(input[i].data()));
        frame.length = uint32_t(input[i].size());
        frame.time = double(i) * 1000.0 / 30.0;
        const long was = sink.count.load();
        encoder.EncodeFrame(&frame, &commander);
        // Counts a picture only if exactly one packet reached the sink during its call; none or
        // several count as 0.
        sameCall += sink.count.load() == was + 1 ? 1 : 0;
    }
    // Destroy comes before the second reading, so the work done while closing is part of the cost.
    encoder.Destroy();
    const double spent = processCpuSeconds() - before;
    // Drops the borrowed pointer before the frame is destroyed, as the memory belongs to input.
    frame.data = nullptr;
    if (sameCallShare)
        *sameCallShare = double(sameCall) / double(input.size());
    return spent;
}

void BM_WrapperAgainstLibavcodec(benchmark::State& state) {
    const int width = int(state.range(0));
    // 16:9, so 1280 gives 720 and 1920 gives 1080.
    const int height = width * 9 / 16;
    const int threads = int(state.range(1));
    const auto input = pictures(width, height, kFrames);
    double ours = 0, direct = 0;
    for (auto _ : state) {
        CountingSink sink;
        // Both encoders run in the same iteration on the same pictures, so a change in the
        // machine's speed touches both sums.
        ours += wrapperCpuSeconds(input, width, height, threads, sink);
        direct += directCpuSeconds(input, width, height, threads);
    }
    const double frames = double(kFrames) * double(state.iterations());
    state.counters["wrapper_fps_per_cpu_s"] = frames / ours;
    state.counters["libavcodec_fps_per_cpu_s"] = frames / direct;
    // 10.3 s against 10.0 s gives 3 percent; a negative value means that the wrapper used less.
    state.counters["overhead_pct"] = (ours / direct - 1.0) * 100.0;
}
BENCHMARK(BM_WrapperAgainstLibavcodec)
    ->Args({1280, 1})
    ->Args({1280, 4})
    ->Args({1920, 1})
    ->Args({1920, 4})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// Wall time per EncodeFrame at 720p and the share of pictures whose access unit left within the call.
void BM_EncodeFrameToAccessUnit(benchmark::State& state) {
    const auto input = pictures(1280, 720, kFrames);
    double share = 0;
    for (auto _ : state) {
        CountingSink sink;
        const auto start = std::chrono::steady_clock::now();
        wrapperCpuSeconds(input, 1280, 720, 4, sink, &share);
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["ms_per_frame"] = wall / kFrames;
    }
    state.counters["same_call_share"] = share;
}
BENCHMARK(BM_EncodeFrameToAccessUnit)->Iterations(1)->Unit(benchmark::kMillisecond);

// The fan-out on "HD + Medium + Mobile": CPU seconds per second of media, pictures of all three
// profiles and mixed audio fed at once.
void BM_FanOutCpuPerMediaSecond(benchmark::State& state) {
    constexpr int kSeconds = 3;
    // One second of pictures per profile, reused for each second of the run. The 1080p set alone
    // takes about 93 MB, which is why it isn't made longer.
    const auto hd = pictures(1920, 1080, 30);
    const auto medium = pictures(856, 480, 30);
    const auto mobile = pictures(424, 240, 30);
    double spent = 0;
    for (auto _ : state) {
        BenchRoot root;
        // The level is chosen before the fan-out is built, and all links are made before
        // initialize().
        root.settingsRoot()->SetCurrentSettingsLevel(settings::LEVEL_HD_MEDIUM_MOBILE);
        EncoderCommander fanout(&root, "EncoderCommander");
        root.addCommandTarget(&fanout);
        CountingSink sink;
        CommandTarget producer(nullptr, "producer");
        // The producer sends video on its output 0 and audio on 2; SendPacket's second argument
        // below has to match these numbers.
        producer.ConnectTo(fanout, 0, EncoderCommander::kVideoIn);
        producer.ConnectTo(fanout, 2, EncoderCommander::kAudioIn);
        fanout.ConnectTo(sink, EncoderCommander::kVideoOut, 0);
        fanout.ConnectTo(sink, EncoderCommander::kAudioOut, 1);
        fanout.initialize();
        const double before = processCpuSeconds();
        // Both inputs get their Start before the first media packet.
        producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        producer.SendPacket(new CommandPacket(CommandPacket::Start), 2);
        int64_t position = 0;
        for (int i = 0; i < kSeconds * 30; ++i) {
            const double time = i * 1000.0 / 30.0;
            struct {
                // A reference, since a copy of the set would be made for every picture time.
                const std::vector<std::vector<uint8_t>>& set;
                int w, h, profile;
            } streams[] = {{hd, 1920, 1080, settings::LEVEL_HD},
                           {medium, 856, 480, settings::LEVEL_MEDIUM},
                           {mobile, 424, 240, settings::LEVEL_MOBILE}};
            for (auto& s : streams) {
                // Each packet is allocated anew and not touched after SendPacket, because the
                // receiving side deletes it.
                auto* frame = new VideoFrame;
                frame->format = VideoFrame::YUV12;
                frame->setSize(s.w, s.h);
                const auto& p = s.set[size_t(i) % s.set.size()];
                frame->allocate(unsigned(p.size()), nullptr);
                std::memcpy(frame->data, p.data(), p.size());
                frame->time = time;
                // Tells which profile the picture belongs to; the three sizes share one input.
                frame->profileId = s.profile;
                producer.SendPacket(frame, 0);
            }
            // Computed from the start rather than by adding steps, so rounding can't build up. At
            // 30 pictures per second each step is exactly 1470 samples.
            const int64_t end = int64_t(i + 1) * 44100 / 30;
            auto* audio = new AudioFrame;
            // Two channels of two bytes make 4 bytes per sample frame, 5880 for each packet.
            audio->allocate(unsigned((end - position) * 4), nullptr);
            std::memset(audio->data, 0, audio->length);
            audio->channels = 2;
            audio->sampleRate = 44100;
            audio->sampleFormat = SampleFormat::Int16Le;
            audio->samplePosition = position;
            // In milliseconds like the picture times: position 44100 is 1000.
            audio->time = double(position) * 1000.0 / 44100;
            position = end;
            producer.SendPacket(audio, 2);
        }
        producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        producer.SendPacket(new CommandPacket(CommandPacket::Stop), 2);
        // Encoding can go on after the last SendPacket, so the clock is read only once six Stop
        // packets have arrived. The loop has no time limit; a level with another number of streams
        // needs another number here.
        while (sink.stops.load() < 6)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        spent += processCpuSeconds() - before;
        // The encoder threads are ended while the sink still exists, as it is destroyed before the
        // fan-out at the end of the iteration.
        for (auto& record : fanout.videoEncoders())
            record->wrapper->TerminateThread(false);
        for (auto& record : fanout.audioEncoders())
            record->wrapper->TerminateThread(false);
    }
    // 6 CPU seconds for the 3 s of media give 2, the load of two fully used cores in real time.
    state.counters["cpu_s_per_media_s"] = spent / double(state.iterations()) / kSeconds;
}
BENCHMARK(BM_FanOutCpuPerMediaSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
