// Every SSE2 audio routine against its plain twin on 4096-sample buffers (ns per sample), and the
// whole convertor chain from 48 kHz stereo float and s32 in 10 ms frames to 44.1 kHz stereo 16-bit
// with metering, against libswresample doing the same in the same run.
#include "Control/AudioFrame.h"
#include "Control/GlobalMemoryAllocator.h"
#include "ImageProcessing/CpuFeatures.h"
#include "audio/AudioConvertChannels.h"
#include "audio/AudioConvertDither.h"
#include "audio/AudioConvertSampleFormat.h"
#include "audio/AudioConvertUvMeter.h"
#include "audio/AudioConvertVolume.h"
#include "audio/AudioFrameConvertor.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Samples per timed call, counted over all channels. At 1, 2 or 4 bytes each, the buffer is a
// whole number of 16-byte registers.
constexpr int kSamples = 4096;

// The fixed seed gives every run and both twins the same bytes, so timings can be compared. Each
// draw of 32 bits is cut to its low byte.
std::vector<uint8_t> randomBytes(size_t size) {
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// Floats within ±1.2 in the byte order asked for.
std::vector<uint8_t> randomFloats(size_t count, bool bigEndian) {
    // Fixed seed again: the little- and big-endian buffers hold the same values and differ only in
    // byte order. About one value in six lies beyond ±1, the nominal full scale of float audio
    // (0.2 / 1.2).
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const float f = value(rng);
        // The float goes through an integer by memcpy, since a swapped pattern held in a float
        // could be a NaN whose bits a copy might change.
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        if (bigEndian)
            bits = __builtin_bswap32(bits);
        std::memcpy(bytes.data() + 4 * i, &bits, 4);
    }
    return bytes;
}

