/*
 * Runs SSE2 audio routines beside their plain counterparts on every length from 0 to 67, so vector
 * loops and the samples left over after them are both exercised. The source data comes from one
 * seeded generator and is placed at an offset worked out from the length. Where the two versions
 * may round or saturate differently, the test computes the expected SSE2 result itself, and for
 * gain and stereo averaging also bounds its distance from the plain one. The dither test selects
 * its version through a global switch, which has to be put back afterwards.
 */
#include "ImageProcessing/CpuFeatures.h"
#include "audio/AudioConvertChannels.h"
#include "audio/AudioConvertDither.h"
#include "audio/AudioConvertSampleFormat.h"
#include "audio/AudioConvertUvMeter.h"
#include "audio/AudioConvertVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Every SSE2 routine against its plain twin (or, where the two are documented to differ, against
// its own rule) on random buffers of 0 to 67 samples at unaligned offsets.
namespace {

constexpr int kMaxCount = 67;
// The offset is count % 7 + 1, so it runs from 1 to 7 and is never 0. Seven shares no factor with
// 16, so the same leftover length meets different offsets as the count grows.
constexpr int kOffsets = 7;

// The generator keeps its state between calls and tests. The fixed seed makes a full run
// repeatable, but a test run alone, or after a newly added draw, gets different numbers.
std::mt19937& rng() {
    static std::mt19937 generator(20261217);
    return generator;
}

// Random source bytes; float sources mix ordinary values within ±65536 with NaN, ±inf and ±1e9.
std::vector<uint8_t> randomSamples(int count, int width, bool floats, bool bigEndian) {
    // Float samples are written four bytes apart below, so width must be 4 whenever floats is set.
    // Integer samples may hold any bit pattern, so bigEndian makes no difference to them.
    std::vector<uint8_t> bytes(static_cast<size_t>(count * width));
    if (!floats) {
        for (uint8_t& b : bytes)
            b = uint8_t(rng()());
        return bytes;
    }
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e9f,
                              -1e9f,
                              1.0f,
                              -1.0f,
                              0.0f};
    std::uniform_real_distribution<float> ordinary(-1.5f, 1.5f), wide(-65536.0f, 65536.0f);
    for (int i = 0; i < count; ++i) {
        // One draw in eight is a special value and one is wide. The other six lie between -1.5 and
        // 1.5, so about a third of those pass ±1.0.
        const unsigned pick = rng()() % 8;
        float f = pick == 0 ? specials[rng()() % 8] : pick == 1 ? wide(rng()) : ordinary(rng());
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        if (bigEndian)
            bits = __builtin_bswap32(bits);
        std::memcpy(bytes.data() + 4 * i, &bits, 4);
    }
    return bytes;
}

