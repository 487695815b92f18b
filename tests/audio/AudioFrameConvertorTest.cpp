/*
 * Feeds AudioFrameConvertor small hand-made frames and checks the samples, format fields, level
 * readings and log lines that result. Each frame is moved into Convert, which returns the
 * converted frame, or null when the frame is refused or no memory can be had. A convertor carries
 * its metering over from call to call, so tests that send several frames depend on their order.
 */
#include "audio/AudioFrameConvertor.h"
#include "Control/AudioFrame.h"
#include "Control/LogCapture.h" // tests/Control
#include "Control/MsgHandler.h"
#include "Control/PacketMemoryAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// `channels` divides the sample count and must not be 0; a test that needs 0 sets the field
// afterwards. The source id 3 is the channel number that the expected log lines name.
std::unique_ptr<AudioFrame> frameOf(const std::vector<int16_t>& samples, int channels, int rate = 44100) {
    auto frame = std::make_unique<AudioFrame>();
    frame->allocate(unsigned(samples.size() * 2), nullptr);
    if (!samples.empty())
        std::memcpy(frame->data, samples.data(), samples.size() * 2);
    frame->channels = channels;
    frame->sampleRate = rate;
    frame->sampleFormat = SampleFormat::Int16Le;
    frame->sampleCount = int64_t(samples.size()) / channels;
    frame->sourceId = 3;
    return frame;
}

std::vector<int16_t> samplesOf(const AudioFrame& frame) {
    std::vector<int16_t> out(frame.length / 2);
    if (!out.empty())
        std::memcpy(out.data(), frame.data, frame.length);
    return out;
}

// A level meter as the level meter stage makes them: 16-bit, the source's own layout, metering.
std::unique_ptr<AudioFrameConvertor> meterFor(int rate, int channels) {
    // Metering is on, with a floor of -90, a peak fall of 0.14 and an offset of 18. Silence
    // therefore reads -90 + 18 = -72.
    return std::make_unique<AudioFrameConvertor>(SampleFormat::Int16Le, rate, channels, MonoMode::Sum,
                                                 nullptr, true, -90.0, 0.14, 18.0);
}

