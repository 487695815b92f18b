/*
 * Feeds notices straight into a BroadcastStatistics object and checks the counters, texts and log
 * lines that come out. The rig supplies a clock that moves only when a test adds to now, and a
 * recording root whose log is read in portions. A stored figure can be read from its counter or
 * text straight away, as the size and reset tests do. The total queue size follows only after a
 * refresh() that returned true, so tests that refresh again first move the clock on by 50.
 */
#include "gui/main/BroadcastStatistics.h"

#include "Control/CommandCatalogue.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using S = BroadcastStatistics;

// The statistics on a clock the test moves; the recording root holds the program log.
struct StatisticsRig {
    // The clock captures this and reads now at each call, so the rig must stay where it was built.
    // Members are built in the order declared: now already holds 1000 when statistics receives the
    // clock.
    StatisticsRig() : statistics([this] { return now; }) {}

    // The log lines written since the last call.
    std::vector<std::string> newLines() {
        const std::string text = root.logText();
        std::vector<std::string> lines;
        // Only text closed by a newline becomes a line; an unfinished tail waits for the next
        // call. With "a\nb" in the log and read at 0, the loop yields "a" and read moves to 2, in
        // front of "b".
        for (size_t begin = read, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
            lines.push_back(text.substr(begin, end - begin));
        // With no new newline the last one found sits just before read, so the sum gives read
        // again. The npos branch covers a log without any newline.
        read = text.rfind('\n') == std::string::npos ? read : text.rfind('\n') + 1;
        return lines;
    }

    RecordingRoot root;
    double now = 1000;
    S statistics;
    size_t read = 0;
};

NotifyAudioVideoMuxerQueueSizeCmd muxerQueue(int video, int audio, int profile) {
    NotifyAudioVideoMuxerQueueSizeCmd notice;
    notice.videoQueueSize = video;
    notice.audioQueueSize = audio;
    notice.profileIndex = profile;
    return notice;
}

// Three fields come out in other tests: first is the frame rate times 1000 and reads "29.9700",
// second is the frame number, third the time.
void output(S& statistics, int64_t bytes) {
    OutPutInfoCmd info;
    info.first = 29970;
    info.second = 700;
    info.bytes = bytes;
    info.third = 23000;
    statistics.store(info);
}

TEST(BroadcastStatistics, DataSizeIsScaledToBytesKilobytesOrMegabytes) {
    struct Case {
        int64_t bytes;
        const char* shown;
        const char* logged; // the end of the log's sixth line
    };
    // The unit changes only above each limit: 20480 is still bytes, and 20481 / 1024 gives 20KB.
    // Likewise 20971520 is still 20480KB, and one byte more gives 20MB. The shown text leaves out
    // the B that the log adds to plain bytes.
    const Case cases[] = {
        {20480, "20480", "DataSize: 20480B"},
        {20481, "20KB", "DataSize: 20KB"},
        {20971520, "20480KB", "DataSize: 20480KB"},
        {20971521, "20MB", "DataSize: 20MB"},
        {0, "0", "DataSize: 0B"},
        // A negative size keeps its low 32 bits; the largest size stays within an int.
        {-5, "-5", "DataSize: -5B"},
        {-(int64_t(1) << 32) - 7, "-7", "DataSize: -7B"},
        {std::numeric_limits<int64_t>::max(), "2147483647MB", "DataSize: 2147483647MB"},
    };
    StatisticsRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        output(rig.statistics, c.bytes);
        EXPECT_EQ(rig.statistics.text(S::OutputSizeText).toStdString(), c.shown);
        // Drops whatever was logged before, so that the count of seven covers writeToLog() alone.
        rig.newLines();
        rig.statistics.writeToLog();
        const std::vector<std::string> lines = rig.newLines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_TRUE(lines[5].ends_with(c.logged)) << lines[5];
    }
}