// Seconds per sample, which the console shows as ns.
void countSamples(benchmark::State& state, int64_t samplesPerIteration) {
    // kIsRate divides the total samples by the measured time and kInvert turns that over. For
    // example, 1000 iterations of 4096 samples in 2.048 ms make 2e9 samples per second, so 0.5e-9
    // s per sample. Call it after the timing loop, when iterations() is the final count.
    state.counters["per_sample"] =
        benchmark::Counter(double(samplesPerIteration) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Registers two benchmarks, "family/plain" and "family/sse2", and runs nothing yet. The slash is
// where AudioRatioReporter splits the name, and plain must come first because the reporter takes
// the first variant as its base. `samples` must be the number one call really handles, or the time
// per sample is off.
void registerPair(const std::string& family, const std::function<void()>& plain,
                  const std::function<void()>& simd, int64_t samples) {
    for (auto [variant, fn] : {std::pair{"plain", plain}, std::pair{"sse2", simd}}) {
        // The benchmark runs long after this function has returned, so the lambda owns copies of
        // the function and the count. `fn = fn` is needed because C++17 does not let a lambda
        // capture a structured binding directly.
        benchmark::RegisterBenchmark((family + "/" + variant).c_str(),
                                     [fn = fn, samples](benchmark::State& state) {
                                         for (auto _ : state) {
                                             fn();
                                             // Makes the compiler treat the written buffers as
                                             // read, so that it cannot drop or merge the stores of
                                             // repeated calls.
                                             benchmark::ClobberMemory();
                                         }
                                         countSamples(state, samples);
                                     });
    }
}

// Inputs and outputs shared by the routine benchmarks, sized for the widest sample: 4096 × 4 =
// 16384 bytes. Narrower formats use only the front of a buffer, such as 8192 bytes for 16-bit
// samples.
struct Buffers {
    std::vector<uint8_t> bytes = randomBytes(kSamples * 4);
    std::vector<uint8_t> floatsLe = randomFloats(kSamples, false);
    std::vector<uint8_t> floatsBe = randomFloats(kSamples, true);
    std::vector<uint8_t> out = std::vector<uint8_t>(kSamples * 4);
    std::vector<int16_t> shorts = std::vector<int16_t>(kSamples);
    std::vector<float> floats = std::vector<float>(kSamples);
    std::vector<int16_t> mono = std::vector<int16_t>(kSamples);
};

// Built on the first call and kept until the program ends. The benchmarks hold raw pointers into
// these vectors, so none of them may be resized or replaced after registration.
Buffers& buffers() {
    static Buffers b = [] {
        Buffers made;
        // Typed copies of the raw inputs for the routines that take int16_t or float pointers. The
        // floats come from the little-endian buffer, which is the host order on x86.
        std::memcpy(made.shorts.data(), made.bytes.data(), kSamples * 2);
        std::memcpy(made.floats.data(), made.floatsLe.data(), kSamples * 4);
        return made;
    }();
    return b;
}

void registerConverters() {
    struct Twin {
        const char* name;
        SampleConverter plain, simd;
        // Must match the input format of the converter in the row. Random bytes read as floats
        // would bring in NaNs, infinities and huge values in place of audio levels.
        int source; // 0 bytes, 1 little-endian floats, 2 big-endian floats
    } twins[] = {
        {"u8_s16le", AudioConvert_UnsignByte_SignShortIntLe, AudioConvert_UnsignByte_SignShortIntLeSse2, 0},
        {"u8_s16be", AudioConvert_UnsignByte_SignShortIntBe, AudioConvert_UnsignByte_SignShortIntBeSse2, 0},
        {"s8_u8", AudioConvert_SignByte_UnsignByte, AudioConvert_SignByte_UnsignByteSse2, 0},
        {"s8_s16le", AudioConvert_SignByte_SignShortIntLe, AudioConvert_SignByte_SignShortIntLeSse2, 0},
        {"s8_s16be", AudioConvert_SignByte_SignShortIntBe, AudioConvert_SignByte_SignShortIntBeSse2, 0},
        {"s16le_u8", AudioConvert_SignShortIntLe_UnsignByte, AudioConvert_SignShortIntLe_UnsignByteSse2, 0},
        {"s16be_s16le", AudioConvert_SignShortIntBe_SignShortIntLe,
         AudioConvert_SignShortIntBe_SignShortIntLeSse2, 0},
        {"s32le_s16le", AudioConvert_SignInt32Le_SignShortIntLe, AudioConvert_SignInt32Le_SignShortIntLeSse2,
         0},
        {"s32be_s16le", AudioConvert_SignInt32Be_SignShortIntLe, AudioConvert_SignInt32Be_SignShortIntLeSse2,
         0},
        {"f32le_u8", AudioConvert_FloatLe_UnsignByte, AudioConvert_FloatLe_UnsignByteSse2, 1},
        {"f32le_s8", AudioConvert_FloatLe_SignByte, AudioConvert_FloatLe_SignByteSse2, 1},
        {"f32le_s16le", AudioConvert_FloatLe_SignShortIntLe, AudioConvert_FloatLe_SignShortIntLeSse2, 1},
        {"f32le_s16be", AudioConvert_FloatLe_SignShortIntBe, AudioConvert_FloatLe_SignShortIntBeSse2, 1},
        {"f32be_u8", AudioConvert_FloatBe_UnsignByte, AudioConvert_FloatBe_UnsignByteSse2, 2},
        {"f32be_s8", AudioConvert_FloatBe_SignByte, AudioConvert_FloatBe_SignByteSse2, 2},
        {"f32be_s16le", AudioConvert_FloatBe_SignShortIntLe, AudioConvert_FloatBe_SignShortIntLeSse2, 2},
        {"f32be_s16be", AudioConvert_FloatBe_SignShortIntBe, AudioConvert_FloatBe_SignShortIntBeSse2, 2},
    };
    for (const Twin& t : twins) {
        Buffers& b = buffers();
        const uint8_t* source = t.source == 0   ? b.bytes.data()
                                : t.source == 1 ? b.floatsLe.data()
                                                : b.floatsBe.data();
        uint8_t* out = b.out.data();
        // The function pointers are copied out of `t`, because the table is a local and is gone by
        // the time the benchmarks run. The buffer pointers stay good, since buffers() is static.
        registerPair(
            std::string("convert_") + t.name, [fn = t.plain, source, out] { fn(source, out, kSamples); },
            [fn = t.simd, source, out] { fn(source, out, kSamples); }, kSamples);
    }
}

void registerGain() {
    Buffers& b = buffers();
    int16_t* shorts = b.shorts.data();
    float* floats = b.floats.data();
    // Both output pointers are views of the same b.out, which the converters and the dither write
    // as well. The in-place gains therefore start from whatever the benchmark before them left
    // there.
    int16_t* out16 = reinterpret_cast<int16_t*>(b.out.data());
    float* outFloat = reinterpret_cast<float*>(b.out.data());
    // A gain of 1.0 after each pass would keep the data steady; 0.999 keeps it from decaying to 0 within a
    // run.
    registerPair(
        "gain_s16le", [=] { AudioConvert_Volume_SignShortIntLe(shorts, kSamples, out16, 0.7f); },
        [=] { AudioConvert_Volume_SignShortIntLeSse2(shorts, kSamples, out16, 0.7f); }, kSamples);
    registerPair(
        "gain_same_s16le", [=] { AudioConvert_VolumeSame_SignShortIntLe(out16, kSamples, 0.999f); },
        [=] { AudioConvert_VolumeSame_SignShortIntLeSse2(out16, kSamples, 0.999f); }, kSamples);
    registerPair(
        "gain_f32le", [=] { AudioConvert_Volume_FloatLe(floats, kSamples, outFloat, 0.7f); },
        [=] { AudioConvert_Volume_FloatLeSse2(floats, kSamples, outFloat, 0.7f); }, kSamples);
    registerPair(
        "gain_same_f32le", [=] { AudioConvert_VolumeSame_FloatLe(outFloat, kSamples, 0.999f); },
        [=] { AudioConvert_VolumeSame_FloatLeSse2(outFloat, kSamples, 0.999f); }, kSamples);
    registerPair(
        "gain_fast_s16le", [=] { AudioConvert_VolumeFast_SignShortIntLe(shorts, kSamples, out16, 0.7f); },
        [=] { AudioConvert_VolumeFast_SignShortIntLeSse2(shorts, kSamples, out16, 0.7f); }, kSamples);
    registerPair(
        "gain_same_fast_s16le", [=] { AudioConvert_VolumeSameFast_SignShortIntLe(out16, kSamples, 0.999f); },
        [=] { AudioConvert_VolumeSameFast_SignShortIntLeSse2(out16, kSamples, 0.999f); }, kSamples);
}

void registerFoldsDitherMeter() {
    Buffers& b = buffers();
    const int16_t* shorts = b.shorts.data();
    int16_t* mono = b.mono.data();
    // A stereo frame is two samples, so one call folds 2048 frames. The count registered is still
    // 4096, which makes the figure a time per input sample and not per mono sample.
    constexpr int stereoFrames = kSamples / 2;
    registerPair(
        "fold_stereo_sum", [=] { AudioConvert_Stereo_Mono_SignShortIntLe(shorts, 2, mono, 1, stereoFrames); },
        [=] { AudioConvert_Stereo_Mono_SignShortIntLeSse2(shorts, 2, mono, 1, stereoFrames); }, kSamples);
    registerPair(
        "fold_stereo_average",
        [=] { AudioConvert_Stereo_MonoAvg_SignShortIntLe(shorts, 2, mono, 1, stereoFrames); },
        [=] { AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2(shorts, 2, mono, 1, stereoFrames); }, kSamples);
    // 4096 does not divide by six: 4096 / 6 gives 682 whole frames, so 682 × 6 = 4092 samples are
    // folded and that is the number counted.
    registerPair(
        "fold_six_sum", [=] { AudioConvert_Universal_Mono_SignShortIntLe(shorts, 6, mono, 1, kSamples / 6); },
        [=] { AudioConvert_Universal_Mono_SignShortIntLeSse2(shorts, 6, mono, 1, kSamples / 6); },
        kSamples / 6 * 6);
    int16_t* dithered = reinterpret_cast<int16_t*>(b.out.data());
    // Both variants call the same function and differ only in the SIMD switch. Each sets the
    // switch on every call, so neither depends on which benchmark ran before it; the cost of
    // setting it is part of both timings.
    registerPair(
        "dither",
        [=] {
            SetSimdDisabledForTesting(true);
            AudioConvert_AddNoise_16le(dithered, kSamples);
        },
        [=] {
            SetSimdDisabledForTesting(false);
            AudioConvert_AddNoise_16le(dithered, kSamples);
        },
        kSamples);
    registerPair(
        "meter_one_channel",
        [=] {
            // A fresh result for each call, so nothing adds up from one iteration to the next.
            // DoNotOptimize keeps the result in use, as nothing else reads it.
            UvRunStats stats;
            AudioConvert_UvRun_16le(shorts, kSamples, stats);
            benchmark::DoNotOptimize(stats);
        },
        [=] {
            UvRunStats stats;
            AudioConvert_UvRun_16leSse2(shorts, kSamples, stats);
            benchmark::DoNotOptimize(stats);
        },
        kSamples);
}

// 48 kHz stereo in 10 ms frames to 44.1 kHz stereo 16-bit.
constexpr int kFrameFrames = 480;

// The input frames are made ahead in batches, outside the timing, as a device makes them anyway.
void chain(benchmark::State& state, SampleFormat format) {
    constexpr int kBatch = 512;
    // Declared before the convertor and the frames, which both hold a pointer to it or memory from
    // it. Locals are destroyed in reverse order, so the allocator outlives them.
    GlobalMemoryAllocator memory;
    AudioFrameConvertor convertor(SampleFormat::Int16Le, 44100, 2, MonoMode::Sum, &memory, true, -90, 0.14,
                                  18);
    // Both formats take 4 bytes a sample, so a frame is 480 × 2 × 4 = 3840 bytes either way.
    const std::vector<uint8_t> input = format == SampleFormat::Float32Le
                                           ? randomFloats(kFrameFrames * 2, false)
                                           : randomBytes(kFrameFrames * 8);
    std::vector<std::unique_ptr<AudioFrame>> frames(kBatch);
    // Starting at the end of the batch makes the first iteration fill it before anything is
    // converted.
    int next = kBatch;
    for (auto _ : state) {
        if (next == kBatch) {
            // Convert takes each frame over, so a batch serves 512 iterations and must then be
            // made anew. Pausing once per batch, not once per frame, also keeps the cost of the
            // timer calls small.
            state.PauseTiming();
            for (auto& frame : frames) {
                frame = std::make_unique<AudioFrame>();
                frame->allocate(unsigned(input.size()), &memory);
                std::memcpy(frame->data, input.data(), input.size());
                frame->channels = 2;
                frame->sampleRate = 48000;
                frame->sampleFormat = format;
            }
            next = 0;
            state.ResumeTiming();
        }
        // The converted frame is released at the end of each iteration, so freeing it counts in
        // the time.
        auto out = convertor.Convert(std::move(frames[size_t(next++)]));
        benchmark::DoNotOptimize(out->data);
    }
    // Counts input samples of both channels, 960 per iteration. swresample() counts the same,
    // which is what makes the two figures comparable.
    countSamples(state, kFrameFrames * 2);
}

void swresample(benchmark::State& state, AVSampleFormat format, bool nearest) {
    // One context serves all iterations, so the resampler carries its state from frame to frame as
    // it would in a stream.
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &stereo, format, 48000, 0, nullptr);
    // These options take effect in swr_init, so they must be set before it. A zero filter size and
    // a single phase reduce the resampler to picking the nearest sample.
    if (nearest) {
        av_opt_set_int(swr, "filter_size", 0, 0);
        av_opt_set_int(swr, "phase_shift", 0, 0);
    }
    // Returning here leaves the run without a per_sample counter, so the reporter's table skips
    // it.
    if (swr_init(swr) < 0) {
        state.SkipWithError("swr_init failed");
        return;
    }
    const std::vector<uint8_t> input =
        format == AV_SAMPLE_FMT_FLT ? randomFloats(kFrameFrames * 2, false) : randomBytes(kFrameFrames * 8);
    // Room for 1024 stereo 16-bit frames, 4096 bytes. A 480-frame input yields about 480 × 44100 /
    // 48000 = 441 frames, so it fits with space to spare.
    std::vector<uint8_t> output(2 * 2 * 1024);
    for (auto _ : state) {
        // The formats are interleaved, so there is a single plane and one pointer each way. The
        // sizes given to swr_convert are frames per channel, not samples or bytes.
        const uint8_t* in[1] = {input.data()};
        uint8_t* out[1] = {output.data()};
        benchmark::DoNotOptimize(swr_convert(swr, out, 1024, in, kFrameFrames));
    }
    countSamples(state, kFrameFrames * 2);
    swr_free(&swr);
}

void registerChains() {
    for (auto [name, format, avFormat] :
         {std::tuple{"chain_f32", SampleFormat::Float32Le, AV_SAMPLE_FMT_FLT},
          std::tuple{"chain_s32", SampleFormat::Int32Le, AV_SAMPLE_FMT_S32}}) {
        // Registered ahead of the two swresample variants of the same family, which makes the
        // convertor the base of the ratios.
        benchmark::RegisterBenchmark((std::string(name) + "/convertor").c_str(),
                                     [format = format](benchmark::State& s) { chain(s, format); });
        benchmark::RegisterBenchmark(
            (std::string(name) + "/swresample").c_str(),
            [avFormat = avFormat](benchmark::State& s) { swresample(s, avFormat, false); });
        benchmark::RegisterBenchmark(
            (std::string(name) + "/swresample_nearest").c_str(),
            [avFormat = avFormat](benchmark::State& s) { swresample(s, avFormat, true); });
    }
}

// The console lines, then per family the ns per sample of each variant and its speed-up over the
// first one (plain, or our convertor for the chains).
class AudioRatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual lines first, then keeps the figure of each run for the closing table. Runs
    // with no slash in the name or no per_sample counter are left out.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            const auto it = run.counters.find("per_sample");
            if (slash == std::string::npos || it == run.counters.end())
                continue;
            const std::string family = name.substr(0, slash);
            // Only the last row is compared, so the variants of a family must be registered one
            // after another; a family that came back later would get a second row.
            if (m_rows.empty() || m_rows.back().first != family)
                m_rows.push_back({family, {}});
            // The library has already worked out the rate and the inversion, so the value is in
            // seconds: 0.5e-9 is stored as 0.5.
            m_rows.back().second.emplace_back(name.substr(slash + 1), it->second.value * 1e9);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %s\n", "family",
                    "ns per sample per variant (first variant's time / this one's)");
        for (const auto& [family, variants] : m_rows) {
            std::printf("%-24s", family.c_str());
            // The base is the first variant that ran: with plain at 0.5 ns and sse2 at 0.1 ns the
            // row shows 1.00x and 5.00x. If a filter leaves only sse2, that becomes the base and
            // shows 1.00x.
            for (const auto& [variant, ns] : variants)
                std::printf("  %s %.3f (%.2fx)", variant.c_str(), ns,
                            ns > 0 ? variants.front().second / ns : 0.0);
            std::printf("\n");
        }
    }

private:
    // Rows in the order of running, each a family with its variants and their ns per sample. A map
    // would sort the variants and lose which one came first.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> m_rows;
};

} // namespace

int main(int argc, char** argv) {
    registerConverters();
    registerGain();
    registerFoldsDitherMeter();
    registerChains();
    // Reads the benchmark flags, such as the filter, which are applied when the run starts, so
    // registering beforehand is fine.
    benchmark::Initialize(&argc, argv);
    AudioRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The plain dither variant turns SIMD off, and may have been the last to touch the switch.
    SetSimdDisabledForTesting(false);
    return 0;
}
