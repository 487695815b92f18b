/*
 * Drives a monitor with queue size notices and checks its two answers: a lower source frame rate
 * when queues grow, and a stopped broadcast when they pass hard limits. Each case starts a rig,
 * moves media time to the five-second mark, sends sizes through report and reads the recorded
 * commands back with changes. The monitor keeps its rate between reports, so the rows of a table
 * run on one rig depend on their order.
 */
#include "MonitorRig.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// The tables below fill this by position: output video, output audio, encoder, processor.
struct Queues {
    int video = 0;
    int audio = 0;
    int encoder = 0;
    int processor = 0;
};

// Sends the processor notice (it decides nothing), the encoder notice and, when it carries a
// queue, the output notice; the last notice sent decides on all four new sizes.
void report(MonitorRig& rig, const Queues& queues) {
    NotifyProcessorQueueSizeCmd processor;
    processor.queueSize = queues.processor;
    rig.notice(processor);
    NotifyVideoEncoderQueueSizeCmd encoder;
    encoder.queueSize = queues.encoder;
    rig.notice(encoder);
    // Such a row leaves the encoder notice as the last one, and the output sizes from earlier
    // notices stay as they were.
    if (queues.video == 0 && queues.audio == 0)
        return;
    NotifyAudioVideoMuxerQueueSizeCmd output;
    output.videoQueueSize = queues.video;
    output.audioQueueSize = queues.audio;
    rig.notice(output);
}

// A broadcast at 25 fps whose packet time of the last check has reached 5000 ms.
void startPastFiveSeconds(MonitorRig& rig) {
    rig.root.keepExecuted<ChangeSourceFpsCmd>();
    rig.start();
    // The first argument is the wall clock, the second the media time of the packet, both in
    // milliseconds.
    rig.checkAt(1000, 0);
    rig.checkAt(6000, 5000);
    // Drops what the start itself recorded, so that a test counts only the effects of its own
    // reports.
    rig.root.clearRecords();
}

std::vector<std::pair<double, double>> changes(const RecordingRoot& root) {
    std::vector<std::pair<double, double>> result;
    for (const ChangeSourceFpsCmd& change : root.executed<ChangeSourceFpsCmd>())
        result.emplace_back(change.currentFps, change.newFps);
    return result;
}

TEST(AdaptiveFrameRate, QueuesLowerTheRateInProportion) {
    struct Case {
        const char* name;
        Queues queues;
        std::optional<double> sent; // the new rate of ChangeSourceFpsCmd, none when nothing is sent
        double current;
    };
    // In order, on one broadcast: each row starts from the rate the previous one left.
    const Case cases[] = {
        {"VE at the threshold changes nothing", {0, 0, 25, 0}, std::nullopt, 25},
        {"VE 26: 24.9", {0, 0, 26, 0}, 24.9, 24.9},
        {"VE 27: 24.8 has the same integer part", {0, 0, 27, 0}, std::nullopt, 24.9},
        {"VE 45: 23", {0, 0, 45, 0}, 23, 23},
        {"VE 45 and P 35: 22", {0, 0, 45, 35}, 22, 22},
        {"VE 300: the floor of 3", {0, 0, 300, 0}, 3, 3},
        {"short queues restore the base once", {0, 0, 10, 10}, 25, 25},
        {"and then nothing more", {0, 0, 10, 10}, std::nullopt, 25},
    };
    MonitorRig rig;
    startPastFiveSeconds(rig);
    // In these rows each unit above 25 costs 0.1 fps: an encoder queue of 45 gives 25 - 2 = 23,
    // and a processor queue of 35 takes off 1 more. At 300 the sum would fall below zero, so the
    // floor of 3 holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.root.clearRecords();
        report(rig, c.queues);
        const auto sent = changes(rig.root);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            // The command names the base rate of 25 as the current one, even when an earlier row
            // has already lowered it.
            EXPECT_DOUBLE_EQ(sent[0].first, 25);
            EXPECT_NEAR(sent[0].second, *c.sent, 1e-9);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // Checked in the silent rows too: a queue of 27 sends nothing, and the kept rate stays at
        // 24.9 and doesn't drift to 24.8.
        EXPECT_NEAR(rig.monitor.currentFrameRate(), c.current, 1e-9);
    }
    EXPECT_EQ(rig.root.logCount("MeasureCommander: FPS normalized (25.00)"), 1);
    EXPECT_TRUE(rig.root.postedErrorCodes().empty());
}