TEST(SimdTwins, SampleFormatConverters) {
    // The widths are in bytes per sample and size the buffers. Swapping the bytes of 16-bit
    // samples is its own inverse, so the s16le to s16be row uses the same SSE2 routine as the
    // s16be to s16le row.
    struct Twin {
        const char* name;
        SampleConverter plain, simd;
        int sourceWidth, destinationWidth;
        bool floats, bigEndian;
    } twins[] = {
        {"u8 to s16le", AudioConvert_UnsignByte_SignShortIntLe, AudioConvert_UnsignByte_SignShortIntLeSse2, 1,
         2, false, false},
        {"u8 to s16be", AudioConvert_UnsignByte_SignShortIntBe, AudioConvert_UnsignByte_SignShortIntBeSse2, 1,
         2, false, false},
        {"s8 to u8", AudioConvert_SignByte_UnsignByte, AudioConvert_SignByte_UnsignByteSse2, 1, 1, false,
         false},
        {"s8 to s16le", AudioConvert_SignByte_SignShortIntLe, AudioConvert_SignByte_SignShortIntLeSse2, 1, 2,
         false, false},
        {"s8 to s16be", AudioConvert_SignByte_SignShortIntBe, AudioConvert_SignByte_SignShortIntBeSse2, 1, 2,
         false, false},
        {"s16le to u8", AudioConvert_SignShortIntLe_UnsignByte, AudioConvert_SignShortIntLe_UnsignByteSse2, 2,
         1, false, false},
        {"s16be to s16le", AudioConvert_SignShortIntBe_SignShortIntLe,
         AudioConvert_SignShortIntBe_SignShortIntLeSse2, 2, 2, false, false},
        {"s16le to s16be", AudioConvert_SignShortIntLe_SignShortIntBe,
         AudioConvert_SignShortIntBe_SignShortIntLeSse2, 2, 2, false, false},
        {"s32le to s16le", AudioConvert_SignInt32Le_SignShortIntLe,
         AudioConvert_SignInt32Le_SignShortIntLeSse2, 4, 2, false, false},
        {"s32be to s16le", AudioConvert_SignInt32Be_SignShortIntLe,
         AudioConvert_SignInt32Be_SignShortIntLeSse2, 4, 2, false, false},
        {"f32le to u8", AudioConvert_FloatLe_UnsignByte, AudioConvert_FloatLe_UnsignByteSse2, 4, 1, true,
         false},
        {"f32le to s8", AudioConvert_FloatLe_SignByte, AudioConvert_FloatLe_SignByteSse2, 4, 1, true, false},
        {"f32le to s16le", AudioConvert_FloatLe_SignShortIntLe, AudioConvert_FloatLe_SignShortIntLeSse2, 4, 2,
         true, false},
        {"f32le to s16be", AudioConvert_FloatLe_SignShortIntBe, AudioConvert_FloatLe_SignShortIntBeSse2, 4, 2,
         true, false},
        {"f32be to u8", AudioConvert_FloatBe_UnsignByte, AudioConvert_FloatBe_UnsignByteSse2, 4, 1, true,
         true},
        {"f32be to s8", AudioConvert_FloatBe_SignByte, AudioConvert_FloatBe_SignByteSse2, 4, 1, true, true},
        {"f32be to s16le", AudioConvert_FloatBe_SignShortIntLe, AudioConvert_FloatBe_SignShortIntLeSse2, 4, 2,
         true, true},
        {"f32be to s16be", AudioConvert_FloatBe_SignShortIntBe, AudioConvert_FloatBe_SignShortIntBeSse2, 4, 2,
         true, true},
    };
    for (const Twin& t : twins) {
        for (int count = 0; count <= kMaxCount; ++count) {
            // At count 10 the offset is 10 % 7 + 1 = 4. A 2-byte destination then has 4 bytes in
            // front, 20 of output and 1 guard byte, 25 in all.
            const int offset = count % kOffsets + 1;
            SCOPED_TRACE(std::string(t.name) + " count " + std::to_string(count));
            const std::vector<uint8_t> samples = randomSamples(count, t.sourceWidth, t.floats, t.bigEndian);
            // Unaligned copies of the source, and destinations with a guard byte after them.
            std::vector<uint8_t> source(samples.size() + size_t(offset));
            std::copy(samples.begin(), samples.end(), source.begin() + offset);
            const size_t outBytes = size_t(count * t.destinationWidth);
            std::vector<uint8_t> a(outBytes + size_t(offset) + 1, 0xA5), b(a.size(), 0xA5);
            t.plain(source.data() + offset, a.data() + offset, count);
            t.simd(source.data() + offset, b.data() + offset, count);
            // Whole buffers are compared, so a byte changed by just one twin in front of the
            // output or in the guard fails the test too.
            ASSERT_EQ(a, b);
        }
    }
}

std::vector<int16_t> randomShorts(int count) {
    std::vector<int16_t> values(static_cast<size_t>(count));
    for (int16_t& v : values)
        v = int16_t(rng()());
    return values;
}

// Runs a routine on an unaligned copy of the samples (offset in elements), gives its output.
template <class T, class Run>
std::vector<T> atOffset(const std::vector<T>& in, int offset, size_t outCount, Run run) {
    // The output starts as zeros. Its size is separate from the input's because a fold to mono
    // writes fewer samples than it reads and the meter writes none.
    std::vector<T> source(in.size() + size_t(offset)), out(outCount + size_t(offset));
    std::copy(in.begin(), in.end(), source.begin() + offset);
    run(source.data() + offset, out.data() + offset);
    return std::vector<T>(out.begin() + offset, out.end());
}

