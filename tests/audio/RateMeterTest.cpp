/*
 * Checks sample rate conversion by nearest frame and the level meter, both of which keep their
 * progress in a context between calls. The rate tests feed in frame numbers instead of sound, so
 * each output value tells which source frame was taken. They compare the fast and the exact mode
 * and watch the running frame counters. The meter tests feed blocks of 16 frames and compare
 * levels, peak holds and clip counts with the decibel formula. A test that needs a known starting
 * state builds a new context.
 */
#include "ImageProcessing/CpuFeatures.h"
#include "audio/AudioConvertContext.h"
#include "audio/AudioConvertRate.h"
#include "audio/AudioConvertUvMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The rates go in after the general initialisation, and SIMD stays allowed. The context must live
// across calls, since its counters carry the position within the stream.
std::unique_ptr<AudioConvertContext> rateContext(int from, int to, bool fast) {
    auto context = AudioConvertInit(fast, false);
    AudioConvertInitSampleRate(*context, from, to);
    return context;
}

// Resamples a ramp of 32-bit frame numbers (so every output names the source frame it copied).
std::vector<int32_t> resample(AudioConvertContext& context, int frames) {
    std::vector<int32_t> ramp(static_cast<size_t>(frames));
    std::iota(ramp.begin(), ramp.end(), 0);
    // The number of frames due is asked for first because it sizes the buffer that the conversion
    // then fills.
    const int due = AudioConvert_Rate_GetDestFrameCount(context, frames);
    // The ramp starts at 0, so a -1 left in the result marks a frame that was never written.
    std::vector<int32_t> out(size_t(due), -1);
    AudioConvert_Rate_Nearest(context, ramp.data(), out.data(), frames, 4);
    return out;
}

TEST(RateConversion, ReducesRatesByTheirSharedPrimes) {
    struct Case {
        // 44100 and 48000 share 300, giving 147 and 160. Neighbours such as 44099 and 44100 share
        // nothing, so they stay whole with a common factor of 1. A rate of 0 or below is handed
        // back unreduced, also with 1.
        int a, b, reducedA, reducedB, common;
    } cases[] = {{44100, 48000, 147, 160, 300},   {48000, 32000, 3, 2, 16000}, {44100, 44100, 1, 1, 44100},
                 {44099, 44100, 44099, 44100, 1}, {0, 48000, 0, 48000, 1},     {48000, -1, 48000, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        int a = 0, b = 0, common = 0;
        AudioConvertGetPrime(c.a, c.b, a, b, common);
        EXPECT_EQ(a, c.reducedA);
        EXPECT_EQ(b, c.reducedB);
        EXPECT_EQ(common, c.common);
    }
}

TEST(RateConversion, StreamsOfCallsGiveExactFrameCounts) {
    struct Case {
        // 441 * 160 / 147 = 480 and 480 * 147 / 160 = 441, so each call comes out even and 100
        // calls make exactly one second.
        int from, to, framesPerCall, calls, expectedPerCall;
    } cases[] = {{44100, 48000, 441, 100, 480}, {48000, 44100, 480, 100, 441}};
    for (bool fast : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.from) + (fast ? " fast" : " exact"));
            auto context = rateContext(c.from, c.to, fast);
            int total = 0;
            for (int call = 0; call < c.calls; ++call) {
                const std::vector<int32_t> out = resample(*context, c.framesPerCall);
                EXPECT_EQ(int(out.size()), c.expectedPerCall);
                total += int(out.size());
            }
            EXPECT_EQ(total, c.to);
            // One second in and out: the counters have not wrapped yet; one more call wraps them.
            EXPECT_EQ(context->srcFrames, c.from);
            resample(*context, c.framesPerCall);
            // The counter reaches the full rate and restarts only with the next call, so
            // afterwards it holds just that call's frames: 441 in and 480 out for the first case.
            EXPECT_EQ(context->srcFrames, c.framesPerCall);
            EXPECT_EQ(context->dstFrames, c.expectedPerCall);
        }
    }
}