TEST(AdaptiveFrameRate, NothingHappensBeforeFiveSecondsOfMediaTime) {
    MonitorRig rig;
    rig.root.keepExecuted<ChangeSourceFpsCmd>();
    rig.start();
    report(rig, {40000, 60000, 2000, 2000}); // before any packet
    rig.checkAt(1000, 0);
    // One millisecond short of the mark; sizes far beyond the hard limits must still have no
    // effect.
    rig.checkAt(5000, 4999);
    report(rig, {40000, 60000, 2000, 2000});
    EXPECT_TRUE(changes(rig.root).empty());
    EXPECT_TRUE(rig.root.postedErrorCodes().empty());
}

TEST(AdaptiveFrameRate, HardLimitsStopTheBroadcastOnce) {
    struct Case {
        const char* name;
        Queues queues;
        bool stops;
    };
    const Case cases[] = {
        {"every queue exactly at its limit", {30000, 50000, 20, 20}, false},
        {"encoder at 1000", {0, 0, 1000, 0}, false},
        {"processor at 1000", {0, 0, 0, 1000}, false},
        {"output video 30001", {30001, 0, 0, 0}, true},
        {"output audio 50001", {0, 50001, 0, 0}, true},
        {"encoder 1001", {0, 0, 1001, 0}, true},
        {"processor 1001", {0, 0, 0, 1001}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stop can't be undone within a case, so each row gets a rig of its own.
        MonitorRig rig;
        startPastFiveSeconds(rig);
        report(rig, c.queues);
        report(rig, c.queues);
        report(rig, c.queues);
        // Only the stop is judged here. An encoder queue of 1000 is still above the lowering
        // threshold, so a rate change is no failure in these rows.
        if (!c.stops) {
            EXPECT_TRUE(rig.root.postedErrorCodes().empty());
            continue;
        }
        EXPECT_EQ(rig.root.postedErrorCodes(), std::vector<int>{13})
            << "posted once, however often it repeats";
        EXPECT_EQ(rig.root.postedCount(WriteStatsToLogCmd::kTypeId), 1);
        EXPECT_TRUE(changes(rig.root).empty()) << "a stopping broadcast is not slowed";
        EXPECT_EQ(rig.root.logCount("Queue grows to much"), 1)
            << "the repeats are held back by the rate limit";
    }
}

TEST(AdaptiveFrameRate, NegativeOrOffSettingsAndNoticesChangeNothing) {
    MonitorRig rig;
    rig.root.setGlobal("fps_encoder_drop_treshold", "0");
    startPastFiveSeconds(rig);
    // 900 stays under the hard limit of 1000, so nothing but the lowering could answer.
    report(rig, {0, 0, 900, 900});
    EXPECT_TRUE(changes(rig.root).empty()) << "a threshold of 0 switches the lowering off";

    MonitorRig negative;
    startPastFiveSeconds(negative);
    report(negative, {-5, -5, -70000, -70000});
    EXPECT_TRUE(changes(negative.root).empty());
    NotifyVideoEncoderQueueSizeCmd encoder;
    // 20 above the threshold takes 2 from 25. The 23 shows that this monitor still reacts and that
    // the earlier sizes left no trace.
    encoder.queueSize = 45;
    negative.notice(encoder);
    EXPECT_NEAR(negative.monitor.currentFrameRate(), 23, 1e-9) << "the negative notices left the queues at 0";
}

} // namespace
