/*
 * Pins down the monitor's time rules by placing checks on either side of each limit. A test sets
 * the wall clock, sends a packet or notice at that moment and compares the read-outs, posted
 * commands or log lines. Table cases build a rig of their own, so no baseline, loss or error
 * already posted carries over from one case to the next.
 */
#include "MonitorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(RatesAndBitrate, SmoothingStartsAtTheSeventhElapsedSecond) {
    struct Case {
        double elapsedMs;
        double bitrate; // after answers of 1000 and then 2000 kbit/s
    };
    // The limit lies 555 ms short of seven seconds: 6444 + 555 = 6999 is still below 7000, 6445 +
    // 555 reaches it. Before it the newest answer stands alone, 2000; from it on the old value
    // keeps 80 percent, giving 800 + 400 = 1200.
    const Case cases[] = {{6444, 2000}, {6445, 0.8 * 1000 + 0.2 * 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        MonitorRig rig;
        rig.start();
        rig.checkAt(1000, 0); // the start time
        rig.writer.bitrateKbps = 1000;
        rig.checkAt(2000, 1000);
        rig.writer.bitrateKbps = 2000;
        rig.checkAt(1000 + c.elapsedMs, 2000);
        EXPECT_DOUBLE_EQ(rig.monitor.bitrate(), c.bitrate);
    }
}

TEST(RatesAndBitrate, FrameRateElapsedTimeAndBandwidthReadOuts) {
    MonitorRig rig;
    rig.start();
    rig.checkAt(1000, 0);
    // 28 frames without moving the clock; with the one before and the one after they make 30.
    for (int frame = 1; frame < 29; ++frame)
        rig.video(frame * 33, frame + 100);
    // The fraction shows that the displayed bandwidth is cut to 812, not rounded to 813.
    rig.writer.bitrateKbps = 812.9;
    rig.checkAt(2200, 1000); // the 30th frame, 1200 ms after the first
    // 30 frames in 1.2 s are 25 a second.
    EXPECT_DOUBLE_EQ(rig.monitor.outputFrameRate(), 25);
    ControlBarSetInfoCmd info = rig.root.postedOf<ControlBarSetInfoCmd>().back();
    EXPECT_EQ(info.frameRate, -1);
    EXPECT_EQ(info.bandwidth, 812);
    EXPECT_EQ(info.hours, 0);
    EXPECT_EQ(info.seconds, 1);

    // The elapsed time shown runs 555 ms ahead, so this reads as 3725 s, which is 3600 + 2 * 60 +
    // 5, or 1:02:05.
    rig.checkAt(1000 + 3725000 - 555, 2000);
    info = rig.root.postedOf<ControlBarSetInfoCmd>().back();
    EXPECT_EQ(info.hours, 1);
    EXPECT_EQ(info.minutes, 2);
    EXPECT_EQ(info.seconds, 5);

    GetAverageBandWidthCmd average;
    // Goes through the root with a pointer, because notice() would fill in a copy.
    rig.root.execCommand(&average);
    // The check at the start time, when the writer still answered 0, must not pull the mean down.
    EXPECT_NEAR(average.averageBandwidth, 0.8129, 1e-12) << "the mean answer, in Mbit/s";
}

TEST(RatesAndBitrate, TwoChecksInOneMillisecondLeaveTheRatesFinite) {
    MonitorRig rig;
    rig.start();
    rig.checkAt(1000, 0);
    rig.checkAt(2000, 1000);
    rig.checkAt(2000, 2000); // a burst of queued packets: same wall millisecond
    rig.checkAt(2000, 3000);
    // Regular seconds follow, because an infinity or NaN from the burst could live on in a value
    // carried from check to check.
    for (int second = 3; second < 12; ++second)
        rig.checkAt(second * 1000, second * 1000 + 1000);
    EXPECT_TRUE(std::isfinite(rig.monitor.outputFrameRate()));
    EXPECT_GT(rig.monitor.outputFrameRate(), 0);
}

TEST(ConnectionLoss, OneReconnectTenSecondsAfterTheLoss) {
    MonitorRig rig;
    rig.start();
    rig.checkAt(1000, 0);
    NotifyConnectionLostCmd lost;
    lost.level = 2;
    rig.notice(lost); // at 1000
    struct Case {
        double wall;
        int reconnects;
    };
    // The limit is exclusive: 11000 is exactly 10 s after the loss and posts nothing, 11001 does.
    // The counts are running totals, so the 1 at 30000 means that no second reconnect followed.
    const Case cases[] = {{5000, 0}, {11000, 0}, {11001, 1}, {12000, 1}, {30000, 1}};
    double media = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wall);
        // Media time moves only 40 ms per case while the wall clock jumps by seconds, so the wall
        // clock alone decides.
        rig.checkAt(c.wall, media += 40);
        EXPECT_EQ(rig.root.postedCount(ConnectionLostReconnectCmd::kTypeId), c.reconnects);
    }
    rig.checkAt(31000, 5000);
    EXPECT_EQ(rig.monitor.statusCode(), 3) << "status 3 lasts until the success notice";
    NotifyConnectionLostReconnectSuccessfullCmd back;
    back.level = 2;
    rig.notice(back);
    rig.checkAt(32000, 6000);
    // 15 s after the previous check and 16 s after the success notice.
    rig.checkAt(47000, 6000 + 15000);
    const BroadcastStatusMessageCmd last = rig.root.postedOf<BroadcastStatusMessageCmd>().back();
    EXPECT_EQ(last.status, 0) << "15 s without the loss clear the status";

    NotifyConnectionLostCmd outside;
    outside.level = 11;
    rig.notice(outside);
    outside.level = -1;
    rig.notice(outside);
    rig.checkAt(50000, 7000);
    EXPECT_EQ(rig.root.postedCount(ConnectionLostReconnectCmd::kTypeId), 1)
        << "levels outside 0 to 10 are ignored";
    // Three loss notices, two lines each; the ignored levels are logged as well.
    EXPECT_EQ(rig.root.logCount("execCommand(NotifyConnectionLostCmd)"), 6) << "logged on entry and exit";
}

