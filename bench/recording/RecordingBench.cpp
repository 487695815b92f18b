/*
 * Measures the MP4 writer against FFmpeg's muxer on the same synthetic streams: closing a long
 * file, writing single frames, the price of flushing at key frames, and recovering a file whose
 * writer died. Each benchmark works in its own temporary folder and feeds constant bytes, so
 * muxing and not encoding is measured. Video times run in 90 kHz ticks and audio times in 48 kHz
 * ticks, and the two are interleaved by comparing them on the audio clock. Long files are built
 * while the timer is paused.
 */
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterRecovery.h"
#include "recording/FileWriterStreamAudio.h"
#include "recording/FileWriterStreamVideo.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three hours at 30 frames a second, and AAC at 48000 Hz (1024 samples a frame).
constexpr int64_t kVideoFrames = 324000;
// 506000 * 1024 / 48000 is about 10794.7 s, a little short of the 10800 s of video, so in the
// loops that stop at both totals the last frames are video only.
constexpr int64_t kAudioFrames = 506000;

// A temporary folder that lives as long as the object. Declare it before the writers that use it,
// so that they are destroyed while their files still exist.
class BenchFolder {
public:
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in place, so
    // it needs a writable buffer with its own terminating zero, and the path is stored only when
    // the folder was made.
    BenchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrivane-bench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~BenchFolder() {
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Our writer opened with one video and one audio stream. The stream numbers come from the writer
// when the streams are added and are what write() expects; they are -1 until then.
struct Mp4Recording {
    std::unique_ptr<FileWriterMp4> writer = std::make_unique<FileWriterMp4>();
    int video = -1;
    int audio = -1;

    explicit Mp4Recording(const std::string& path) {
        writer->Open(path);
        auto v = std::make_unique<FileWriterStreamVideo>();
        v->InitVideo(1280, 720);
        video = writer->StreamAdd(std::move(v))->StreamNumber();
        auto a = std::make_unique<FileWriterStreamAudio>();
        // With a time scale equal to the sample rate, an audio time is simply a count of samples,
        // and frame a starts at a * 1024.
        a->SetTimeScale(48000);
        a->InitAudio(48000, 2, 128, 5);
        audio = writer->StreamAdd(std::move(a))->StreamNumber();
    }
    // The time is in the ticks of the chosen stream, 90 kHz for video and 48 kHz for audio;
    // nothing is converted here. The header lives only for the duration of the call.
    bool write(int stream, int64_t time, bool key, const std::vector<uint8_t>& data) {
        FileWriterFrameHeader header;
        header.size = uint32_t(data.size());
        header.key = key;
        header.time = time;
        return writer->WriteFrame(stream, &header, data.data(), int(data.size()));
    }
};

// Video time of frame i at 30 fps in 90 kHz ticks; with jitter the durations vary (as frames
// stamped from a capture clock do), so the general time-to-sample table is written.
int64_t videoTime(int64_t i, bool jitter) {
    // The offset stays below 400 ticks and a frame lasts 3000, so times always rise, by at least
    // 2601. Frames 0, 1 and 2 get 0, 3319 and 6238, which makes the first two durations 3319 and
    // 2919.
    return i * 3000 + (jitter ? (i * 7919) % 400 : 0);
}

// Close of a three-hour recording: streaming the index files back into "moov".
void BM_CloseThreeHours(benchmark::State& state) {
    const bool jitter = state.range(0) != 0;
    // Tiny frames keep the file small, while the index has as many entries as a real recording of
    // that length.
    const std::vector<uint8_t> payload(16, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        Mp4Recording rec(folder.file("long.mp4"));
        for (int64_t v = 0, a = 0; v < kVideoFrames || a < kAudioFrames;) {
            // A video frame lasts 1600 audio samples, so both sides are times on the 48 kHz clock,
            // and the stream that is behind goes next. From zero the order is video, audio, audio,
            // video: frame 1 at 1600 has to wait until two audio frames reach 2048. When one
            // stream is used up, the other is written to its end.
            if (a >= kAudioFrames || (v < kVideoFrames && v * 1600 <= a * 1024)) {
                rec.write(rec.video, videoTime(v, jitter), v % 60 == 0, payload);
                ++v;
            } else {
                rec.write(rec.audio, a * 1024, true, payload);
                ++a;
            }
        }
        // Called while the timer is paused, so what Stop does is not part of the closing time.
        rec.writer->Stop();
        state.ResumeTiming();
        if (!rec.writer->Close())
            state.SkipWithError("Close failed");
        state.PauseTiming();
        // Destroys the writer outside the measurement and before the folder is removed at the end
        // of the pass.
        rec.writer.reset();
        state.ResumeTiming();
    }
    state.counters["samples"] = double(kVideoFrames + kAudioFrames);
}
BENCHMARK(BM_CloseThreeHours)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// FFmpeg's MP4 muxer set up for the same two streams; it keeps its index in memory.
struct FfmpegMp4 {
    AVFormatContext* ctx = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    AVPacket* packet = av_packet_alloc();

    explicit FfmpegMp4(const std::string& path) {
        avformat_alloc_output_context2(&ctx, nullptr, "mp4", path.c_str());
        video = avformat_new_stream(ctx, nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_H264;
        video->codecpar->width = 1280;
        video->codecpar->height = 720;
        // Only a request: writing the header may choose another time base, which is why write()
        // rescales to the stream's own.
        video->time_base = {1, 90000};
        static const uint8_t avcc[] = {1,    0x64, 0,    0x1f, 0xff, 0xe1, 0,    4,   0x67,
                                       0x64, 0,    0x1f, 1,    0,    2,    0x68, 0xeb};
        // libavformat frees this buffer together with the stream, so it must come from FFmpeg's
        // allocator. The zeroed padding at the end is required by its readers, and extradata_size
        // leaves it out.
        video->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(sizeof avcc + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(avcc, avcc + sizeof avcc, video->codecpar->extradata);
        video->codecpar->extradata_size = sizeof avcc;
        audio = avformat_new_stream(ctx, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_AAC;
        audio->codecpar->sample_rate = 48000;
        av_channel_layout_default(&audio->codecpar->ch_layout, 2);
        audio->codecpar->frame_size = 1024;
        audio->time_base = {1, 48000};
        static const uint8_t asc[] = {0x11, 0x90};
        audio->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(sizeof asc + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(asc, asc + sizeof asc, audio->codecpar->extradata);
        audio->codecpar->extradata_size = sizeof asc;
        // The file has to be open before the header is written into it.
        avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (avformat_write_header(ctx, nullptr) < 0)
            ctx = nullptr;
    }
    // The packet is freed first because it exists even when there is no context. The file is
    // closed before the context is freed, since the handle is stored in the context.
    ~FfmpegMp4() {
        av_packet_free(&packet);
        if (!ctx)
            return;
        avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
    // The time is given in 90 kHz or 48 kHz ticks and rescaled, while the duration is passed on
    // unchanged. Decoding and presentation times are equal because the streams have no reordered
    // frames.
    bool write(AVStream* stream, int64_t time, int64_t duration, bool key, std::vector<uint8_t>& data) {
        // The packet borrows the caller's bytes without a reference count, so the vector must stay
        // alive during the call, and freeing the packet does not free them.
        packet->data = data.data();
        packet->size = int(data.size());
        packet->stream_index = stream->index;
        packet->pts = packet->dts = av_rescale_q(
            time, stream == video ? AVRational{1, 90000} : AVRational{1, 48000}, stream->time_base);
        packet->duration = duration;
        packet->flags = key ? AV_PKT_FLAG_KEY : 0;
        // This variant does not queue packets to interleave them, so the callers have to send both
        // streams in time order.
        return av_write_frame(ctx, packet) >= 0;
    }
};

// The counterpart of BM_CloseThreeHours: the same frames in the same order, with the trailer
// written from the index FFmpeg holds in memory.
void BM_FfmpegTrailerThreeHours(benchmark::State& state) {
    const bool jitter = state.range(0) != 0;
    std::vector<uint8_t> payload(16, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto mux = std::make_unique<FfmpegMp4>(folder.file("long.mp4"));
        if (!mux->ctx) {
            state.SkipWithError("libavformat could not start the MP4 file");
            break;
        }
        for (int64_t v = 0, a = 0; v < kVideoFrames || a < kAudioFrames;) {
            if (a >= kAudioFrames || (v < kVideoFrames && v * 1600 <= a * 1024)) {
                const int64_t t = videoTime(v, jitter);
                // FFmpeg is given the duration explicitly, so it is taken from the next frame's
                // time: with jitter, frame 0 lasts 3319 ticks and frame 1 lasts 2919.
                mux->write(mux->video, t, videoTime(v + 1, jitter) - t, v % 60 == 0, payload);
                ++v;
            } else {
                mux->write(mux->audio, a * 1024, 1024, true, payload);
                ++a;
            }
        }
        state.ResumeTiming();
        av_write_trailer(mux->ctx);
        state.PauseTiming();
        mux.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FfmpegTrailerThreeHours)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Cost of one frame: the append to "mdat" and the three or four index records. The file is
// started again every 20000 frames so that the disk use stays bounded.
void BM_WriteFrame(benchmark::State& state) {
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0x5A);
    BenchFolder folder;
    std::unique_ptr<Mp4Recording> rec;
    int64_t i = 0;
    for (auto _ : state) {
        // Also true for the first frame, which is how the first file gets opened.
        if (i % 20000 == 0) {
            state.PauseTiming();
            rec = std::make_unique<Mp4Recording>(folder.file("frames.mp4"));
            state.ResumeTiming();
        }
        // Times start at 0 again with each new file: frame 19999 is written at 59997000 and frame
        // 20000 at 0.
        if (!rec->write(rec->video, (i % 20000) * 3000, i % 60 == 0, payload))
            state.SkipWithError("WriteFrame failed");
        ++i;
    }
    // Counts payload bytes only, not the index records.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// At 16 bytes nearly all the cost is the fixed work per frame; the larger sizes show what copying
// and writing the data adds.
BENCHMARK(BM_WriteFrame)->Arg(16)->Arg(4096)->Arg(16384);

void BM_FfmpegWriteFrame(benchmark::State& state) {
    std::vector<uint8_t> payload(size_t(state.range(0)), 0x5A);
    BenchFolder folder;
    std::unique_ptr<FfmpegMp4> mux;
    int64_t i = 0;
    for (auto _ : state) {
        if (i % 20000 == 0) {
            state.PauseTiming();
            mux = std::make_unique<FfmpegMp4>(folder.file("frames.mp4"));
            state.ResumeTiming();
        }
        // The context is checked on each frame because every restart can fail to open its file.
        if (!mux->ctx || !mux->write(mux->video, (i % 20000) * 3000, 3000, i % 60 == 0, payload))
            state.SkipWithError("av_write_frame failed");
        ++i;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FfmpegWriteFrame)->Arg(16)->Arg(4096)->Arg(16384);

// CPU time of the calling thread, user and system, in nanoseconds.
int64_t threadCpuNs() {
    // A thread clock leaves out other threads and the time spent waiting for the disk. Seconds are
    // widened to 64 bits before the multiplication so that it cannot overflow.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The same bytes that FfmpegMp4 uses for its video stream.
const uint8_t kAvcc[] = {1, 0x64, 0, 0x1f, 0xff, 0xe1, 0, 4, 0x67, 0x64, 0, 0x1f, 1, 0, 2, 0x68, 0xeb};

// Video frames at 30 fps with a key frame every second and the audio between them, as the
// recorder writes them (audio frames are never key frames).
struct InterleavedFeed {
    // Frames written so far in each stream, which is also the index of the next one.
    int64_t video = 0;
    int64_t audio = 0;

    // Writes exactly one frame, from whichever stream is behind; on a tie video goes first. There
    // is no end, so the caller decides how many frames to write.
    void next(Mp4Recording& rec, const std::vector<uint8_t>& videoBytes,
              const std::vector<uint8_t>& audioBytes) {
        if (video * 1600 <= audio * 1024) {
            rec.write(rec.video, video * 3000, video % 30 == 0, videoBytes);
            ++video;
        } else {
            rec.write(rec.audio, audio * 1024, false, audioBytes);
            ++audio;
        }
    }
};

// Replaces the recording held in rec and returns a plain pointer to it, while ownership stays with
// rec. The flush setting and the codec data are in place before the first frame. The cast holds
// because the constructor of Mp4Recording added that stream as a video stream.
Mp4Recording* startedRecording(std::unique_ptr<Mp4Recording>& rec, const std::string& path, bool flushes) {
    rec = std::make_unique<Mp4Recording>(path);
    rec->writer->SetKeyFrameFlushes(flushes);
    static_cast<FileWriterStreamVideo*>(rec->writer->GetStream(rec->video))
        ->SetAvcc(kAvcc, int(sizeof kAvcc));
    return rec.get();
}

// The flushes at key frames against the same writer without them, frame for frame in one run:
// each round writes one second (30 video and 47 audio frames) to either file, in turn.
void BM_KeyFrameFlushCost(benchmark::State& state) {
    const std::vector<uint8_t> videoBytes(size_t(state.range(0)), 0x5A);
    const std::vector<uint8_t> audioBytes(384, 0x21);
    BenchFolder folder;
    std::unique_ptr<Mp4Recording> flushed, plain;
    InterleavedFeed flushedFeed, plainFeed;
    int64_t flushedNs = 0, plainNs = 0, frames = 0, rounds = 0;
    const auto oneSecond = [&](Mp4Recording& rec, InterleavedFeed& feed) {
        const int64_t start = threadCpuNs();
        // One second holds 30 video frames and 48000 / 1024 = 46.875 audio frames; rounded up to
        // 77 in total, a round covers slightly more than a second.
        for (int i = 0; i < 77; ++i)
            feed.next(rec, videoBytes, audioBytes);
        return threadCpuNs() - start;
    };
    for (auto _ : state) {
        if (rounds % 600 == 0) { // ten minutes a file keeps the disk use bounded
            state.PauseTiming();
            startedRecording(flushed, folder.file("flushed.mp4"), true);
            startedRecording(plain, folder.file("plain.mp4"), false);
            // The feeds start over together with the files, so that times begin at 0 and the first
            // frame is a key frame.
            flushedFeed = plainFeed = InterleavedFeed{};
            state.ResumeTiming();
        }
        // The order changes every round, so that neither writer always runs second with caches the
        // other has warmed.
        if (rounds % 2 == 0) {
            flushedNs += oneSecond(*flushed, flushedFeed);
            plainNs += oneSecond(*plain, plainFeed);
        } else {
            plainNs += oneSecond(*plain, plainFeed);
            flushedNs += oneSecond(*flushed, flushedFeed);
        }
        // Each writer received these 77 frames, so the one count is the right divisor for both
        // sums.
        frames += 77;
        ++rounds;
    }
    state.counters["flushed_ns_per_frame"] = double(flushedNs) / double(frames);
    state.counters["plain_ns_per_frame"] = double(plainNs) / double(frames);
    state.counters["flushed_over_plain"] = plainNs > 0 ? double(flushedNs) / double(plainNs) : 0;
}
BENCHMARK(BM_KeyFrameFlushCost)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// Writes three hours of small frames in a child process that then dies without closing the file,
// as a crash leaves it: the media and index written up to the last key frame are on disk.
bool writeInterruptedThreeHours(const std::string& path) {
    // Output still buffered here would be copied into the child, which could then print it a
    // second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::unique_ptr<Mp4Recording> rec;
        startedRecording(rec, path, true);
        const std::vector<uint8_t> payload(16, 0x5A);
        InterleavedFeed feed;
        // Runs until both totals are reached. Since the feed keeps the streams level in time,
        // audio goes past its total: the last video frame, 323999, waits until 506249 audio frames
        // are written.
        while (feed.video < kVideoFrames || feed.audio < kAudioFrames)
            feed.next(*rec, payload, payload);
        _exit(0); // no Close, no stdio flush: the end of a killed run
    }
    int status = 0;
    // True only when the child was collected, ended by itself and returned 0; a child killed by a
    // signal counts as a failure.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Recovery at the next start of a three-hour recording: the index files read back and "moov"
// written (target: under 2 s).
void BM_RecoverThreeHours(benchmark::State& state) {
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The child needs far more work than the recovery, so its run is kept out of the time.
        state.PauseTiming();
        BenchFolder folder;
        const std::string path = folder.file("interrupted.mp4");
        if (!writeInterruptedThreeHours(path)) {
            state.SkipWithError("the recording child failed");
            break;
        }
        state.ResumeTiming();
        bool live = false;
        const FileWriterRecovery::Result result = FileWriterRecovery::Recover(path, live);
        state.PauseTiming();
        if (!result.finished) {
            state.SkipWithError(("not finished: " + result.reason).c_str());
            break;
        }
        // Kept from the last pass and not summed, since each pass recovers an identical recording.
        frames = result.frames;
        seconds = result.seconds;
        state.ResumeTiming();
    }
    state.counters["frames_kept"] = double(frames);
    state.counters["seconds_recovered"] = seconds;
}
BENCHMARK(BM_RecoverThreeHours)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
