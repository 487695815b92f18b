#include "Control/LogCapture.h"
#include "FrameClockRig.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/SystemTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace {

int countKind(const std::vector<SentPacket>& sent, int32_t kind) {
    return int(std::count_if(sent.begin(), sent.end(), [&](const SentPacket& p) { return p.kind == kind; }));
}

FrameClockStart rates(double fps, double deviceFps) {
    FrameClockStart start;
    start.fps = fps;
    start.deviceFps = deviceFps;
    return start;
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

} // namespace

// Every run is framed by the start and stop copies, with tick and sync packets in pairs between
// them and the sync ids counted from 0.
TEST(FrameGrabberCommander, FrameLimitSendsExactlyThatManyPairsAndReportsOnce) {
    struct Case {
        int limit;
        int pairs;
        std::vector<int> errors;
    };
    for (const Case& c :
         {Case{5, 5, {ERROR_FRAME_LIMIT}}, Case{-1, 0, {ERROR_FRAME_LIMIT}}, Case{0, 30, {}}}) {
        SCOPED_TRACE(c.limit);
        ClockRig rig(rates(30, 30));
        rig.root.ints["encode_only_x_frames"] = c.limit;
        const std::vector<SentPacket> sent = rig.runUntil(1000 + 995);
        ASSERT_TRUE(rig.parked && rig.stopped);
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent.front().code, CommandPacket::Start);
        EXPECT_EQ(sent.back().code, CommandPacket::Stop);
        const std::vector<SentPacket> ticks = ticksOf(sent);
        // One more pair may leave while the stop is on its way, only in the unlimited case.
        if (c.limit != 0)
            EXPECT_EQ(int(ticks.size()), c.pairs);
        else
            EXPECT_NEAR(int(ticks.size()), c.pairs, 1);
        EXPECT_EQ(countKind(sent, Packet::SyncPacketKind), int(ticks.size()));
        for (size_t i = 1; i + 1 < sent.size(); i += 2) {
            EXPECT_EQ(sent[i].code, CommandPacket::FrameTick) << i;
            EXPECT_EQ(sent[i + 1].kind, Packet::SyncPacketKind) << i;
            EXPECT_EQ(sent[i + 1].id, int(i / 2)) << i;
        }
        EXPECT_EQ(rig.root.errorCodes(), c.errors);
        EXPECT_EQ(rig.root.executedCount(StopBroadcastBreakSourceCmd::kTypeId), 1);
        EXPECT_EQ(rig.root.postedCount(StopBroadcastFinishedCmd::kTypeId), 1);
    }
}

TEST(FrameGrabberCommander, PreviewTimeLimitAppliesOnlyToPreviewBroadcasts) {
    struct Case {
        bool previewOnly;
        int limitSeconds;
        std::vector<int> errors;
    };
    for (const Case& c :
         {Case{true, 2, {ERROR_PREVIEW_TIME_LIMIT}}, Case{false, 2, {}}, Case{true, -5, {}}}) {
        SCOPED_TRACE(testing::Message() << c.previewOnly << " " << c.limitSeconds);
        ClockRig rig(rates(30, 30));
        rig.root.bools["rtmp_preview_only"] = c.previewOnly;
        rig.root.ints["preview_only_time_limit"] = c.limitSeconds;
        const std::vector<SentPacket> ticks = ticksOf(rig.runUntil(1000 + 4000));
        ASSERT_TRUE(rig.parked && rig.stopped);
        EXPECT_EQ(rig.root.errorCodes(), c.errors);
        if (!c.errors.empty()) {
            EXPECT_GE(ticks.size(), 60u);
            EXPECT_LE(ticks.size(), 61u);
            EXPECT_LE(ticks.back().time, 1000 + 2000.0 + 1e-6);
        } else {
            EXPECT_GE(ticks.size(), 119u);
        }
    }
}

