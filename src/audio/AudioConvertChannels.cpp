/*
 * Changes the channel count of interleaved 16-bit audio and moves samples between planes and
 * interleaved frames. Both count converters return on non-positive counts, copy when the counts
 * are equal, and otherwise share one dispatcher that picks a routine by source count, destination
 * count and layout code. Sums are formed in 32 bits and clamped once per output sample, while the
 * tables decide which speaker positions belong together. The plane conversions are independent of
 * this and work on raw bytes, so they also take 8, 24 and 32-bit samples.
 */
#include "audio/AudioConvertChannels.h"

#include "ImageProcessing/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A full mask leaves a sign-extended sample unchanged, negative ones included, and a zero mask
// removes it, so masked channels can be summed without a branch.
constexpr uint32_t X = 0xFFFFFFFFu;

// The side of each position for reductions: 1 left, 2 right, 3 centre (0 past the table).
constexpr std::array<int, 64> kSideGroup = {1, 2, 3, 3, 1, 2, 1, 2, 3, 1, 2, 3, 1, 3, 2, 1, 3, 2};
// The source position each added channel copies when a stream gains channels.
constexpr std::array<int, kChannelTableDestinations> kCopySource = {0, 0, 0, 1, 0, 1,  0,  1,  2,
                                                                    6, 7, 8, 9, 8, 10, 12, 13, 14};

// Clamping keeps a loud mix from wrapping: 30000 + 10000 becomes 32767, where a plain cast to 16
// bits would turn negative.
inline int16_t limited(int32_t sum) {
    return int16_t(std::clamp(sum, -32768, 32767));
}

// The limited sum of the channels of one frame that a mask marks.
inline int16_t maskedSum(const int16_t* frame, int channels, const uint32_t* mask) {
    int32_t sum = 0;
    for (int c = 0; c < channels; ++c)
        sum += int32_t(frame[c] & int32_t(mask[c]));
    return limited(sum);
}

// Used where the tables do not cover the channel counts, so the destination holds defined samples.
// Negative counts are taken as zero before the conversion to size_t, which would otherwise make
// them huge.
void fillSilence(int16_t* destination, int destinationChannels, int frames) {
    std::fill_n(destination, size_t(std::max(0, destinationChannels)) * size_t(std::max(0, frames)),
                int16_t(0));
}

} // namespace

// These four tables must agree with kSideGroup: the left mask marks group 1 and the right mask
// group 2, while each S table adds group 3 to its side. Entries past the 18 listed are zero, so
// such channels add nothing.
const uint32_t AudioConvertLeftChannelMask[64] = {X, 0, 0, 0, X, 0, X, 0, 0, X, 0, 0, X, 0, 0, X, 0, 0};
const uint32_t AudioConvertRightChannelMask[64] = {0, X, 0, 0, 0, X, 0, X, 0, 0, X, 0, 0, 0, X, 0, 0, X};
const uint32_t AudioConvertSLeftChannelMask[64] = {X, 0, X, X, X, 0, X, 0, X, X, 0, X, X, X, 0, X, X, 0};
const uint32_t AudioConvertSRightChannelMask[64] = {0, X, X, X, 0, X, 0, X, X, 0, X, X, 0, X, X, 0, X, X};

// Writes run ahead of reads, so the buffers must not overlap: the first frame fills two samples
// and would overwrite the second source sample.
void AudioConvert_Mono_Stereo_SignShortIntLe(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i) {
        d[2 * i] = s[i];
        d[2 * i + 1] = s[i];
    }
}

void AudioConvert_Mono_Universal_SignShortIntLe(const int16_t* s, int, int16_t* d, int dc, int frames) {
    for (int i = 0; i < frames; ++i, d += dc)
        std::fill_n(d, dc, s[i]);
}

void AudioConvert_Stereo_Mono_SignShortIntLe(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i)
        d[i] = limited(int32_t(s[2 * i]) + s[2 * i + 1]);
}

// The average of two 16-bit samples fits in 16 bits, so no clamp is needed. The shift rounds down:
// -3 and 0 give -2.
void AudioConvert_Stereo_MonoAvg_SignShortIntLe(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i)
        d[i] = int16_t((int32_t(s[2 * i]) + s[2 * i + 1]) >> 1);
}

void AudioConvert_Stereo_MonoLeft_SignShortIntLe(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i)
        d[i] = s[2 * i];
}

void AudioConvert_Stereo_MonoRight_SignShortIntLe(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i)
        d[i] = s[2 * i + 1];
}

