// The streaming box's H.264 decoder wrapper on a 1080p30 stream, NAL unit by NAL unit with 2
// decoder threads, beside libavcodec's h264 decoder driven directly (parser and decoder, the same
// threads) on the same bytes in the same run; prints the wrapper's overhead and real-time factor.
#include "h264vsofts/H264vSoftsDecoder.h"
#include "h264vsofts/VideoCallbackReceive.h"
#include "support/media/AnnexBUnits.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Must equal the -frames:v value in the ffmpeg command, since both benchmarks check their picture
// count against it.
constexpr int kFrames = 60;

// The NAL units of a 1080p30 testsrc2 stream made by ffmpeg.
const std::vector<std::vector<uint8_t>>& units() {
    // The initializer runs once, on the first call; later calls return the same units. Without a
    // working ffmpeg the stream stays empty, and the picture counts then fail the check.
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<uint8_t> stream;
        FILE* pipe = popen("ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 60 "
                           "-c:v libx264 -preset veryfast -bf 0 -f h264 -",
                           "r");
        if (pipe) {
            uint8_t buffer[65536];
            // fread returns 0 at the end of the pipe, which ends the loop; a short last block is
            // added with its real length.
            while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
                stream.insert(stream.end(), buffer, buffer + n);
            pclose(pipe);
        }
        return annexBUnits(stream);
    }();
    return all;
}

struct Count : VideoCallbackReceive {
    void AddVideoFrame(double, int, const uint8_t*, int, int, VideoFrame::Format, int, bool) override {
        ++pictures;
    }
    int pictures = 0;
};

void wrapper(benchmark::State& state) {
    // The stream is made by ffmpeg on first use: outside the timed loop.
    units();
    for (auto _ : state) {
        // A new decoder for each iteration, so no reference pictures or settings carry over and
        // set-up is part of the time.
        H264vSoftsDecoder decoder;
        decoder.Initialize();
        decoder.setTimeScale(90000);
        Count count;
        // The time grows by 3000 for each unit, and 3000 of 90000 ticks is one thirtieth of a
        // second.
        int64_t time = 0;
        for (const auto& unit : units())
            decoder.DecodeFrame(unit.data(), int(unit.size()), time += 3000, &count);
        // The empty call marks the end of the stream. It comes before the count is checked because
        // a threaded decoder can still be holding pictures.
        decoder.DecodeFrame(nullptr, 0, 0, &count);
        if (count.pictures != kFrames)
            state.SkipWithError("pictures missing");
    }
}

void direct(benchmark::State& state) {
    // Joins the units into one byte stream again, outside the timed loop. The parser finds unit
    // borders by start codes, so each unit gets one in front.
    std::vector<uint8_t> stream;
    for (const auto& unit : units()) {
        stream.insert(stream.end(), {0, 0, 0, 1});
        stream.insert(stream.end(), unit.begin(), unit.end());
    }
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // Frame threading delays output, which is why the end of the stream needs draining below.
        context->thread_count = 2;
        avcodec_open2(context, codec, nullptr);
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int pictures = 0;
        // Takes every picture the decoder has ready. It runs after each packet, so the decoder's
        // output never fills up and blocks the next send.
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) >= 0) {
                ++pictures;
                av_frame_unref(frame);
            }
        };
        const uint8_t* data = stream.data();
        int left = int(stream.size());
        while (left > 0) {
            uint8_t* out = nullptr;
            int outSize = 0;
            // The parser gathers bytes until it has a whole access unit; until then outSize is 0.
            // It reports how much input it used, and the next call goes on from there.
            const int used = av_parser_parse2(parser, context, &out, &outSize, data, left, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            data += used;
            left -= used;
            if (outSize > 0) {
                // The packet only points at the parser's bytes and owns no buffer, so libavcodec
                // copies them when it needs to keep them.
                packet->data = out;
                packet->size = outSize;
                avcodec_send_packet(context, packet);
                drain();
            }
        }
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser knows that an access unit is over only when the next one starts. Empty input
        // makes it hand out the last one, without which the count would fall short.
        av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0) {
            packet->data = out;
            packet->size = outSize;
            avcodec_send_packet(context, packet);
            drain();
        }
        // A null packet puts the decoder into draining, and the pictures still held by its threads
        // come out.
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_parser_close(parser);
        avcodec_free_context(&context);
        if (pictures != kFrames)
            state.SkipWithError("pictures missing");
    }
}

class DecoderReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the normal console output and stores the time of each plain run; aggregates such as
    // the mean are left out. A repeated run overwrites the earlier value.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_ms[run.benchmark_name()] = run.GetAdjustedRealTime(); // in ms
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Looking up a name that did not run, for example because of a filter, yields 0, and the
        // summary is then left out.
        const double ours = m_ms["Decoder/wrapper"], theirs = m_ms["Decoder/libavcodec"];
        if (ours <= 0 || theirs <= 0)
            return;
        // 60 pictures are 2 s of video, so a wrapper time of 500 ms is 4x real time; 515 ms
        // against 500 ms is 3 % overhead.
        std::printf("\n%d pictures of 1080p30 (%.1f s of video): wrapper %.1f ms, libavcodec %.1f ms, "
                    "overhead %.1f %% "
                    "(target <= 3 %%), %.1fx real time (target >= 2x)\n",
                    kFrames, kFrames / 30.0, ours, theirs, 100 * (ours / theirs - 1),
                    kFrames / 30.0 * 1000 / ours);
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv) {
    // DecoderReporter looks the results up by these exact names, and its summary expects
    // milliseconds.
    benchmark::RegisterBenchmark("Decoder/wrapper", wrapper)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Decoder/libavcodec", direct)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    DecoderReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
