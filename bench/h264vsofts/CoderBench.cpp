// Our Nellymoser and SWF ADPCM coders beside FFmpeg's nellymoser and adpcm_swf encoders through
// libavcodec on the same PCM (a 440 Hz tone with noise, 10 s): samples coded per CPU-second.
#include "h264vsofts/NellyMoserEncoder.h"
#include "h264vsofts/SwfAdpcmCoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Makes the samples for a channel count on first use and keeps them, so later calls return the
// same interleaved vector. The count indexes kept and must be 1 or 2. Callers fetch it before
// their timed loop.
const std::vector<int16_t>& pcm(int channels) {
    static std::vector<int16_t> kept[3];
    std::vector<int16_t>& samples = kept[channels];
    if (samples.empty()) {
        // A fixed seed and wrapping 32-bit arithmetic give the same noise in every run.
        uint32_t noise = 1;
        for (int i = 0; i < kRate * 10; ++i)
            for (int c = 0; c < channels; ++c) {
                // The noise advances for each channel while the tone depends on i alone, so left
                // and right differ only in noise.
                noise = noise * 1664525u + 1013904223u;
                const double tone = 12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate);
                // The top 12 bits give 0 to 4095, shifted to -2048 to 2047. With the tone's 12000
                // the sum stays within about 14048 either way, so the cast to int16_t can't
                // overflow.
                samples.push_back(int16_t(tone + double(int(noise >> 20) - 2048)));
            }
    }
    return samples;
}

// Takes the samples of one iteration; the library turns the total into items per second.
void setSamples(benchmark::State& state, size_t samples) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples));
}

void oursNellymoser(benchmark::State& state) {
    const std::vector<int16_t>& in = pcm(1);
    NellyMoserEncoder encoder;
    uint8_t block[NellyMoserEncoder::kBlockBytes];
    // Taking kInputSamples off first keeps a window of that length inside the PCM, even when it
    // starts at the last block.
    const size_t blocks = (in.size() - NellyMoserEncoder::kInputSamples) / NellyMoserEncoder::kBlockSamples;
    for (auto _ : state) {
        for (size_t b = 0; b < blocks; ++b)
            encoder.Encode(in.data() + b * NellyMoserEncoder::kBlockSamples, block);
        benchmark::DoNotOptimize(block);
    }
    setSamples(state, blocks * NellyMoserEncoder::kBlockSamples);
}

void oursAdpcm(benchmark::State& state) {
    const int channels = int(state.range(0));
    const std::vector<int16_t>& in = pcm(channels);
    constexpr int kFrames = 4096; // one packet's sample frames
    // Four bytes for each input sample, twice the size of the 16-bit PCM: 16384 bytes for mono and
    // 32768 for stereo.
    std::vector<uint8_t> out(size_t(kFrames) * size_t(channels) * 2 * 2);
    // 441000 sample frames make 107 whole packets, and the 2728 left over are not coded.
    const size_t packets = in.size() / size_t(channels) / kFrames;
    for (auto _ : state) {
        adpcm_swf_state states;
        for (size_t p = 0; p < packets; ++p)
            adpcm_swf_code(in.data() + p * kFrames * size_t(channels), out.data(), kFrames, &states, int(out.size()),
                           channels);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts sample frames, not single values, so stereo and mono report the same number for the
    // same length of sound.
    setSamples(state, packets * kFrames);
}

// One of FFmpeg's encoders over the same samples, in its own frame size.
void theirs(benchmark::State& state, AVCodecID id, int channels) {
    const std::vector<int16_t>& in = pcm(channels);
    const AVCodec* codec = avcodec_find_encoder(id);
    // An FFmpeg build can lack an encoder; the run is then reported as skipped with an error.
    if (!codec) {
        state.SkipWithError("no encoder");
        return;
    }
    size_t coded = 0;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->sample_rate = kRate;
        av_channel_layout_default(&context->ch_layout, channels);
        // Takes the first format the encoder lists. The copy below handles packed float and treats
        // anything else as interleaved 16-bit.
        context->sample_fmt = codec->sample_fmts[0];
        if (avcodec_open2(context, codec, nullptr) < 0) {
            state.SkipWithError("encoder does not open");
            avcodec_free_context(&context);
            return;
        }
        // A frame_size of 0 means the encoder accepts any length, and 4096 is used then.
        const int frameSize = context->frame_size > 0 ? context->frame_size : 4096;
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = frameSize;
        frame->format = context->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        // The buffer is sized from nb_samples, format and ch_layout, so these must be set before.
        av_frame_get_buffer(frame, 0);
        AVPacket* packet = av_packet_alloc();
        const size_t frames = in.size() / size_t(channels) / size_t(frameSize);
        for (size_t f = 0; f < frames; ++f) {
            // The encoder may still hold a reference to the last buffer; this gives the frame its
            // own copy before it is overwritten.
            av_frame_make_writable(frame);
            const int16_t* from = in.data() + f * size_t(frameSize) * size_t(channels);
            if (context->sample_fmt == AV_SAMPLE_FMT_FLT) {
                auto* to = reinterpret_cast<float*>(frame->data[0]);
                // Scales to the float range of -1 up to just below 1: -32768 becomes -1.0 and
                // 16384 becomes 0.5.
                for (int i = 0; i < frameSize * channels; ++i)
                    to[i] = float(from[i]) / 32768.0f;
            } else {
                std::copy(from, from + size_t(frameSize) * size_t(channels), reinterpret_cast<int16_t*>(frame->data[0]));
            }
            avcodec_send_frame(context, frame);
            // Takes out every packet that is ready, because an encoder with full output refuses
            // the next frame.
            while (avcodec_receive_packet(context, packet) >= 0)
                av_packet_unref(packet);
        }
        // Sample frames again, the unit the other side reports, with the incomplete last frame
        // left out.
        coded = frames * size_t(frameSize);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
    setSamples(state, coded);
}

void theirsNellymoser(benchmark::State& state) {
    theirs(state, AV_CODEC_ID_NELLYMOSER, 1);
}

void theirsAdpcm(benchmark::State& state) {
    theirs(state, AV_CODEC_ID_ADPCM_SWF, int(state.range(0)));
}

} // namespace

// Process CPU time also counts threads started by a coder, not just the calling one.
BENCHMARK(oursNellymoser)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(theirsNellymoser)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The argument is the channel count, read back through state.range(0).
BENCHMARK(oursAdpcm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(theirsAdpcm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