TEST(RateConversion, FastAndExactIndicesOfTheFirstCall) {
    auto fast = rateContext(44100, 48000, true);
    auto exact = rateContext(44100, 48000, false);
    const std::vector<int32_t> f = resample(*fast, 441), e = resample(*exact, 441);
    ASSERT_EQ(f.size(), 480u);
    EXPECT_EQ(f.front(), 0);
    EXPECT_EQ(f.back(), 438); // source frames 439 and 440 are not used
    // The last output frame is number 479, and 479 * 147 / 160 = 440.08, which truncates to 440.
    // The fast mode ends two source frames earlier.
    EXPECT_EQ(e.back(), 440);

    auto equalFast = rateContext(48000, 48000, true);
    auto equalExact = rateContext(48000, 48000, false);
    // Equal rates are no plain copy in fast mode: of four source frames only 0 and 1 are used,
    // each twice. The exact mode returns the input unchanged.
    EXPECT_EQ(resample(*equalFast, 4), (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(resample(*equalExact, 4), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(RateConversion, EmptyCallsAndUnusableRates) {
    auto context = rateContext(44100, 48000, true);
    EXPECT_EQ(AudioConvert_Rate_GetDestFrameCount(*context, 0), 0);
    // Null buffers are accepted when the frame count is 0, and the counters must not move.
    AudioConvert_Rate_Nearest(*context, nullptr, nullptr, 0, 4);
    EXPECT_EQ(context->srcFrames, 0);
    EXPECT_EQ(context->dstFrames, 0);
    for (int rate : {0, -8000}) {
        auto broken = rateContext(rate, 48000, true);
        // A rate of 0 or below makes no frames due, and the conversion must then leave the output
        // alone even though it is given four source frames.
        EXPECT_EQ(AudioConvert_Rate_GetDestFrameCount(*broken, 480), 0);
        int32_t source[4] = {}, untouched = 7;
        AudioConvert_Rate_Nearest(*broken, source, &untouched, 4, 4);
        EXPECT_EQ(untouched, 7);
    }
}

// Rates with large prime factors and long calls overflow 32-bit products and 16.16 positions; in
// 64 bits every call keeps the exact mode's frame count and indices stay in the call, rising, near
// the exact ones.
TEST(RateConversion, LargePrimesAndLongCallsStepCorrectly) {
    struct Case {
        // A call of 40000 frames puts the end position at 40000 * 65536 = 2621440000 in 16.16
        // form, above the signed 32-bit limit of 2147483647. Each case also runs for more than one
        // second of source frames.
        int from, to, framesPerCall, calls;
    } cases[] = {{44099, 44100, 441, 300}, {44100, 48000, 40000, 4}, {44099, 44100, 40000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " x" +
                     std::to_string(c.framesPerCall));
        auto fast = rateContext(c.from, c.to, true);
        auto exact = rateContext(c.from, c.to, false);
        for (int call = 0; call < c.calls; ++call) {
            const std::vector<int32_t> f = resample(*fast, c.framesPerCall),
                                       e = resample(*exact, c.framesPerCall);
            // This has to be fatal, because the loop below indexes both results with the size of
            // the first.
            ASSERT_EQ(f.size(), e.size());
            for (size_t i = 0; i < f.size(); ++i) {
                ASSERT_GE(f[i], 0);
                ASSERT_LT(f[i], c.framesPerCall);
                // The fast mode may lag, as the two frames in the first-call test show, but the
                // gap must stay small and not grow from call to call.
                ASSERT_LE(std::abs(f[i] - e[i]), 4) << "frame " << i;
                if (i > 0) {
                    ASSERT_GE(f[i], f[i - 1]);
                }
            }
        }
    }
}

// Sets up a 16-bit meter with a floor of -90 dB, a peak hold that falls 0.14 per block and an
// offset of 18 added to the level. Silence therefore reads -90 + 18 = -72.
std::unique_ptr<AudioConvertContext> meter(int channels, int blockFrames) {
    auto context = AudioConvertInit(true, false);
    AudioConvertInitUvMeter(*context, SampleFormat::Int16Le, channels, blockFrames, -90.0, 0.14, 18.0);
    return context;
}

TEST(LevelMeter, BlocksRoundDownToSixteenFrames) {
    // 441 / 16 is 27 whole groups, and 27 * 16 = 432. A request below 16 frames becomes 0.
    EXPECT_EQ(meter(2, 441)->uvBlockFrames, 432);
    EXPECT_EQ(meter(2, 480)->uvBlockFrames, 480);
    EXPECT_EQ(meter(2, 15)->uvBlockFrames, 0);
}

TEST(LevelMeter, LevelsPeaksAndClips) {
    struct Case {
        const char* name;
        int channels;
        std::vector<int16_t> samples; // one block of 16 frames, the rest silent
        std::vector<double> levels;
        // Samples at either limit count as clips, so 32767 and -32768 on the right make 2. The
        // peak is a magnitude: -32768 counts as 32768, one more than a signed 16-bit value can
        // hold. A peak of 1 has a logarithm of 0 and reads -72, the same as silence.
        std::vector<int32_t> clips;
    } cases[] = {
        {"silence", 2, {}, {-72.0, -72.0}, {0, 0}},
        {"one -32768 on the left", 2, {-32768, 0}, {-90.0 + 20 * std::log10(32768.0) + 18.0, -72.0}, {1, 0}},
        {"full scale", 1, {32767}, {-90.0 + 20 * std::log10(32767.0) + 18.0}, {1}},
        {"one step", 1, {1}, {-72.0}, {0}},
        {"clips on the right",
         2,
         {0, 32767, 0, -32768, 0, 5},
         {-72.0, -90.0 + 20 * std::log10(32768.0) + 18.0},
         {0, 2}},
    };
    for (bool disabled : {true, false}) {
        SetSimdDisabledForTesting(disabled);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (disabled ? " plain" : " SSE2"));
            // A new context for each row keeps the peak hold of one case out of the next.
            auto context = meter(c.channels, 16);
            std::vector<int16_t> block(size_t(16 * c.channels), 0);
            std::copy(c.samples.begin(), c.samples.end(), block.begin());
            std::vector<double> levels(size_t(c.channels), 0), peaks(size_t(c.channels), 0);
            // Starting from -1 shows that the call sets the clip counts and does not add to what
            // was there.
            std::vector<int32_t> clips(size_t(c.channels), -1);
            AudioConvert_CalculateUv_16le(*context, block.data(), 16, levels.data(), peaks.data(),
                                          clips.data());
            for (size_t ch = 0; ch < levels.size(); ++ch) {
                EXPECT_NEAR(levels[ch], c.levels[ch], 1e-9);
                // The hold starts at the minimum: it rises to a louder block and falls after silence.
                EXPECT_NEAR(peaks[ch], c.levels[ch] > -72.0 ? c.levels[ch] : -72.0 - 0.14, 1e-9);
            }
            EXPECT_EQ(clips, c.clips);
        }
    }
    SetSimdDisabledForTesting(false);
    // Guards the constants themselves: 20 * log10(32767) is about 90.31, so full scale reads about
    // 18.31.
    EXPECT_NEAR(-90.0 + 20 * std::log10(32767.0) + 18.0, 18.3, 0.01);
}

TEST(LevelMeter, BlocksSpanCallsAndPeakHoldFalls) {
    auto context = meter(1, 16);
    std::vector<int16_t> loud(16, 0);
    loud[3] = 16384;
    double level = 0, peak = 0;
    int32_t clips = 0;
    // A call in which no block ends leaves levels and peaks alone.
    AudioConvert_CalculateUv_16le(*context, loud.data(), 10, &level, &peak, &clips);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(context->uvBlockFilled, 10);
    // The block ends in the middle of the next call, the rest starts the next block.
    std::vector<int16_t> quiet(20, 0);
    AudioConvert_CalculateUv_16le(*context, quiet.data(), 20, &level, &peak, &clips);
    const double loudLevel = -90.0 + 20 * std::log10(16384.0) + 18.0;
    EXPECT_NEAR(level, loudLevel, 1e-9);
    // Ten frames were waiting, so six of these twenty complete the block and fourteen remain. The
    // loud sample from the first call must still count in that block.
    EXPECT_EQ(context->uvBlockFilled, 14);
    // Silent blocks: level at silence, peak hold falling 0.14 per block.
    AudioConvert_CalculateUv_16le(*context, quiet.data(), 2, &level, &peak, &clips);
    // The two frames before this completed the waiting fourteen, and these sixteen form another
    // silent block, so the hold falls twice.
    AudioConvert_CalculateUv_16le(*context, quiet.data(), 16, &level, &peak, &clips);
    EXPECT_NEAR(level, -72.0, 1e-9);
    EXPECT_NEAR(peak, loudLevel - 2 * 0.14, 1e-9);
    // Three blocks in one call: the last one's values stand.
    std::vector<int16_t> three(48, 0);
    // Frame 40 lies in the third block, frames 32 to 47. A peak of 100 gives 20 * log10(100) = 40
    // and a level of -32, too low to lift the hold, which falls for all three blocks and is then
    // five steps down.
    three[40] = 100;
    AudioConvert_CalculateUv_16le(*context, three.data(), 48, &level, &peak, &clips);
    EXPECT_NEAR(level, -90.0 + 40.0 + 18.0, 1e-9);
    EXPECT_NEAR(peak, loudLevel - 5 * 0.14, 1e-9);
}

TEST(LevelMeter, ABlockOfNoFramesOnlyCountsClips) {
    // Eight frames round down to a block of 0, so no block ever ends and the level keeps the value
    // the caller put there.
    auto context = meter(1, 8);
    const int16_t samples[4] = {32767, 0, -32768, 1};
    double level = 1, peak = 1;
    int32_t clips = 0;
    AudioConvert_CalculateUv_16le(*context, samples, 4, &level, &peak, &clips);
    EXPECT_EQ(clips, 2);
    EXPECT_EQ(level, 1);
}

} // namespace