// The clamp comes after the last channel, so a passing peak does no harm: 30000, 10000 and -20000
// give 20000.
void AudioConvert_Universal_Mono_SignShortIntLe(const int16_t* s, int sc, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i, s += sc) {
        int32_t sum = 0;
        for (int c = 0; c < sc; ++c)
            sum += s[c];
        d[i] = limited(sum);
    }
}

void AudioConvert_Universal_MonoAvg_SignShortIntLe(const int16_t* s, int sc, int16_t* d, int, int frames) {
    // Guards the division by the channel count below.
    if (sc <= 0)
        return;
    for (int i = 0; i < frames; ++i, s += sc) {
        int32_t sum = 0;
        for (int c = 0; c < sc; ++c)
            sum += s[c];
        // Rounds toward zero: two channels holding -3 and 0 give -1, where the stereo routine
        // gives -2.
        d[i] = int16_t(sum / sc);
    }
}

// Sums the left positions only. In a six-channel frame these are channels 0 and 4; the centre
// positions 2 and 3 are left out, unlike in the stereo fold.
void AudioConvert_Universal_MonoLeft_SignShortIntLe(const int16_t* s, int sc, int16_t* d, int, int frames) {
    sc = std::min(sc, 64);
    for (int i = 0; i < frames; ++i, s += sc)
        d[i] = maskedSum(s, sc, AudioConvertLeftChannelMask);
}

void AudioConvert_Universal_MonoRight_SignShortIntLe(const int16_t* s, int sc, int16_t* d, int, int frames) {
    sc = std::min(sc, 64);
    for (int i = 0; i < frames; ++i, s += sc)
        d[i] = maskedSum(s, sc, AudioConvertRightChannelMask);
}

// The centre positions go to both sides at full level: a three-channel frame of 100, 200, 50
// becomes 150 and 250.
void AudioConvert_Universal_Stereo_SignShortIntLe(const int16_t* s, int sc, int16_t* d, int, int frames) {
    sc = std::min(sc, 64);
    for (int i = 0; i < frames; ++i, s += sc, d += 2) {
        d[0] = maskedSum(s, sc, AudioConvertSLeftChannelMask);
        d[1] = maskedSum(s, sc, AudioConvertSRightChannelMask);
    }
}

// Gives the same result as the S masks on six channels, without walking the tables. A frame of
// 1000, 2000, 300, 50, 10, 20 has a shared part of 350 and becomes 1360 and 2370.
void AudioConvert_51_Stereo_SignShortIntLe(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i, s += 6, d += 2) {
        const int32_t shared = int32_t(s[2]) + s[3];
        d[0] = limited(s[0] + shared + s[4]);
        d[1] = limited(s[1] + shared + s[5]);
    }
}

// Here channels 2 and 3 are a left and right pair, so each goes to one side. The mask rule would
// treat them as centre positions and add both to both sides.
void AudioConvert_Quadro_Stereo_SignShortIntLe(const int16_t* s, int, int16_t* d, int, int frames) {
    for (int i = 0; i < frames; ++i, s += 4, d += 2) {
        d[0] = limited(int32_t(s[0]) + s[2]);
        d[1] = limited(int32_t(s[1]) + s[3]);
    }
}

// Each destination channel receives the sum of the source channels in its own side group. From six
// to four channels, output 0 is s[0] + s[4], output 1 is s[1] + s[5], and outputs 2 and 3 both
// hold s[2] + s[3], as they share the centre group.
void AudioConvert_Universal_Reduce_SignShortIntLe(const int16_t* s, int sc, int16_t* d, int dc, int frames) {
    // Both counts index kSideGroup, whose entries past 18 are 0 and would match one another as if
    // they were a group.
    if (sc > kChannelTableSources || dc > kChannelTableSources) {
        fillSilence(d, dc, frames);
        return;
    }
    for (int i = 0; i < frames; ++i, s += sc, d += dc) {
        for (int j = 0; j < dc; ++j) {
            int32_t sum = 0;
            for (int c = 0; c < sc; ++c)
                sum += kSideGroup[size_t(c)] == kSideGroup[size_t(j)] ? s[c] : 0;
            d[j] = limited(sum);
        }
    }
}