// The seven lines of a broadcast with every figure set, against their expected text.
TEST(BroadcastStatistics, TheLogHasSevenLinesOfFixedForm) {
    StatisticsRig rig;
    S& s = rig.statistics;
    ControlBarSetInfoCmd bar;
    // Fractions are cut, not rounded: 29.97 is logged as 29, and the 1234.9 ms further down as
    // 1234.
    bar.frameRate = 29.97;
    bar.bandwidth = 1800;
    s.store(bar);
    NotifyCameraDropFramesCmd camera;
    camera.missing_frames = 3;
    camera.dropped_frames = 30;
    camera.queue_size = 2;
    camera.device_dropped = 1;
    s.store(camera);
    NotifyEffectFrameDropCmd effectDrops;
    effectDrops.droppedFrames = 4;
    effectDrops.reserved = 5;
    s.store(effectDrops);
    NotifyEffectQueueSizeCmd effectQueue;
    effectQueue.queuedFrames = 6;
    effectQueue.reserved = 7;
    s.store(effectQueue);
    NotifyVideoEncoderQueueSizeCmd venc;
    venc.queueSize = 8;
    s.store(venc);
    NotifyAudioEncoderQueueSizeCmd aenc;
    aenc.queueSize = 9;
    s.store(aenc);
    NotifyProcessorQueueSizeCmd proc;
    proc.queueSize = 10;
    s.store(proc);
    NotifyAudioVideoMuxerQueueSizeCmd muxer = muxerQueue(11, 12, 0);
    s.store(muxer);
    // The same sizes go to a second profile, and the log shows sums over the profiles: 11 + 11 =
    // 22 for video and 12 + 12 = 24 for audio.
    muxer.profileIndex = 2;
    s.store(muxer);
    NotifyAudioVideoMuxerInternalQueueSizeCmd internal;
    internal.firstQueueSize = 13;
    internal.secondQueueSize = 14;
    internal.profileId = 1;
    s.store(internal);
    NotifyAudioGrabberQueueSizeCmd grabber;
    grabber.queueSize = 15;
    s.store(grabber);
    // 3145728 bytes lie above the byte limit and below the megabyte limit, hence 3072KB rather
    // than 3MB.
    output(s, 3 * 1048576);
    NotifyMuxerInternetDropCmd network;
    network.droppedVideoFrames = 16;
    network.droppedAudioFrames = 17;
    network.droppedMs = 1234.9;
    s.store(network);
    ASSERT_TRUE(s.refresh());
    rig.newLines();
    s.writeToLog();
    const std::vector<std::string> expected = {
        "  Fps: 29; Bdw: 1800",
        "  CamDrop: 3; CamDropLimit: 30; CamQsize: 2; SourceDrop: 1 ",
        "  3dAsync: 0.00; 3dDropCam: 4; 3dDropDesk: 5; 3dCamQsize: 6; 3dDeskQsize: 7",
        "  VEncoderQsize: 8; AEncoderQsize: 9; ProcessorQsize: 10",
        "  VsyncQsize: 22; AsyncQsize: 24; VsyncIntQsize: 13; AsyncIntQsize: 14; AudioQsize: 15",
        "  Time:  23000; FpsB:  29.9700; Frame: 700; DataSize: 3072KB",
        "  NetworkDrop: video 16; audio 17; time 1234 ms",
    };
    const std::vector<std::string> lines = rig.newLines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(expected[i])) << lines[i];
    // The total is 100. The camera, effect and audio grabber queues, here 2, 6, 7 and 15, are not
    // part of it.
    EXPECT_EQ(s.totalQueueSize(), 8 + 9 + 10 + 22 + 24 + 13 + 14);
}

TEST(BroadcastStatistics, RefreshesAtMostEveryFiftyMilliseconds) {
    StatisticsRig rig;
    NotifyVideoEncoderQueueSizeCmd venc;
    venc.queueSize = 4;
    rig.statistics.store(venc);
    EXPECT_TRUE(rig.statistics.refresh());
    EXPECT_EQ(rig.statistics.totalQueueSize(), 4);
    venc.queueSize = 9;
    rig.statistics.store(venc);
    rig.now += 20;
    EXPECT_FALSE(rig.statistics.refresh());
    EXPECT_EQ(rig.statistics.totalQueueSize(), 4);
    // The interval runs from the last refresh that took place, at 1000; a refused call does not
    // restart it. 1020 and 1049.5 are too early, and 1050 is exactly enough.
    rig.now += 29.5;
    EXPECT_FALSE(rig.statistics.refresh());
    rig.now += 0.5;
    EXPECT_TRUE(rig.statistics.refresh());
    EXPECT_EQ(rig.statistics.totalQueueSize(), 9);
}

// What a notice may carry that is not a figure: the counter keeps its value, or the value is
// held within range.
TEST(BroadcastStatistics, FiguresThatAreNoNumbersChangeNothing) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    StatisticsRig rig;
    S& s = rig.statistics;
    ControlBarSetInfoCmd bar;
    bar.frameRate = 25;
    bar.bandwidth = 700;
    s.store(bar);
    // Each of these rates, zero included, leaves the 25 in place, while the bandwidth of the same
    // notice is still taken.
    for (const double rate : {-1.0, kNaN, kInf, 0.0}) {
        bar.frameRate = rate;
        bar.bandwidth = 500;
        s.store(bar);
    }
    EXPECT_EQ(s.text(S::FpsText), "25");
    EXPECT_EQ(s.text(S::BandwidthText), "500");
    // A finite rate too large for an int is held at the largest int instead of being ignored.
    bar.frameRate = 1e12;
    s.store(bar);
    EXPECT_EQ(s.counter(S::StatsFps), std::numeric_limits<int>::max());

    NotifyMuxerInternetDropCmd network;
    network.droppedMs = 40.7;
    s.store(network);
    network.droppedMs = kInf;
    s.store(network);
    network.droppedMs = kNaN;
    s.store(network);
    EXPECT_EQ(s.counter(S::NetworkDropTime), 40);

    NotifyMemoryInfoCmd memory;
    memory.packetMemoryKb = 2048;
    memory.usedKb = 1536;
    memory.totalKb = 4096;
    s.store(memory);
    // Used and total memory are judged apart from the rest of the notice, and both keep their
    // earlier values: 1536 / 1024 reads 1.5M and 4096 / 1024 reads 4.0M.
    memory.usedKb = kNaN;
    memory.totalKb = -kInf;
    s.store(memory);
    EXPECT_EQ(s.text(S::PacketMemoryCaption), "Mem-alloc: 2.0M");
    EXPECT_EQ(s.text(S::MemoryUsageCaption), "Mem-usage: 1.5M/4.0M");
}