TEST(SimdTwins, GainRoutines) {
    // Gains above 1 push loud samples past the 16-bit range, 0 and 1 are the ends of the
    // fixed-point range, and 0.999 is a factor that 14 bits cannot hold exactly.
    const float gains[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.999f, 1.0f, 1.5f, 2.0f, 7.94f, 200.0f, -0.5f};
    for (float gain : gains) {
        for (int count = 0; count <= kMaxCount; ++count) {
            SCOPED_TRACE("gain " + std::to_string(gain) + " count " + std::to_string(count));
            const int offset = count % kOffsets + 1;
            const std::vector<int16_t> in = randomShorts(count);
            const size_t n = size_t(count);
            auto plain = atOffset(in, offset, n, [&](const int16_t* s, int16_t* d) {
                AudioConvert_Volume_SignShortIntLe(s, count, d, gain);
            });
            auto simd = atOffset(in, offset, n, [&](const int16_t* s, int16_t* d) {
                AudioConvert_Volume_SignShortIntLeSse2(s, count, d, gain);
            });
            ASSERT_EQ(plain, simd);
            auto inPlace = atOffset(in, offset, n, [&](const int16_t* s, int16_t* d) {
                std::copy(s, s + count, d);
                AudioConvert_VolumeSame_SignShortIntLeSse2(d, count, gain);
            });
            ASSERT_EQ(plain, inPlace);

            // Fixed point: gains from 0 to 1 follow the 14-bit rule, a step or two from the plain
            // 16-bit routine; other gains take the floating-point loop.
            auto fixedPlain = atOffset(in, offset, n, [&](const int16_t* s, int16_t* d) {
                AudioConvert_VolumeFast_SignShortIntLe(s, count, d, gain);
            });
            auto fixedSimd = atOffset(in, offset, n, [&](const int16_t* s, int16_t* d) {
                AudioConvert_VolumeFast_SignShortIntLeSse2(s, count, d, gain);
            });
            auto fixedSame = atOffset(in, offset, n, [&](const int16_t* s, int16_t* d) {
                std::copy(s, s + count, d);
                AudioConvert_VolumeSameFast_SignShortIntLeSse2(d, count, gain);
            });
            ASSERT_EQ(fixedSimd, fixedSame);
            for (size_t i = 0; i < n; ++i) {
                if (gain >= 0.0f && gain <= 1.0f) {
                    // The factor is cut to a whole number: 0.999 * 16384 = 16367.6 becomes 16367,
                    // so 32767 gives 32733 where the exact product is 32734.2. Gain 1.0 gives
                    // 16384, which still fits int16_t and leaves samples unchanged.
                    const int16_t k = int16_t(gain * 16384.0f);
                    // The shift rounds down rather than towards zero: at gain 0.5 a sample of -1
                    // gives -8192 >> 14 = -1.
                    ASSERT_EQ(fixedSimd[i], int16_t((int32_t(in[i]) * k) >> 14)) << i;
                    ASSERT_LE(std::abs(fixedSimd[i] - fixedPlain[i]), 2) << i;
                } else {
                    // The reference here is the plain floating-point result, since a gain of 2.0
                    // would need a factor of 32768, which int16_t cannot hold.
                    ASSERT_EQ(fixedSimd[i], plain[i]) << i;
                }
            }
        }
    }
}

TEST(SimdTwins, FloatGain) {
    // An infinite gain turns zero samples into NaN, so special products appear even where the
    // input is ordinary.
    for (float gain : {0.0f, 0.5f, 1.7f, -3.0f, std::numeric_limits<float>::infinity()}) {
        for (int count = 0; count <= kMaxCount; ++count) {
            SCOPED_TRACE(std::to_string(count));
            const int offset = count % kOffsets + 1;
            const std::vector<uint8_t> bytes = randomSamples(count, 4, true, false);
            std::vector<float> in(static_cast<size_t>(count));
            // An empty vector may give a null data pointer, which memcpy must not receive even for
            // zero bytes. The plain.empty() checks below spare memcmp the same.
            if (count > 0)
                std::memcpy(in.data(), bytes.data(), bytes.size());
            auto plain = atOffset(in, offset, in.size(), [&](const float* s, float* d) {
                AudioConvert_Volume_FloatLe(s, count, d, gain);
            });
            auto simd = atOffset(in, offset, in.size(), [&](const float* s, float* d) {
                AudioConvert_Volume_FloatLeSse2(s, count, d, gain);
            });
            auto same = atOffset(in, offset, in.size(), [&](const float* s, float* d) {
                std::copy(s, s + count, d);
                AudioConvert_VolumeSame_FloatLeSse2(d, count, gain);
            });
            // Bit for bit, so NaN products compare too.
            ASSERT_TRUE(plain.empty() || std::memcmp(plain.data(), simd.data(), plain.size() * 4) == 0);
            ASSERT_TRUE(plain.empty() || std::memcmp(plain.data(), same.data(), plain.size() * 4) == 0);
        }
    }
}