// Existing channels keep their place and added ones copy a source channel. Two to six channels
// gives the source order 0, 1, 0, 1, 0, 1.
void AudioConvert_Universal_Increase_SignShortIntLe(const int16_t* s, int sc, int16_t* d, int dc,
                                                    int frames) {
    // An empty source has no last channel to fall back on, and a larger destination would run past
    // the lookup arrays.
    if (sc <= 0 || dc > kChannelTableDestinations) {
        fillSilence(d, dc, frames);
        return;
    }
    // The source of each output is the same for all frames, so it is worked out once before the
    // loop.
    std::array<int, kChannelTableDestinations> from{};
    for (int j = 0; j < dc; ++j) {
        const int c = j < sc ? j : kCopySource[size_t(j)];
        // A table position the source lacks falls back to its last channel: from six to ten
        // channels, output 9 asks for position 6 and gets channel 5.
        from[size_t(j)] = c < sc ? c : sc - 1;
    }
    for (int i = 0; i < frames; ++i, s += sc, d += dc)
        for (int j = 0; j < dc; ++j)
            d[j] = s[from[size_t(j)]];
}

namespace {

// The reductions and increases of streams with three channels or more.
void convertWide(ChannelFormat sourceFormat, int sc, const int16_t* s, int frames,
                 ChannelFormat destinationFormat, int dc, int16_t* d) {
    const bool maskRules = sc <= kChannelTableSources;
    // The layout code matters as well as the count. Two outputs under another code go to the group
    // reduction, which keeps the centre group out of both sides.
    if (destinationFormat == ChannelFormat::Stereo && dc == 2) {
        // A special fold needs the layout and the count to agree; otherwise the masks apply, or
        // silence above 18 channels.
        if (sourceFormat == ChannelFormat::Surround51 && sc == 6)
            AudioConvert_51_Stereo_SignShortIntLe(s, sc, d, dc, frames);
        else if (sourceFormat == ChannelFormat::Quadro && sc == 4)
            AudioConvert_Quadro_Stereo_SignShortIntLe(s, sc, d, dc, frames);
        else if (maskRules)
            AudioConvert_Universal_Stereo_SignShortIntLe(s, sc, d, dc, frames);
        else
            fillSilence(d, dc, frames);
        return;
    }
    if (dc < sc)
        AudioConvert_Universal_Reduce_SignShortIntLe(s, sc, d, dc, frames);
    else
        AudioConvert_Universal_Increase_SignShortIntLe(s, sc, d, dc, frames);
}

// Picks the routine for two channels to one, or null when the destination layout is not a mono
// one. The choice of average can show in the output: samples 1 and 1 average to 1 in the plain
// routine but to 0 in the SSE2 one, which halves before adding.
ChannelRoutine stereoFold(ChannelFormat destinationFormat) {
    const bool simd = SSE2Support() != 0;
    switch (destinationFormat) {
    case ChannelFormat::MonoSum:
        return simd ? AudioConvert_Stereo_Mono_SignShortIntLeSse2 : AudioConvert_Stereo_Mono_SignShortIntLe;
    case ChannelFormat::MonoAverage:
        return simd ? AudioConvert_Stereo_MonoAvg_SignShortIntLeSse2
                    : AudioConvert_Stereo_MonoAvg_SignShortIntLe;
    case ChannelFormat::MonoLeft:
        return AudioConvert_Stereo_MonoLeft_SignShortIntLe;
    case ChannelFormat::MonoRight:
        return AudioConvert_Stereo_MonoRight_SignShortIntLe;
    case ChannelFormat::Stereo:
    case ChannelFormat::Three:
    case ChannelFormat::Quadro:
    case ChannelFormat::Surround51:
    case ChannelFormat::Eight:
    case ChannelFormat::Other:
        return nullptr;
    }
    return nullptr;
}

// The steps shared by both entry points once the counts are known to differ.
void convertDifferentCounts(ChannelFormat sourceFormat, int sc, const int16_t* s, int frames,
                            ChannelFormat destinationFormat, int dc, int16_t* d) {
    if (sc == 1) {
        if (dc == 2)
            AudioConvert_Mono_Stereo_SignShortIntLe(s, sc, d, dc, frames);
        else
            AudioConvert_Mono_Universal_SignShortIntLe(s, sc, d, dc, frames);
        return;
    }
    if (sc == 2 && dc == 1) {
        // With a null routine the destination is left untouched.
        if (ChannelRoutine fold = stereoFold(destinationFormat))
            fold(s, sc, d, dc, frames);
        return;
    }
    // Equal counts and a single output are already handled, so the destination has at least three
    // channels here.
    if (sc == 2) {
        AudioConvert_Universal_Increase_SignShortIntLe(s, sc, d, dc, frames);
        return;
    }
    convertWide(sourceFormat, sc, s, frames, destinationFormat, dc, d);
}

} // namespace