TEST(BroadcastStatistics, ProfilesOutsideTheSlotsLandInTheEndSlots) {
    StatisticsRig rig;
    for (const auto& [profile, slot] :
         {std::pair{40, 31}, {-3, 0}, {31, 31}, {std::numeric_limits<int>::max(), 31}}) {
        SCOPED_TRACE(profile);
        // Three of the cases end in slot 31, so without the reset a figure left by an earlier case
        // could pass for the new one.
        rig.statistics.reset();
        rig.statistics.store(muxerQueue(5, 6, profile));
        EXPECT_EQ(rig.statistics.muxerVideoQueue(slot), 5);
        EXPECT_EQ(rig.statistics.muxerAudioQueue(slot), 6);
    }
}

TEST(BroadcastStatistics, NegativeQueuesCountAsNothingAndHugeOnesStayInRange) {
    StatisticsRig rig;
    S& s = rig.statistics;
    NotifyVideoEncoderQueueSizeCmd venc;
    venc.queueSize = -50;
    s.store(venc);
    // The -50 and the -7 each add nothing, which leaves the 20 of the audio queue. Against a base
    // of 40 half is drained, hence 50 percent.
    s.store(muxerQueue(-7, 20, 0));
    ASSERT_TRUE(s.refresh());
    EXPECT_EQ(s.totalQueueSize(), 20);
    double percent = -1;
    ASSERT_TRUE(s.drainPercent(40, percent));
    EXPECT_DOUBLE_EQ(percent, 50);

    // Every slot gets the largest int, so a plain int sum would overflow at the second slot; the
    // total and the queue text must stop at the limit.
    for (int profile = 0; profile < S::kProfileSlots; ++profile)
        s.store(muxerQueue(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), profile));
    rig.now += 50;
    ASSERT_TRUE(s.refresh());
    EXPECT_EQ(s.totalQueueSize(), std::numeric_limits<int>::max());
    EXPECT_EQ(s.text(S::SyncVideoQueueText), QString::number(std::numeric_limits<int>::max()));
}

TEST(BroadcastStatistics, DrainPercentFollowsTheTotalAgainstItsBase) {
    struct Case {
        double base;
        int total;
        bool shown;
        double percent;
    };
    // The percentage is the share of the base already gone: 50 left of 200 gives 75. A total above
    // the base, 400 against 200, gives 0 instead of -100. A base that is zero, negative, infinite
    // or not a number gives no percentage at all.
    const Case cases[] = {
        {200, 50, true, 75},
        {200, 200, true, 0},
        {200, 0, true, 100},
        {200, 400, true, 0},
        {0, 50, false, 0},
        {-1, 50, false, 0},
        {std::numeric_limits<double>::infinity(), 50, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), 50, false, 0},
    };
    StatisticsRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        NotifyProcessorQueueSizeCmd proc;
        proc.queueSize = c.total;
        rig.statistics.store(proc);
        // Without this step the second case would be refused its refresh and still see the total
        // of the first.
        rig.now += 50;
        ASSERT_TRUE(rig.statistics.refresh());
        double percent = -1;
        EXPECT_EQ(rig.statistics.drainPercent(c.base, percent), c.shown);
        if (c.shown) {
            EXPECT_DOUBLE_EQ(percent, c.percent);
        }
    }
}

TEST(BroadcastStatistics, ResetKeepsTheOutputAndMemoryFigures) {
    StatisticsRig rig;
    S& s = rig.statistics;
    output(s, 30000);
    NotifyMemoryInfoCmd memory;
    memory.packetMemoryKb = 100;
    memory.usedKb = 200;
    memory.totalKb = 300;
    s.store(memory);
    NotifyVideoBitrateCmd bitrate;
    bitrate.kbps = 900;
    s.store(bitrate);
    s.store(muxerQueue(3, 4, 5));
    s.reset();
    EXPECT_EQ(s.text(S::OutputFpsText), "29.9700");
    EXPECT_EQ(s.text(S::OutputFramesText), "700");
    EXPECT_EQ(s.text(S::OutputTimeText), "23000");
    EXPECT_EQ(s.counter(S::PacketMemory), 100);
    EXPECT_EQ(s.counter(S::MemoryTotal), 300);
    // The size is the one output figure that goes back to zero; the 30000 bytes stored above would
    // read 29KB.
    EXPECT_EQ(s.text(S::OutputSizeText), "0");
    EXPECT_EQ(s.counter(S::VideoBitrate), 0);
    EXPECT_EQ(s.muxerVideoQueue(5), 0);
}

} // namespace