TEST(SimdTwins, FoldsToMono) {
    for (int frames = 0; frames <= kMaxCount; ++frames) {
        SCOPED_TRACE(frames);
        const int offset = frames % kOffsets + 1;
        const size_t n = size_t(frames);
        const std::vector<int16_t> stereo = randomShorts(2 * frames);
        auto run = [&](ChannelRoutine routine, const std::vector<int16_t>& in, int channels) {
            return atOffset(in, offset, n,
                            [&](const int16_t* s, int16_t* d) { routine(s, channels, d, 1, frames); });
        };
        ASSERT_EQ(run(AudioConvert_Stereo_Mono_SignShortIntLe, stereo, 2),
                  run(AudioConvert_Stereo_Mono_SignShortIntLeSse2, stereo, 2));
        const auto average = run(AudioConvert_Stereo_MonoAvg_SignShortIntLe, stereo, 2);
        const auto halves = run(AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2, stereo, 2);
        for (size_t i = 0; i < n; ++i) {
            // Halving each side before adding keeps the sum within 16 bits but drops a half from
            // each odd sample: 3 and 5 give 1 + 2 = 3, while their average is 4. That is why one
            // step below the plain average is accepted.
            ASSERT_EQ(halves[i], (stereo[2 * i] >> 1) + (stereo[2 * i + 1] >> 1));
            ASSERT_TRUE(halves[i] == average[i] || halves[i] == average[i] - 1);
        }
        for (int channels : {3, 5, 6, 8}) {
            const std::vector<int16_t> wide = randomShorts(channels * frames);
            const auto summed = run(AudioConvert_Universal_Mono_SignShortIntLeSse2, wide, channels);
            for (size_t i = 0; i < n; ++i) {
                // The sum is clamped after each channel, so channel order matters: 30000, 10000,
                // -20000 goes to 32767 and then 12767, whereas one clamp at the end would give
                // 20000.
                int32_t sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum = std::clamp(sum + wide[i * size_t(channels) + size_t(c)], -32768, 32767);
                ASSERT_EQ(summed[i], sum);
            }
            // Where no partial sum saturates, both sums agree.
            std::vector<int16_t> quiet(wide);
            // Division by 16 leaves at most 2048 in magnitude, and eight such channels reach at
            // most 16384.
            for (int16_t& v : quiet)
                v = int16_t(v / 16);
            ASSERT_EQ(run(AudioConvert_Universal_Mono_SignShortIntLe, quiet, channels),
                      run(AudioConvert_Universal_Mono_SignShortIntLeSse2, quiet, channels));
        }
    }
}

TEST(SimdTwins, DitherAndMeter) {
    for (int count = 0; count <= kMaxCount; ++count) {
        SCOPED_TRACE(count);
        const int offset = count % kOffsets + 1;
        std::vector<int16_t> in = randomShorts(count);
        // Every fifth sample becomes an extreme, -32768 at 0, 10, 20 and 32767 at 5, 15, 25, so
        // noise is also added right at the edges of the 16-bit range.
        for (size_t i = 0; i < in.size(); i += 5)
            in[i] = i % 10 ? int16_t(32767) : int16_t(-32768);
        std::vector<int16_t> dithered[2];
        for (int simd = 0; simd < 2; ++simd) {
            // The first pass runs with SIMD off and the second with it on, through the same
            // function. Seeding before each pass gives both the same std::rand sequence.
            SetSimdDisabledForTesting(simd == 0);
            std::srand(77);
            dithered[simd] = atOffset(in, offset, in.size(), [&](const int16_t* s, int16_t* d) {
                std::copy(s, s + count, d);
                AudioConvert_AddNoise_16le(d, count);
            });
        }
        // This has to come before the assertion, because a failed ASSERT returns from the test at
        // once and would leave SIMD off for later tests.
        SetSimdDisabledForTesting(false);
        ASSERT_EQ(dithered[0], dithered[1]);

        // The meter's runs over 1 to 8 interleaved channels (the SSE2 loop serves 1, 2, 4 and 8).
        for (int channels = 1; channels <= 8; ++channels) {
            // Samples that do not fill a frame are left out: 67 samples over 8 channels make 8
            // frames and leave 3 unread.
            const int frames = count / channels;
            UvRunStats plain[8], simd[8];
            // Both sides begin from the same non-empty statistics, so a twin that ignored or reset
            // the earlier values would differ from the other.
            for (int ch = 0; ch < channels; ++ch)
                plain[ch] = simd[ch] = {-int32_t(rng()() % 100), int32_t(rng()() % 100), 3};
            atOffset(in, offset, 0, [&](const int16_t* s, int16_t*) {
                AudioConvert_UvRunInterleaved_16le(s, frames, channels, plain);
                AudioConvert_UvRunInterleaved_16leSse2(s, frames, channels, simd);
            });
            for (int ch = 0; ch < channels; ++ch) {
                SCOPED_TRACE(std::to_string(channels) + " channels, channel " + std::to_string(ch));
                ASSERT_EQ(plain[ch].minimum, simd[ch].minimum);
                ASSERT_EQ(plain[ch].maximum, simd[ch].maximum);
                ASSERT_EQ(plain[ch].clips, simd[ch].clips);
            }
        }
    }
}

} // namespace