// Counts the lines that contain the text, so two occurrences within one line count once.
int count(const std::vector<std::string>& lines, const std::string& part) {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

TEST(AudioFrameConvertor, AnUntouchedFrameComesBackAsItself) {
    AudioFrameConvertor convertor(SampleFormat::Int16Le, 44100, 2, MonoMode::Sum, nullptr, false, -90, 0.14,
                                  18);
    auto frame = frameOf({1, 2, 3, 4}, 2);
    // The address is kept before the move, so that the check can tell the same object from an
    // equal copy.
    AudioFrame* original = frame.get();
    auto out = convertor.Convert(std::move(frame));
    EXPECT_EQ(out.get(), original);
    EXPECT_EQ(samplesOf(*out), (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(convertor.Convert(nullptr), nullptr);
}

TEST(AudioFrameConvertor, MeterBlocksAndLevels) {
    // The expected level is -90 + 20*log10(peak) + 18. A peak of 32767 gives about 18.3, and a
    // peak of 1 gives exactly -72, the same as silence.
    struct Case {
        const char* name;
        int rate, blockFrames;
        int16_t peakSample;
        double level;
    } cases[] = {
        {"48 kHz, full scale", 48000, 480, 32767, -90.0 + 20 * std::log10(32767.0) + 18.0},
        {"44.1 kHz, a block of 432, one step", 44100, 432, 1, -72.0},
        {"44.1 kHz, -32768", 44100, 432, -32768, -90.0 + 20 * std::log10(32768.0) + 18.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto meter = meterFor(c.rate, 1);
        // One sample short of a block, so the first Convert completes none. The single sample sent
        // next completes it: 479 + 1 = 480 at 48 kHz, 431 + 1 = 432 at 44.1 kHz.
        std::vector<int16_t> samples(size_t(c.blockFrames - 1), 0);
        samples[10] = c.peakSample;
        meter->Convert(frameOf(samples, 1, c.rate));
        // No block has ended: silence, not 0 dB.
        EXPECT_EQ(meter->ChannelUv(0), -72.0);
        EXPECT_EQ(meter->ChannelUvPeek(0), -72.0);
        meter->Convert(frameOf({0}, 1, c.rate));
        EXPECT_NEAR(meter->ChannelUv(0), c.level, 1e-9);
        // One step reads as silence, so the hold falls from the minimum instead of rising.
        EXPECT_NEAR(meter->ChannelUvPeek(0), c.level > -72.0 ? c.level : -72.14, 1e-9);
        EXPECT_EQ(meter->ChannelOvr(0), 0); // the clip was in the earlier frame
    }
    EXPECT_NEAR(-90.0 + 20 * std::log10(32767.0) + 18.0, 18.3, 0.01);
}

TEST(AudioFrameConvertor, AFrameWithoutACompletedBlockKeepsThePreviousValues) {
    auto meter = meterFor(44100, 2);
    std::vector<int16_t> block(432 * 2, 0);
    // Samples are interleaved, so index 0 is the left channel only, and the right one must still
    // read as silence. 16384 gives about 12.3.
    block[0] = 16384;
    meter->Convert(frameOf(block, 2));
    const double left = meter->ChannelUv(0), peak = meter->ChannelUvPeek(0);
    EXPECT_NEAR(left, -90.0 + 20 * std::log10(16384.0) + 18.0, 1e-9);
    EXPECT_EQ(meter->ChannelUv(1), -72.0);
    // 256 frames fall short of the 432 in a block, so the readings must hold and not drop to
    // silence.
    meter->Convert(frameOf(std::vector<int16_t>(256 * 2, 0), 2));
    EXPECT_EQ(meter->ChannelUv(0), left);
    EXPECT_EQ(meter->ChannelUvPeek(0), peak);
    // Channels the stream lacks.
    EXPECT_EQ(meter->ChannelUv(2), -90.0);
    // A channel out of range gives the bare floor of -90, without the 18 that a silent channel has
    // added.
    EXPECT_EQ(meter->ChannelUvPeek(-1), -90.0);
    EXPECT_EQ(meter->ChannelOvr(-1), 0);
}

TEST(AudioFrameConvertor, GainMuteAndFolds) {
    // The input is always stereo. In the limited sum, 30000 + 30000 = 60000 is cut to 32767, while
    // -5 + 7 gives 2.
    struct Case {
        const char* name;
        int destinationChannels;
        MonoMode mode;
        double gain;
        bool mute;
        std::vector<int16_t> in, out;
    } cases[] = {
        {"left of stereo", 1, MonoMode::Left, 1.0, false, {1000, 3000, -5, 7}, {1000, -5}},
        {"sum of stereo, limited", 1, MonoMode::Sum, 1.0, false, {30000, 30000, -5, 7}, {32767, 2}},
        {"right of stereo", 1, MonoMode::Right, 1.0, false, {1000, 3000}, {3000}},
        {"gain 0.5", 2, MonoMode::Sum, 0.5, false, {1000, -32768}, {500, -16384}},
        {"muted comes out silent", 2, MonoMode::Sum, 1.0, true, {1000, -1000}, {0, 0}},
        {"a gain that is not finite counts as 1.0",
         2,
         MonoMode::Sum,
         std::numeric_limits<double>::quiet_NaN(),
         false,
         {1000, -1000},
         {1000, -1000}},
        {"an infinite gain too",
         2,
         MonoMode::Sum,
         -std::numeric_limits<double>::infinity(),
         false,
         {4, 5},
         {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFrameConvertor convertor(SampleFormat::Int16Le, 44100, c.destinationChannels, c.mode, nullptr,
                                      false, -90, 0.14, 18);
        auto frame = frameOf(c.in, 2);
        frame->gain = c.gain;
        frame->mute = c.mute;
        auto out = convertor.Convert(std::move(frame));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(samplesOf(*out), c.out);
        // Gain and mute are already worked into the samples, so both fields go back to neutral;
        // otherwise a later stage would apply them again.
        EXPECT_EQ(out->gain, 1.0);
        EXPECT_FALSE(out->mute);
        EXPECT_EQ(out->channels, c.destinationChannels);
        EXPECT_EQ(out->sampleCount, int64_t(c.out.size()) / c.destinationChannels);
    }
}

TEST(AudioFrameConvertor, AMutedFrameIsMeteredThenSilenced) {
    auto meter = meterFor(44100, 1);
    // 432 samples are exactly one block, so this single call yields a reading. The meter sees the
    // samples before the mute: all 432 count as clipped although the output is silent.
    auto frame = frameOf(std::vector<int16_t>(432, 32767), 1);
    frame->mute = true;
    auto out = meter->Convert(std::move(frame));
    EXPECT_NEAR(meter->ChannelUv(0), 18.3, 0.01);
    EXPECT_EQ(meter->ChannelOvr(0), 432);
    EXPECT_EQ(samplesOf(*out), std::vector<int16_t>(432, 0));
    EXPECT_FALSE(out->mute);
}

TEST(AudioFrameConvertor, FormatsRatesAndPartialFrames) {
    // 10 ms of 48 kHz stereo float to 44.1 kHz 16-bit, the position rescaled.
    AudioFrameConvertor convertor(SampleFormat::Int16Le, 44100, 2, MonoMode::Sum, nullptr, false, -90, 0.14,
                                  18);
    auto frame = std::make_unique<AudioFrame>();
    std::vector<float> floats(480 * 2, 0.5f);
    frame->allocate(unsigned(floats.size() * 4 + 5), nullptr); // a partial frame at the end
    std::memcpy(frame->data, floats.data(), floats.size() * 4);
    frame->channels = 2;
    frame->sampleRate = 48000;
    frame->sampleFormat = SampleFormat::Float32Le;
    frame->sampleCount = 999; // disagrees with the length, which wins
    frame->samplePosition = 48000;
    frame->sourceType = AudioFrame::Source(2);
    auto out = convertor.Convert(std::move(frame));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->sampleRate, 44100);
    EXPECT_EQ(out->sampleFormat, SampleFormat::Int16Le);
    // The buffer has 3845 bytes, which is 480 whole frames of 8 bytes and 5 left over that are
    // dropped. 480 * 44100 / 48000 = 441, and the position is scaled by the same ratio.
    EXPECT_EQ(out->sampleCount, 441);
    EXPECT_EQ(out->length, 441u * 4);
    EXPECT_EQ(out->samplePosition, 44100);
    EXPECT_EQ(out->sourceType, AudioFrame::Source(2));
    // A constant signal must stay constant through the rate change, edges included: 0.5 * 32768 =
    // 16384.
    EXPECT_EQ(samplesOf(*out), std::vector<int16_t>(441 * 2, 16384));
}

TEST(AudioFrameConvertor, RefusedFramesLogOncePerCause) {
    LogCapture log;
    struct Case {
        const char* name;
        int format, channels, rate;
        const char* line;
    } cases[] = {
        {"format 10", 10, 2, 44100,
         "AudioFrameConvertor: Invalid audio frame format 10 (Invalid (Max)), channel 3"},
        {"format 255", 255, 2, 44100,
         "AudioFrameConvertor: Invalid audio frame format 255 (Invalid), channel 3"},
        {"no channels", 2, 0, 44100, "with 0 channels"},
        {"65 channels", 2, 65, 44100, "with 65 channels"},
        {"rate 0", 2, 2, 0, "at 0 Hz"},
        {"rate 7", 2, 2, 7, "at 7 Hz"},
        {"rate 1599", 2, 2, 1599, "at 1599 Hz"},
        {"19 channels to fold", 2, 19, 44100, "19 channels cannot be mapped to 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own convertor, which refuses the same kind of frame 100 times and may
        // log it once.
        AudioFrameConvertor convertor(SampleFormat::Int16Le, 44100, 2, MonoMode::Sum, nullptr, true, -90,
                                      0.14, 18);
        for (int i = 0; i < 100; ++i) {
            // Built as a valid mono frame and spoiled afterwards, since frameOf could not divide
            // by the 0 channels of one row.
            auto frame = frameOf(std::vector<int16_t>(64, 1), 1);
            frame->sampleFormat = SampleFormat(c.format);
            frame->channels = c.channels;
            frame->sampleRate = c.rate;
            ASSERT_EQ(convertor.Convert(std::move(frame)), nullptr);
        }
        // Flushed first, so that lines still waiting to be written are counted.
        DebugLogFlush();
        EXPECT_EQ(count(log.messages(), c.line), 1);
    }
    // 19 channels pass where no fold is needed.
    AudioFrameConvertor wide(SampleFormat::Int16Le, 44100, 19, MonoMode::Sum, nullptr, true, -90, 0.14, 18);
    EXPECT_NE(wide.Convert(frameOf(std::vector<int16_t>(19 * 4, 1), 19)), nullptr);
}

TEST(AudioFrameConvertor, ANonFiniteGainLogsOnce) {
    LogCapture log;
    AudioFrameConvertor convertor(SampleFormat::Int16Le, 44100, 2, MonoMode::Sum, nullptr, false, -90, 0.14,
                                  18);
    for (int i = 0; i < 100; ++i) {
        auto frame = frameOf({1, 2}, 2);
        frame->gain = std::numeric_limits<double>::infinity();
        // Unlike the refused frames above, this one still comes out, with a gain of 1.0 in place
        // of the infinite one.
        EXPECT_NE(convertor.Convert(std::move(frame)), nullptr);
    }
    DebugLogFlush();
    EXPECT_EQ(count(log.messages(), "is not a finite number; 1.0 is used"), 1);
}

// Packet memory that has run dry.
class EmptyMemory : public PacketMemoryAllocator {
public:
    // The block has a null pointer, with this allocator named beside it.
    MemoryBlock AllocateMemory(unsigned int) override { return {nullptr, this}; }
};

TEST(AudioFrameConvertor, NoPacketMemoryGivesNull) {
    EmptyMemory memory;
    // The destination rate differs from the frame's 44100 so that a new buffer is needed. With
    // equal formats the frame would come back as itself and the empty allocator would not be put
    // to the test.
    AudioFrameConvertor convertor(SampleFormat::Int16Le, 48000, 2, MonoMode::Sum, &memory, false, -90, 0.14,
                                  18);
    EXPECT_EQ(convertor.Convert(frameOf({1, 2, 3, 4}, 2)), nullptr);
}

} // namespace