void AudioConvertChannelCount(ChannelFormat sourceFormat, int sourceChannels, const void* source,
                              int bytesPerSample, int frames, ChannelFormat destinationFormat,
                              int destinationChannels, void* destination) {
    if (sourceChannels <= 0 || destinationChannels <= 0 || frames <= 0)
        return;
    // Equal counts are copied even when the layout codes differ. This is the only path that uses
    // bytesPerSample: 480 stereo frames of 2 bytes copy 1920 bytes.
    if (sourceChannels == destinationChannels) {
        std::memcpy(destination, source, size_t(sourceChannels) * size_t(bytesPerSample) * size_t(frames));
        return;
    }
    convertDifferentCounts(sourceFormat, sourceChannels, static_cast<const int16_t*>(source), frames,
                           destinationFormat, destinationChannels, static_cast<int16_t*>(destination));
}

void AudioConvertChannelCountSimple(int sourceChannels, const void* source, int bytesPerSample, int frames,
                                    int destinationChannels, void* destination) {
    if (sourceChannels <= 0 || destinationChannels <= 0 || frames <= 0)
        return;
    if (sourceChannels == destinationChannels) {
        std::memcpy(destination, source, size_t(sourceChannels) * size_t(bytesPerSample) * size_t(frames));
        return;
    }
    // Six channels fold as 5.1; there is no quadro rule, so four channels use the masks.
    const ChannelFormat sourceFormat = sourceChannels == 6 ? ChannelFormat::Surround51 : ChannelFormat::Other;
    // The layout is derived from the count alone, so one output channel from stereo is always a
    // clamped sum, never an average or a single side.
    const ChannelFormat destinationFormat = destinationChannels == 1   ? ChannelFormat::MonoSum
                                            : destinationChannels == 2 ? ChannelFormat::Stereo
                                                                       : ChannelFormat::Other;
    convertDifferentCounts(sourceFormat, sourceChannels, static_cast<const int16_t*>(source), frames,
                           destinationFormat, destinationChannels, static_cast<int16_t*>(destination));
}

namespace {

// Copies between planes and interleaved frames, one sample of Width bytes at a time.
template <int Width, bool ToFrames>
void interleave(const uint8_t* from, uint8_t* to, int channels, int frameCount, int planeBytes) {
    for (int i = 0; i < frameCount; ++i) {
        for (int c = 0; c < channels; ++c) {
            // For channel 1, frame 3, two channels, 2-byte samples and planes of 1024 bytes, the
            // plane offset is 1024 + 6 = 1030 and the frame offset is (3 * 2 + 1) * 2 = 14.
            const size_t plane = size_t(planeBytes) * c + size_t(i) * Width;
            const size_t frame = (size_t(i) * channels + c) * Width;
            // The direction is fixed at compile time. Copying bytes handles 3-byte samples, which
            // have no integer type, and needs no alignment.
            if constexpr (ToFrames)
                std::memcpy(to + frame, from + plane, Width);
            else
                std::memcpy(to + plane, from + frame, Width);
        }
    }
}

// Checks the arguments and turns the run-time sample width into a template argument. With several
// channels planeBytes must cover frameCount samples, or neighbouring planes overlap; any bytes
// beyond that are neither read nor written.
template <bool ToFrames>
void interleaveByWidth(const void* from, void* to, int channels, int frameCount, int planeBytes, int bits) {
    const auto* f = static_cast<const uint8_t*>(from);
    auto* t = static_cast<uint8_t*>(to);
    if (channels <= 0 || frameCount < 0 || planeBytes < 0)
        return;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    // A single plane already has the interleaved layout. Its size comes from planeBytes, and
    // frameCount is not used.
    if (channels == 1) {
        std::memcpy(t, f, size_t(planeBytes));
        return;
    }
    switch (bits) {
    case 8:
        return interleave<1, ToFrames>(f, t, channels, frameCount, planeBytes);
    case 16:
        return interleave<2, ToFrames>(f, t, channels, frameCount, planeBytes);
    case 24:
        return interleave<3, ToFrames>(f, t, channels, frameCount, planeBytes);
    // Only 32 bits can arrive here, because other widths were turned away above.
    default:
        return interleave<4, ToFrames>(f, t, channels, frameCount, planeBytes);
    }
}

} // namespace

void AudioConvert_PlanarToPacket(const void* planes, void* frames, int channels, int frameCount,
                                 int planeBytes, int bitsPerSample) {
    interleaveByWidth<true>(planes, frames, channels, frameCount, planeBytes, bitsPerSample);
}

void AudioConvert_PacketToPlanar(const void* frames, void* planes, int channels, int frameCount,
                                 int planeBytes, int bitsPerSample) {
    interleaveByWidth<false>(frames, planes, channels, frameCount, planeBytes, bitsPerSample);
}