// The count is the camera's running total, not the increase since the last notice.
NotifyCameraDropFramesCmd cameraNotice(int dropped, int device = 0) {
    NotifyCameraDropFramesCmd notice;
    notice.device_dropped = dropped;
    notice.deviceIndex = device;
    return notice;
}

TEST(CameraDrops, TheFactorAgainstTheThreshold) {
    struct Case {
        const char* name;
        int increase;
        bool error;
    };
    // Each drop a second adds 0.4 to the factor here: 5 give 2.0, above the limit of 1.00, and 2
    // give 0.8, below it.
    const Case cases[] = {{"up by 5 in a second: 2.0", 5, true}, {"up by 2 in a second: 0.8", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        rig.start();
        g_testNow = 5000;
        // The first total has nothing to be compared with, so these 10 drops do not count as a
        // rate.
        rig.notice(cameraNotice(10)); // the baseline
        g_testNow = 6000;
        rig.notice(cameraNotice(10 + c.increase));
        EXPECT_EQ(rig.root.postedErrorCodes(), c.error ? std::vector<int>{5} : std::vector<int>{});
        EXPECT_EQ(rig.root.logCount("MeasureCommander::Drop factor 2.00 > 1.00, *** Stop Broadcast ***"),
                  c.error ? 1 : 0);
    }
}

TEST(CameraDrops, SameMillisecondNoticesTwoCamerasAndRepeatsAreSafe) {
    MonitorRig rig;
    rig.start();
    g_testNow = 5000;
    // With a baseline shared between the cameras, the step from 3 to about 100 would look like a
    // burst of drops and post the error.
    rig.notice(cameraNotice(100, 0));
    rig.notice(cameraNotice(3, 1));   // another camera in the same millisecond: its own baseline
    rig.notice(cameraNotice(100, 0)); // same device, same millisecond: no rate
    g_testNow = 6000;
    rig.notice(cameraNotice(101, 0));
    rig.notice(cameraNotice(4, 1));
    EXPECT_TRUE(rig.root.postedErrorCodes().empty()) << "one drop a second on each camera stays below 1.0";

    // Nine more drops each second, well above the five that exceed the limit, in five notices
    // running; still a single error is expected.
    for (int second = 7; second < 12; ++second) {
        g_testNow = second * 1000.0;
        rig.notice(cameraNotice(101 + (second - 6) * 9, 0));
    }
    EXPECT_EQ(rig.root.postedErrorCodes(), std::vector<int>{5})
        << "one camera over the threshold: posted once";

    MonitorRig off;
    // Set before start(), like the other settings in these tests. The 1000 drops in one second
    // below would otherwise be far over the limit.
    off.root.setGlobal("device_drop_frame_treshold", "0");
    off.start();
    g_testNow = 5000;
    off.notice(cameraNotice(0));
    g_testNow = 6000;
    off.notice(cameraNotice(1000));
    EXPECT_TRUE(off.root.postedErrorCodes().empty()) << "a threshold of 0 switches the check off";
}

TEST(AutomaticRestart, AfterTheIntervalOnce) {
    struct Case {
        const char* name;
        const char* enabled;
        const char* hours;
        bool restarts;
    };
    // In 32 bits, 2147483647 hours times 3600 s would wrap to -3600, which any elapsed time
    // exceeds. Zero and negative intervals mean no restart, not an immediate one.
    const Case cases[] = {
        {"2 hours", "true", "2", true},
        {"0 hours", "true", "0", false},
        {"off", "false", "2", false},
        {"a huge interval never overflows", "true", "2147483647", false},
        {"a negative interval", "true", "-3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        rig.root.setGlobal("restart_stream", c.enabled);
        rig.root.setGlobal("restart_stream_interval", c.hours);
        rig.start();
        rig.checkAt(1000, 0);
        rig.checkAt(1000 + 7200000, 1000);
        EXPECT_TRUE(rig.root.postedErrorCodes().empty()) << "not more than 7200 s yet";
        // One second past the 7200 s of the first case posts the error; the check after it must
        // not post a second one.
        rig.checkAt(1000 + 7201000, 2000);
        rig.checkAt(1000 + 7202000, 3000);
        EXPECT_EQ(rig.root.postedErrorCodes(), c.restarts ? std::vector<int>{20} : std::vector<int>{});
    }
}

} // namespace
