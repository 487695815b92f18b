/*
 * Follows packets through the monitor to the sink behind it and checks what the monitor reports on
 * the way: broadcast status, frame totals and debug lines. Video packets carry the media time that
 * makes a check due, and notices sent between them change what the next check finds. The wall
 * clock is set separately and governs how often a standing problem is repeated, so most cases
 * advance both together.
 */
#include "MonitorRig.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Status = std::pair<int, int>;

std::vector<Status> statuses(const RecordingRoot& root) {
    std::vector<Status> result;
    for (const BroadcastStatusMessageCmd& status : root.postedOf<BroadcastStatusMessageCmd>())
        result.emplace_back(status.status, status.textIndex);
    return result;
}

// Each check executes this command once, so its count stands for the number of checks.
int checks(const RecordingRoot& root) {
    return root.executedCount(RequestRtmpBitrateCmd::kTypeId);
}

TEST(HealthMonitor, EveryPacketPassesThroughAndVideoPacesTheChecks) {
    MonitorRig rig;
    rig.start();
    rig.audio(0);
    rig.audio(5000);
    EXPECT_EQ(checks(rig.root), 0) << "audio alone never runs a check";

    rig.checkAt(2000, 1000); // the first audio packet set the packet time of the last check to 0
    EXPECT_EQ(checks(rig.root), 1);

    struct Case {
        double media;
        int checksAfter;
    };
    // The check at 1000 left the packet time at 1000; then 5000 leaves it at 5000.
    const Case cases[] = {{1999, 1}, {5000, 2}, {5999, 2}, {6000, 3}, {6430, 3}, {6999, 3}, {7000, 4}};
    double wall = 3000;
    // A check is due 1000 ms after the held packet time. 1999 is 999 past 1000 and waits; 5000
    // runs one and leaves 5000; 6000 runs the next, so 6430 and 6999 wait until 7000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        rig.checkAt(wall += 1000, c.media);
        EXPECT_EQ(checks(rig.root), c.checksAfter);
    }
    EXPECT_EQ(rig.sink.video.load(), 1 + int(std::size(cases)));
    EXPECT_EQ(rig.sink.audio.load(), 2);
}

TEST(HealthMonitor, ACheckAt6430LeavesThePacketTimeAtWholeSeconds) {
    MonitorRig rig;
    rig.start();
    rig.checkAt(1000, 5000);
    rig.checkAt(2000, 6430); // check; packet time now 6000
    const int before = checks(rig.root);
    rig.checkAt(3000, 6999);
    EXPECT_EQ(checks(rig.root), before);
    // Only 570 ms after the last check, yet due, because the held time was cut to 6000. Holding
    // 6430 would delay the checks a little more each time.
    rig.checkAt(4000, 7000);
    EXPECT_EQ(checks(rig.root), before + 1);
}

TEST(HealthMonitor, ANetworkDropRepeatsAboutEveryThreeSecondsThenClears) {
    MonitorRig rig;
    rig.start();
    rig.checkAt(1000, 0);
    NotifyMuxerInternetDropCmd drop;
    drop.droppedMs = 400.7;
    rig.notice(drop);
    // One check a second, wall and media together, from 2 s on.
    std::vector<std::pair<double, Status>> seen;
    for (int second = 1; second <= 20; ++second) {
        // The count taken before the packet separates the statuses this check posted from the
        // earlier ones.
        const size_t before = statuses(rig.root).size();
        rig.checkAt(1000 + second * 1000, second * 1000);
        const std::vector<Status> now = statuses(rig.root);
        for (size_t i = before; i < now.size(); ++i)
            seen.push_back({second * 1000.0, now[i]});
    }
    const std::vector<std::pair<double, Status>> expected = {
        {1000, {1, 0}},  {4000, {1, 0}},  {7000, {1, 1}},  {10000, {1, 2}},
        {13000, {1, 3}}, {16000, {1, 4}}, {17000, {0, 0}},
    };
    // Checks come once a second, so a pause of more than 2.8 s means every third one. The text
    // index is still 0 at the first repeat and then rises by one. Seconds 18 to 20 add nothing:
    // the cleared status isn't repeated.
    EXPECT_EQ(seen, expected) << "the change itself (1,0), repeats after more than 2.8 s, 0 once 15 s passed";
}