// Camera pacing, timer pacing and the drop factor the timer-paced ticks carry.
TEST(FrameGrabberCommander, PacingFollowsTheActiveSourcesAndTheDeviceRate) {
    struct Case {
        const char* name;
        double fps;
        double deviceFps;
        int sources;       // StartSourceCmd mask
        bool forceTimer;   // SetFrameGrabberSync
        double cameraMs;   // the camera's frame interval while a tick waits for it; 0: no camera
        bool waitForFrame; // every tick
        double spacingMs;  // between ticks
        std::vector<double> dropFactors;
    };
    const Case cases[] = {
        {"desktop only", 30, 60, 2, false, 0, false, 1000.0 / 30, {0, 0, 0, 0}},
        {"camera, device 30 at 29.97", 29.97, 30, 1, false, 1000.0 / 30, true, 1000.0 / 30, {0, 0, 0, 0}},
        {"camera, device 15 at 30", 30, 15, 1, false, 1000.0 / 15, true, 1000.0 / 15, {0, 0, 0, 0}},
        {"camera, device 60 at 30", 30, 60, 1, false, 0, false, 1000.0 / 30, {0.1, 0.18, 0.244, 0.2952}},
        {"camera and desktop", 30, 60, 3, false, 0, false, 1000.0 / 30, {0.1, 0.18, 0.244, 0.2952}},
        {"camera forced to the timer", 30, 30, 1, true, 0, true, 1000.0 / 30, {0, 0, 0, 0}},
        {"rate below 1", 0.5, 30, 2, false, 0, false, 1000.0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockRig rig(rates(c.fps, c.deviceFps));
        StartSourceCmd sources;
        sources.mask = c.sources;
        rig.clock->execCommand(&sources);
        SetFrameGrabberSync sync;
        sync.sync = c.forceTimer;
        rig.clock->execCommand(&sync);
        if (c.cameraMs > 0)
            rig.sink.onTick = [&rig, &c](const CommandPacket& tick) {
                rig.time->advanceTo(tick.time + c.cameraMs);
            };
        const std::vector<SentPacket> ticks = ticksOf(rig.runUntil(1000 + 5 * c.spacingMs - 1));
        ASSERT_TRUE(rig.parked && rig.stopped);
        ASSERT_GE(ticks.size(), c.dropFactors.size());
        for (size_t i = 0; i < c.dropFactors.size(); ++i) {
            EXPECT_EQ(ticks[i].waitForFrame, c.waitForFrame) << i;
            EXPECT_NEAR(ticks[i].dropFactor, c.dropFactors[i], 1e-9) << i;
            if (i > 0) {
                EXPECT_NEAR(ticks[i].time - ticks[i - 1].time, c.spacingMs, 1e-6) << i;
            }
        }
    }
}

TEST(FrameGrabberCommander, DropFactorIsLoggedEachTimeItMovedByMoreThanATenth) {
    LogCapture log;
    ClockRig rig(rates(30, 60));
    StartSourceCmd camera;
    camera.mask = 1;
    rig.clock->execCommand(&camera);
    rig.runUntil(1000 + 10 * 1000.0 / 30 - 1);
    ASSERT_TRUE(rig.parked && rig.stopped);
    const std::vector<std::string> lines = matching(log.messages(), "Dropping camera frame factor");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("factor 0.100"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("factor 0.244"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("factor 0.369"), std::string::npos) << lines[2];
}

// A late cycle shortens the next period by its lateness, bounded to half a period, so the ticks
// come back to the grid instead of drifting.
TEST(FrameGrabberCommander, LatenessShortensTheNextPeriodByAtMostHalf) {
    struct Case {
        double stallMs; // work on the second tick
        std::vector<double> offsets;
    };
    const double g = 1000.0 / 30;
    for (const Case& c : {Case{40, {0, g, g + 40, 3 * g, 4 * g}},
                          Case{100, {0, g, g + 100, g + 100 + g / 2, g + 100 + g / 2 + g}}}) {
        SCOPED_TRACE(c.stallMs);
        ClockRig rig(rates(30, 30));
        int seen = 0;
        rig.sink.onTick = [&](const CommandPacket& tick) {
            if (++seen == 2)
                rig.time->advanceTo(tick.time + c.stallMs);
        };
        const std::vector<SentPacket> ticks = ticksOf(rig.runUntil(1000 + c.offsets.back() + 1));
        ASSERT_TRUE(rig.parked && rig.stopped);
        ASSERT_GE(ticks.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_NEAR(ticks[i].time - ticks[0].time, c.offsets[i], 1e-6) << i;
    }
}

TEST(FrameGrabberCommander, UnansweredHandshakeIsReportedOnceAndTheTicksBeginAfterIt) {
    ClockRig rig(rates(30, 30));
    rig.root.answerHandshake = false;
    const std::vector<SentPacket> ticks =
        ticksOf(rig.runUntil(1000 + FrameGrabberCommander::kHandshakeTimeoutMs + 100));
    ASSERT_TRUE(rig.parked && rig.stopped);
    EXPECT_EQ(rig.root.errorCodes(), std::vector<int>{ERROR_THREAD_STUCK});
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().time, 1000 + FrameGrabberCommander::kHandshakeTimeoutMs);
}

TEST(FrameGrabberCommander, StopDuringTheHandshakeSendsNoTick) {
    ClockRig rig(rates(30, 30));
    rig.root.answerHandshake = false;
    rig.time->duringWait = [&rig] { rig.sendStop(); };
    rig.sendStart();
    ASSERT_TRUE(rig.root.waitPosted(StopBroadcastFinishedCmd::kTypeId, 1));
    const std::vector<SentPacket> sent = rig.sink.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, CommandPacket::Start);
    EXPECT_EQ(sent[1].code, CommandPacket::Stop);
    EXPECT_TRUE(rig.root.errorCodes().empty());
}

// The program quits while the clock waits for the GUI thread to confirm the start: the GUI thread
// runs no posted command any more, so the clock neither waits out the handshake nor reports it.
TEST(FrameGrabberCommander, AQuitEndsTheWaitForTheStartConfirmation) {
    ClockRig rig(rates(30, 30));
    rig.root.answerHandshake = false;
    QuitCmd quit;
    rig.time->duringWait = [&rig, &quit] { rig.clock->execCommand(&quit); };
    const std::vector<SentPacket> ticks = ticksOf(rig.runUntil(1100));
    ASSERT_TRUE(rig.parked && rig.stopped);
    EXPECT_TRUE(rig.root.errorCodes().empty());
    ASSERT_FALSE(ticks.empty()) << "the clock waited out the handshake";
    EXPECT_EQ(ticks.front().time, 1000);
}

// The clock's readings stamp the sync packets, which the source fan-out rebases together with the
// media time stamps: both must count program time, or a mixed layout stamped from the sync packets
// runs hours ahead of its sound.
TEST(FrameGrabberCommander, TheClockReadsTheClockOfTheMediaTimeStamps) {
    FrameClockTime clock;
    const double before = GetSystemTimeMillisec();
    const double reading = clock.now();
    const double after = GetSystemTimeMillisec();
    EXPECT_GE(reading, before);
    EXPECT_LT(reading, after + 1);
}

TEST(FrameGrabberCommander, SyncIdsRestartWithEveryBroadcast) {
    ClockRig rig(rates(30, 30));
    rig.root.ints["encode_only_x_frames"] = 3;
    rig.runUntil(2000);
    ASSERT_TRUE(rig.parked && rig.stopped);
    const size_t firstRun = rig.sink.sent().size();
    rig.sendStart();
    ASSERT_TRUE(rig.sink.waitFor(Packet::SyncPacketKind, 0, 6));
    rig.sendStop();
    ASSERT_TRUE(rig.root.waitPosted(StopBroadcastFinishedCmd::kTypeId, 2));
    std::vector<int> ids;
    const std::vector<SentPacket> sent = rig.sink.sent();
    for (size_t i = firstRun; i < sent.size(); ++i)
        if (sent[i].kind == Packet::SyncPacketKind)
            ids.push_back(sent[i].id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
}

// A start and a stop that both arrive before a cycle passed the start on reach nobody behind the
// clock: a stop alone would leave the stages' start counts below zero.
TEST(FrameGrabberCommander, StartAndStopBeforeTheFirstCycleAreBothWithheld) {
    ClockRig rig(rates(30, 30));
    bool again = true;
    rig.sink.onStop = [&] {
        if (!std::exchange(again, false)) {
            return;
        }
        rig.sendStart();
        rig.sendStop();
    };
    rig.runUntil(1100);
    ASSERT_TRUE(rig.parked && rig.stopped);
    ASSERT_TRUE(rig.root.waitPosted(StopBroadcastFinishedCmd::kTypeId, 2));
    const std::vector<SentPacket> sent = rig.sink.sent();
    const auto copies = [&](int32_t code) {
        return std::count_if(sent.begin(), sent.end(), [&](const SentPacket& p) {
            return p.kind == Packet::CommandPacketKind && p.code == code;
        });
    };
    EXPECT_EQ(copies(CommandPacket::Start), 1);
    EXPECT_EQ(copies(CommandPacket::Stop), 1);
}

// The rate and the source flags change from other threads while the clock ticks.
TEST(FrameGrabberCommander, RatesAndFlagsChangeWhileTheClockTicks) {
    ClockRig rig(rates(30, 60));
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; !done.load(); ++i) {
            ChangeSourceFpsCmd fps;
            fps.newFps = 10 + i % 50;
            rig.clock->execCommand(&fps);
            StartSourceCmd start;
            start.mask = 1 + i % 3;
            rig.clock->execCommand(&start);
            StopSourceCmd stop;
            stop.mask = i % 3;
            rig.clock->execCommand(&stop);
            SetFrameGrabberSync sync;
            sync.sync = i % 2 == 0;
            rig.clock->execCommand(&sync);
        }
    });
    const std::vector<SentPacket> ticks = ticksOf(rig.runUntil(1000 + 20000));
    done.store(true);
    changer.join();
    ASSERT_TRUE(rig.parked && rig.stopped);
    EXPECT_GT(ticks.size(), 100u);
}
