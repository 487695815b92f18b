/*
 * Runs a table of named cases, each feeding a fresh MixerRig with frames at chosen stamps and then
 * checking what was emitted, where each source stands and what was logged. Positions and emission
 * lengths count single 16-bit values over both channels, so half of them are sample frames. In the
 * row comments E is the number of values emitted so far. An ordinary emission sends the slowest
 * source's position minus E minus the lag, once that is at least another lag.
 */
#include "MixerRig.h"

#include "Control/VideoFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

// The mixer on stamps the test chooses, at 44100 Hz stereo (R = 44100, lag = 2940 values): frames of
// 1024 sample frames (2048 values), stamped from their sample counts unless a row says otherwise.
namespace {

constexpr int kFrames = 1024;
constexpr int kValues = 2 * kFrames;

double stampOf(int64_t values) {
    // Two values make one sample frame: position 2048 is 1024 frames, or 23.22 ms. Working in
    // double keeps the fraction of a millisecond.
    return double(values) / 2.0 * 1000.0 / 44100.0;
}

// Feeds `count` contiguous frames of one source from value position `from`; answers the position after.
int64_t feedRun(MixerRig& rig, int sourceId, int64_t from, int count, int16_t value = 100) {
    for (int k = 0; k < count; ++k, from += kValues)
        rig.feed(sourceId, stampOf(from), kFrames, value);
    return from;
}

struct Case {
    const char* name;
    std::function<void(MixerRig&)> run;
};

const Case kCases[] = {
    {"an emission waits for two margins and keeps one back",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         feedRun(rig, 0, 0, 2);
         EXPECT_TRUE(rig.emissions().empty()); // 4096 < 5880
         feedRun(rig, 0, 2 * kValues, 1);
         EXPECT_EQ(rig.emissions(), (std::vector<int64_t>{6144 - 2940}));
         // The fourth frame leaves 2048 values to send, below the margin of 2940; the fifth leaves
         // 10240 - 3204 - 2940 = 4096.
         feedRun(rig, 0, 3 * kValues, 2); // 8192 - 3204 - 2940 < 2940, then 10240 goes
         EXPECT_EQ(rig.emissions(), (std::vector<int64_t>{3204, 4096}));
         const auto frames = rig.out.mixed();
         // A mixed frame is stamped with the position of its first value, here the 3204 values
         // already sent: 1602 sample frames, or 36.33 ms.
         EXPECT_DOUBLE_EQ(frames[1]->time, 3204 / 2 * 1000.0 / 44100.0);
         EXPECT_EQ(frames[1]->samplePosition, 1602);
         EXPECT_EQ(frames[1]->id, 1);
         EXPECT_EQ(frames[1]->sampleRate, 44100);
         EXPECT_EQ(frames[1]->channels, 2);
         for (int16_t value : rig.out.samples())
             ASSERT_EQ(value, 100);
     }},
    {"a silent second source holds output back until it is forced",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.enable(1);
         rig.start();
         feedRun(rig, 0, 0, 109); // 223232 values: not yet beyond E + lag + 5R = 223440
         EXPECT_TRUE(rig.emissions().empty());
         feedRun(rig, 0, 109 * kValues, 1);
         // a = 225280 - 2940, x = a - 220500 = 1840, c = min(2x, a / 2) = 3680
         EXPECT_EQ(rig.emissions(), (std::vector<int64_t>{3680}));
         // Source 1 was never fed, yet it is moved up to E, so it does not stay behind what has
         // already left.
         EXPECT_EQ(rig.mixer.sourcePosition(1), 3680);
         EXPECT_NEAR(rig.mixer.forcedOutputTotal(), 3680 * 1000.0 / 44100, 1e-9);
         EXPECT_EQ(rig.root.logCount("Overflow send 3680"), 1);
     }},
    {"jitter below R/40 is absorbed, a larger jump moves the source",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         rig.feed(0, 0, kFrames);
         // The limit is 44100 / 40 = 1102.5 values. An absorbed frame is laid directly after the
         // previous one, so the position grows by exactly 2048 whatever the stamp says.
         rig.feed(0, stampOf(kValues) + 12.0, kFrames); // 1058 values late: absorbed
         EXPECT_EQ(rig.mixer.sourcePosition(0), 2 * kValues);
         rig.feed(0, stampOf(2 * kValues) - 12.0, kFrames); // early by as much: absorbed
         EXPECT_EQ(rig.mixer.sourcePosition(0), 3 * kValues);
         // 13 ms is 573.3 sample frames, or 1146 whole values; the gap is kept and the frame
         // follows it.
         rig.feed(0, stampOf(3 * kValues) + 13.0, kFrames); // 1146 values: moved
         EXPECT_EQ(rig.mixer.sourcePosition(0), 3 * kValues + 1146 + kValues);
     }},
    {"a frame before E is laid in whole from E on",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         feedRun(rig, 0, 0, 3); // E = 3204, values up to 6144 hold 100
         // The frame is added over 3204 to 5251, where 100 already lies, giving 1100. It does not
         // pull the source back from 6144: the next emission is still 10240 - 3204 - 2940 = 4096.
         rig.feed(0, 0, kFrames, 1000);
         feedRun(rig, 0, 3 * kValues, 2);
         ASSERT_EQ(rig.emissions(), (std::vector<int64_t>{3204, 4096}));
         const std::vector<int16_t> all = rig.out.samples();
         EXPECT_EQ(all[3204], 1100);
         EXPECT_EQ(all[3204 + kValues - 1], 1100);
         EXPECT_EQ(all[3204 + kValues], 100);
     }},
    {"a first frame at 3000 ms forces the silence out, the next brings the rest",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         const int64_t first = 264600; // 3000 ms
         // The source ends at 266648, so a = 263708 and x = a - 220500 = 43208, and the smaller of
         // 2x and a / 2 is 86416.
         rig.feed(0, 3000.0, kFrames, 100);
         ASSERT_EQ(rig.emissions(), (std::vector<int64_t>{86416}));
         // Now 268696 - 86416 - 2940 = 179340 is below 220500, so all of it goes as an ordinary
         // emission.
         rig.feed(0, stampOf(first + kValues), kFrames, 100);
         ASSERT_EQ(rig.emissions(), (std::vector<int64_t>{86416, 179340}));
         const std::vector<int16_t> all = rig.out.samples();
         EXPECT_EQ(all[first - 1], 0);
         EXPECT_EQ(all[first], 100);
         // Both emissions together: 86416 + 179340 = 265756.
         EXPECT_EQ(all.size(), size_t(first + 1156));
         EXPECT_EQ(all.back(), 100);
     }},
    {"a stamp beyond the cap adds nothing and parks the source there",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.enable(1);
         rig.start();
         rig.feed(0, 100000.0, kFrames);
         EXPECT_EQ(rig.mixer.accumulatorLength(), MixerCommander::kMaxAccumulatorValues);
         EXPECT_EQ(rig.mixer.sourcePosition(0), MixerCommander::kMaxAccumulatorValues);
         const int64_t before = rig.mixer.emittedCount(); // the silent source 1 was forced along
         EXPECT_GT(before, 0);
         rig.feed(1, 1e300, kFrames); // no undefined conversion: the same cap
         // The cap is counted from E, not from zero, so this source is parked further on than
         // source 0 was.
         EXPECT_EQ(rig.mixer.sourcePosition(1), before + MixerCommander::kMaxAccumulatorValues);
         EXPECT_EQ(rig.mixer.accumulatorLength(), MixerCommander::kMaxAccumulatorValues);
     }},
    {"stamps that are not numbers are dropped",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         rig.feed(0, std::numeric_limits<double>::quiet_NaN(), kFrames);
         rig.feed(0, std::numeric_limits<double>::infinity(), kFrames);
         EXPECT_EQ(rig.mixer.sourcePosition(0), 0);
         // Two bad frames, but a single line in the log.
         EXPECT_EQ(rig.root.logCount("has no usable time stamp"), 1);
     }},
    {"sums beyond 16 bits clip",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.enable(1);
         rig.start();
         // Three frames from each source are needed for the first emission to leave; 30000 + 30000
         // would be 60000 without the clipping.
         for (int64_t at = 0; at < 3 * kValues; at += kValues) {
             rig.feed(0, stampOf(at), kFrames, 30000);
             rig.feed(1, stampOf(at), kFrames, 30000);
         }
         const std::vector<int16_t> all = rig.out.samples();
         ASSERT_FALSE(all.empty());
         EXPECT_EQ(all.front(), 32767);
     }},
    {"a source enabled before the start is mixed from its first frame",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         feedRun(rig, 0, 0, 3);
         EXPECT_EQ(rig.emissions().size(), 1u);
         EXPECT_EQ(rig.root.logCount("Bad channel number processor"), 0);
     }},
    {"frames of a source without a convertor are refused on a rate-limited line",
     [](MixerRig& rig) {
         rig.start();
         // Source 3 was never enabled, so all fifty frames are refused and share one log line.
         for (int k = 0; k < 50; ++k)
             rig.feed(3, stampOf(k * kValues), kFrames);
         EXPECT_EQ(rig.root.logCount("(Bad channel number processor 3)"), 1);
         EXPECT_TRUE(rig.emissions().empty());
     }},
    {"enable and disable outside 0 to 31 are ignored",
     [](MixerRig& rig) {
         // 32 and -1 are the nearest ids outside the range. Each of the three calls logs its own
         // line.
         rig.enable(32);
         rig.enable(-1);
         rig.disable(40);
         EXPECT_EQ(rig.root.logCount("is not a source id (0 to 31), ignored"), 3);
         for (int id = 0; id < MixerCommander::kSources; ++id)
             EXPECT_FALSE(rig.mixer.isSourceEnabled(id));
     }},
    {"the settings command is ignored while the mixer runs",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         feedRun(rig, 0, 0, 3);
         AudioMixerSettingsCmd settings;
         rig.mixer.execCommand(&settings);
         // The unchanged count and the enabled flag show that the command reset neither.
         EXPECT_EQ(rig.mixer.emittedCount(), 3204);
         EXPECT_TRUE(rig.mixer.isSourceEnabled(0));
         EXPECT_EQ(rig.root.logCount("AudioMixerSettingsCmd ignored while the mixer runs"), 1);
     }},
    {"the stop sends the rest as it is and disables every source",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.enable(5);
         rig.start();
         feedRun(rig, 0, 0, 3); // the silent source 5 holds everything back
         EXPECT_TRUE(rig.emissions().empty());
         rig.stop();
         // The stop goes by the furthest source and holds no lag back, so all 3 * 2048 values
         // leave in one frame.
         EXPECT_EQ(rig.emissions(), (std::vector<int64_t>{6144}));
         EXPECT_FALSE(rig.mixer.isSourceEnabled(0));
         EXPECT_FALSE(rig.mixer.isSourceEnabled(5));
     }},
    {"a flush of 100 values or fewer sends nothing",
     [](MixerRig& rig) {
         rig.enable(0);
         rig.start();
         // 50 stereo sample frames are exactly 100 values, the largest rest that is not sent. The
         // source is disabled all the same.
         rig.feed(0, 0, 50);
         AudioMixerFlushCmd flush;
         rig.mixer.execCommand(&flush);
         EXPECT_TRUE(rig.emissions().empty());
         EXPECT_FALSE(rig.mixer.isSourceEnabled(0));
     }},
    {"packets before the start are dropped, video passes once started",
     [](MixerRig& rig) {
         rig.source.SendPacket(new VideoFrame, 0);
         rig.feed(0, 0, kFrames);
         EXPECT_TRUE(rig.out.received.empty());
         // The video and the audio packet are both dropped, with one line between them.
         EXPECT_EQ(rig.root.logCount("MixerCommander::ReceivePacket: INVALID call"), 1);
         rig.start();
         rig.source.SendPacket(new VideoFrame, 0);
         // The start command does not show up here, because the collector deletes command packets
         // without noting their pin.
         ASSERT_EQ(rig.out.pins, (std::vector<int>{0}));
     }},
};

TEST(MixerCommander, DecisiveCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row keeps positions, enabled sources and log counts from carrying
        // over.
        MixerRig rig;
        c.run(rig);
    }
}

} // namespace