TEST(HealthMonitor, StatusCodesRankLossOverDropsOverProcessorLoad) {
    struct Case {
        const char* name;
        bool antilag;
        int outputQueue;
        int expected;
    };
    const Case cases[] = {
        {"antilag on: a long output queue alone is no problem", true, 301, 0},
        {"antilag off: a queue at the limit is no problem", false, 300, 0},
        {"antilag off: one more is", false, 301, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        rig.root.setGlobal("antilag_use", c.antilag ? "true" : "false");
        rig.start();
        rig.checkAt(1000, 0);
        NotifyAudioVideoMuxerQueueSizeCmd queue;
        queue.videoQueueSize = c.outputQueue;
        rig.notice(queue);
        // The notice alone isn't judged; the status code is read after the next check has run.
        rig.checkAt(2000, 1000);
        EXPECT_EQ(rig.monitor.statusCode(), c.expected);
    }

    MonitorRig rig;
    rig.start();
    // Both counters start at zero, so the later 900 busy and 100 idle ticks are the whole
    // difference: 90 %.
    rig.figures.setTicks(0, 0);
    rig.checkAt(1000, 0);
    rig.checkAt(2000, 1000); // the processor baseline
    rig.figures.setTicks(900, 100);
    rig.checkAt(3000, 2000);
    EXPECT_EQ(statuses(rig.root).back(), Status(2, 0)) << "processor load 90 %";
    NotifyConnectionLostCmd lost;
    lost.level = 3;
    rig.notice(lost);
    // The tick counters haven't moved, so the processor load still stands at 90 % and the loss has
    // to outrank it.
    rig.checkAt(4000, 3000);
    EXPECT_EQ(statuses(rig.root).back(), Status(3, 0)) << "a loss wins, the counter starts again";
}

TEST(HealthMonitor, MultiQualityCountsPerProfile) {
    MonitorRig rig;
    rig.root.settings().SetCurrentSettingsLevel(5);
    const std::vector<settings::SettingsLevelType> profiles = rig.root.settings().GetMultiQualityProfiles(5);
    // The lines below index both profiles, so a different count must end the test here.
    ASSERT_EQ(profiles.size(), 2u);
    rig.start();
    int id = 1;
    for (int i = 0; i < 5; ++i)
        rig.video(i * 40, id++, profiles[0]);
    // Media times start again at 0 for the second profile, while the packet ids run on.
    for (int i = 0; i < 3; ++i)
        rig.video(i * 40, id++, profiles[1]);
    rig.video(200, 7, 9); // no such profile: passed on, counted nowhere

    GetTotalFramesCmd total;
    // The answer is written into the command object itself.
    rig.root.execCommand(&total);
    EXPECT_EQ(total.totalFrames, 3) << "the smallest total over the profiles";
    EXPECT_EQ(rig.monitor.profile(0)->totalFrames.load(), 5);
    // 5 + 3 frames and the one without a profile all reach the sink.
    EXPECT_EQ(rig.sink.video.load(), 9);
    const std::vector<OutPutInfoCmd> infos = rig.root.postedOf<OutPutInfoCmd>();
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back().first, 0) << "no single output rate in multi-quality mode";
    EXPECT_EQ(infos.back().second, 0);
}

TEST(HealthMonitor, DebugLinesShowTheOutputRateWhenItChanges) {
    MonitorRig rig;
    rig.root.keepExecuted<DisplayTextCmd>();
    rig.start();
    DisplayDebugInfoCmd show;
    show.show = true;
    rig.notice(show);
    rig.checkAt(1000, 0);
    // The last of these is at 25 * 39 = 975 ms, short of the next check, so they are all counted
    // in one interval.
    for (int frame = 1; frame <= 25; ++frame)
        rig.video(frame * 39, frame);
    rig.checkAt(2000, 1000);
    // Two more frames within the same second: they must not bring another line.
    rig.video(1040, 7);
    rig.video(1080, 14);
    const std::vector<DisplayTextCmd> lines = rig.root.executed<DisplayTextCmd>();
    // 27 frames in the first second: the one at 0 ms, 25 more and the one that ran the check.
    ASSERT_EQ(lines.size(), 2u) << "one line at 0 fps, one at the new rate; an unchanged rate shows nothing: "
                                << lines.front().text.toStdString();
    EXPECT_EQ(lines.back().text, QStringLiteral("OutPut fps: 27.00"));
    EXPECT_EQ(lines.back().line, 6);
    EXPECT_EQ(lines.back().textColour, 0xFF000000u);
    EXPECT_EQ(lines.back().backgroundColour, -1);
}

} // namespace
