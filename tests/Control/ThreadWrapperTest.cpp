/*
 * Runs a ThreadWrapperCommander between a producer and a recording stage and checks what leaves
 * it, what it reports to the root and what it logs. Most tests queue packets from the test thread
 * first and start the wrapper's thread afterwards, or not at all, so queue sizes and merge order
 * are fixed numbers instead of a race. Where the thread runs, a test waits on the stage before it
 * reads results. Reports triggered by an arrival are made inside SendPacket on the test's own
 * thread; those triggered by a take come from the wrapper's thread.
 */
#include "Control/ThreadWrapperCommander.h"
#include "RuntimeFixtures.h"
#include "ThreadWrapperTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// An upper limit only: the waits return as soon as their condition holds, so a passing test does
// not spend this time.
constexpr int kWrapperWaitMs = 10000;

using Notice = FakeRoot::QueueSizeNotice;

TEST(ThreadWrapperTest, MergesTwoInputsByTimeStampPinZeroFirstOnTies) {
    WrapperRig rig(ThreadWrapperCommander::MuxerWrapperId);
    // The same 10 comes back as the last figure of each muxer notice at the end of this test.
    EXPECT_EQ(rig.wrapper.profileId(), 10);
    // Queued before the thread runs, so the merge sees every packet at once.
    const std::vector<std::pair<int, double>> sent = {{0, 10}, {1, 20}, {0, 30}, {1, 30},
                                                      {0, 30}, {1, 40}, {0, 50}};
    // The cast gives both arms of the conditional a common type; VideoFrame* and AudioFrame* have
    // none of their own.
    for (const auto& [pin, time] : sent)
        rig.producer.SendPacket(pin == 0 ? static_cast<Packet*>(videoAt(time)) : audioAt(time), pin);
    rig.start();
    // Must come before the arrivals are read, because the wrapper's thread is still delivering
    // when start() returns.
    ASSERT_TRUE(rig.stage.waitForCount(int(sent.size()), kWrapperWaitMs));

    struct Expected {
        double time;
        int pin;
        int queueSize;
    };
    // queueSize is the length of the packet's own lane just before it is taken, itself included.
    // Pin 0 starts with 4 packets (10, 30, 30, 50) and pin 1 with 3 (20, 30, 40). At time 30 both
    // video packets go before the audio one, so pin 0 falls from 3 to 1 while pin 1 stays at 2.
    const Expected expected[] = {{10, 0, 4}, {20, 1, 3}, {30, 0, 3}, {30, 0, 2},
                                 {30, 1, 2}, {40, 1, 1}, {50, 0, 1}};
    const auto arrivals = rig.stage.arrivals();
    // Fatal on a mismatch, since the loop below uses the arrival index on the expected table too.
    ASSERT_EQ(arrivals.size(), std::size(expected));
    for (size_t i = 0; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrivals[i].time, expected[i].time);
        EXPECT_EQ(arrivals[i].pin, expected[i].pin) << "leaves on the pin it came in on";
        EXPECT_EQ(arrivals[i].kind, expected[i].pin == 0 ? Packet::VideoFrameKind : Packet::AudioFrameKind);
        EXPECT_EQ(arrivals[i].queueSize, expected[i].queueSize);
        EXPECT_EQ(arrivals[i].wrapperId, -1);
    }
    EXPECT_NE(rig.stage.threadOfLastArrival(), currentThreadNumber())
        << "the stage runs on the wrapper's thread";

    // Arrivals 0 and 5 report the sizes with the new packet; the first take the sizes before it.
    const std::vector<Notice> notices = {
        {NotifyAudioVideoMuxerQueueSizeCmd::kTypeId, 1, 0, 10},
        {NotifyAudioVideoMuxerQueueSizeCmd::kTypeId, 3, 3, 10},
        {NotifyAudioVideoMuxerQueueSizeCmd::kTypeId, 4, 3, 10},
    };
    // The figures are type, pin 0 size, pin 1 size and profile. Arrival 5 is the audio packet at
    // 40: by then pin 0 holds 10, 30, 30 and pin 1 holds 20, 30, 40, hence 3 and 3. The first take
    // sees all seven, 4 and 3.
    EXPECT_EQ(rig.root.queueSizes(), notices);
}

TEST(ThreadWrapperTest, OneInputSendsAudioOnOutputPinOne) {
    // With false the rig connects input pin 0 alone, so every packet comes in on one lane and the
    // output pin has to follow from the kind of packet, not from the input pin.
    WrapperRig rig(ThreadWrapperCommander::UnusedWrapperId, false);
    rig.producer.SendPacket(videoAt(1), 0);
    rig.producer.SendPacket(audioAt(2), 0);
    rig.producer.SendPacket(videoAt(3), 0);
    rig.start();
    ASSERT_TRUE(rig.stage.waitForCount(3, kWrapperWaitMs));
    const auto arrivals = rig.stage.arrivals();
    EXPECT_EQ(arrivals[0].pin, 0);
    EXPECT_EQ(arrivals[1].pin, 1);
    EXPECT_EQ(arrivals[2].pin, 0);
    // Three packets were queued and one has been taken, so two are left when the audio packet is
    // taken, itself included.
    EXPECT_EQ(arrivals[1].queueSize, 2);
}

TEST(ThreadWrapperTest, EachIdReportsItsOwnQueueSizeCommand) {
    struct Case {
        const char* name;
        int id;
        int command;    // 0: none
        int takeFigure; // at the first take: pin 0 alone, or both lanes for the audio encoder
    };
    // One video packet waits on pin 0 and one audio packet on pin 1. The audio encoder's figure at
    // the first take is therefore 1 + 1 = 2, while the video encoder and the processor count pin 0
    // alone and give 1.
    const Case cases[] = {
        {"unused", ThreadWrapperCommander::UnusedWrapperId, 0, 0},
        {"video encoder", ThreadWrapperCommander::VideoEncoderWrapperId,
         NotifyVideoEncoderQueueSizeCmd::kTypeId, 1},
        {"audio encoder", ThreadWrapperCommander::AudioEncoderWrapperId,
         NotifyAudioEncoderQueueSizeCmd::kTypeId, 2},
        {"processor", ThreadWrapperCommander::ProcessorWrapperId, NotifyProcessorQueueSizeCmd::kTypeId, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrapperRig rig(c.id);
        rig.producer.SendPacket(videoAt(1), 0);
        rig.producer.SendPacket(audioAt(2), 1);
        rig.start();
        ASSERT_TRUE(rig.stage.waitForCount(2, kWrapperWaitMs));
        // Ends the wrapper's thread before the notices are compared, so that the list is not read
        // while takes may still add to it.
        rig.wrapper.TerminateThread(false);
        if (c.command == 0) {
            // The unused id still passes both packets on, as the wait above has shown; it just
            // sends no report.
            EXPECT_TRUE(rig.root.queueSizes().empty());
            continue;
        }
        // The arrival on pin 0 (size with the packet), then the first take (the queues before it).
        EXPECT_EQ(rig.root.queueSizes(),
                  (std::vector<Notice>{{c.command, 1, 0, 0}, {c.command, c.takeFigure, 0, 0}}));
    }
}

// Counts the commands of one type that reach it.
class CountingCommander : public CommandTarget {
public:
    // Adds itself to the parent's targets, so constructing a counter is enough to place it in the
    // command tree.
    CountingCommander(CommandTarget* parent, const char* name, int type)
        : CommandTarget(parent, name), m_type(type) {
        if (parent)
            parent->addCommandTarget(this);
    }
    // Counts first and then forwards. Without the call to the base class, a counter below this one
    // would not be reached, and the test relies on that for the window under the gui.
    void execCommand(Command* command) override {
        if (command->type() == m_type)
            seen.fetch_add(1);
        CommandTarget::execCommand(command);
    }
    // Atomic because a report may be executed on the wrapper's thread while a test reads the count
    // on its own.
    std::atomic<int> seen{0};

private:
    int m_type;
};

// Builds root -> monitor, gui -> window, bystander, and sends one report through it in both modes.
// The bystander tells them apart: it counts 1 when the whole tree is addressed and 0 when only the
// monitor and the gui are named.
TEST(ThreadWrapperTest, QueueSizeReportsGoToTheListenersTheRootNames) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "listeners named" : "no listeners: the whole tree");
        WrapperRig rig(ThreadWrapperCommander::ProcessorWrapperId);
        const int type = NotifyProcessorQueueSizeCmd::kTypeId;
        CountingCommander monitor(&rig.root, "MeasureCommander", type);
        CountingCommander gui(&rig.root, "UICommander", type);
        CountingCommander window(&gui, "MainDialogCommander", type);
        CountingCommander bystander(&rig.root, "UpdateCommander", type);
        // Has to be set before the packet is sent, because the report goes out during that
        // SendPacket call.
        if (named)
            rig.root.listeners = {&monitor, &gui};
        CommandPacket start(CommandPacket::Start);
        rig.wrapper.StartBroadcast(&start);
        // The wrapper's thread is not started in this test, so the single report is the one for
        // arrival 0 and the counts can be read straight away.
        rig.producer.SendPacket(videoAt(1), 0);

        EXPECT_EQ(rig.root.queueSizes().size(), 1u) << "executed on the root itself";
        EXPECT_EQ(monitor.seen.load(), 1);
        EXPECT_EQ(gui.seen.load(), 1);
        EXPECT_EQ(window.seen.load(), 1) << "a listener passes the report down its own sub-tree";
        EXPECT_EQ(bystander.seen.load(), named ? 0 : 1);
    }
}

// Turns the debug display on, queues the packets (packet, pin), lets the thread drain them and
// answers what was displayed.
std::vector<FakeRoot::Displayed> displayedWhileDraining(WrapperRig& rig,
                                                        const std::vector<std::pair<Packet*, int>>& packets) {
    // The display is switched on before the first packet is queued, so the first take already
    // finds it on.
    DisplayDebugInfoCmd show;
    show.show = true;
    rig.wrapper.execCommand(&show);
    for (const auto& [packet, pin] : packets)
        rig.producer.SendPacket(packet, pin);
    rig.start();
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(rig.stage.waitForCount(int(packets.size()), kWrapperWaitMs));
    // The thread is ended before the texts are collected, so that the answer covers the whole run.
    rig.wrapper.TerminateThread(false);
    return rig.root.displayed();
}

TEST(ThreadWrapperTest, DebugDisplayShowsChangedSizesAtItsCadence) {
    {
        // The display counts both lanes. At the first sync packet pin 0 holds 3 and pin 1 holds 1,
        // which gives 4. The frame at 2 shows nothing. At the second sync packet one is left on
        // each pin, which gives 2.
        SCOPED_TRACE("video encoder: on sync packets only");
        WrapperRig rig(ThreadWrapperCommander::VideoEncoderWrapperId);
        std::vector<std::pair<Packet*, int>> packets;
        for (int i = 1; i <= 3; ++i) {
            Packet* packet = i == 2 ? videoAt(i) : Packet::createSyncPacket(i, nullptr);
            // The merge goes by time stamp, so the sync packets get theirs set here explicitly;
            // for the frame this repeats the value it already has.
            packet->time = i;
            packets.push_back({packet, 0});
        }
        // Time 10 is later than everything on pin 0, so this packet stays queued to the end and
        // adds 1 to both displayed sizes.
        packets.push_back({audioAt(10), 1});
        const auto displayed = displayedWhileDraining(rig, packets);
        ASSERT_EQ(displayed.size(), 2u);
        EXPECT_EQ(displayed[0].text, "H264 encoder queue: 4");
        EXPECT_EQ(displayed[1].text, "H264 encoder queue: 2");
        EXPECT_EQ(displayed[0].line, 2);
        EXPECT_EQ(displayed[0].colour, 4278190080u);
        EXPECT_EQ(displayed[0].background, -1);
    }
    {
        // With 11 packets and one lane, takes 0, 5 and 10 find 11, 6 and 1 packets. All three
        // sizes differ from the one before, so each is shown.
        SCOPED_TRACE("muxer: every fifth take, when the size changed");
        WrapperRig rig(ThreadWrapperCommander::MuxerWrapperId);
        std::vector<std::pair<Packet*, int>> packets;
        for (int i = 0; i < 11; ++i)
            packets.push_back({videoAt(i), 0});
        const auto displayed = displayedWhileDraining(rig, packets);
        ASSERT_EQ(displayed.size(), 3u);
        EXPECT_EQ(displayed[0].text, "Audio-Video muxer queue: 11");
        EXPECT_EQ(displayed[1].text, "Audio-Video muxer queue: 6");
        EXPECT_EQ(displayed[2].text, "Audio-Video muxer queue: 1");
        EXPECT_EQ(displayed[0].line, 5);
    }
}

// A command of type Base that counts how often it is executed. It replaces Base's execute without
// calling it, so nothing else happens when it runs.
template <typename Base> struct Counted : Base {
    void execute() override { ++runs; }
    int runs = 0;
};

TEST(ThreadWrapperTest, HandlesItsCommandsAndPassesNoneOn) {
    RuntimeLog log;
    WrapperRig rig(ThreadWrapperCommander::VideoEncoderWrapperId);
    // Stands below the wrapper in the tree. Had the wrapper forwarded the command, this target
    // would have raised the run count above 2.
    CommandTarget behind(&rig.wrapper, "behind");
    rig.wrapper.addCommandTarget(&behind);
    rig.producer.SendPacket(videoAt(1), 0); // arrival 0
    rig.producer.SendPacket(videoAt(2), 0); // arrival 1

    Counted<StartBroadcastCmd> start;
    // Sent to the root, so that it travels down through the owner to the wrapper as in a real
    // tree.
    rig.root.execCommand(&start);
    EXPECT_EQ(start.runs, 2) << "executed by the root and the owner, not by the wrapper or below it";
    EXPECT_EQ(log.count("ThreadWrapperCommander::onStartBroadcastCmd"), 1);
    EXPECT_EQ(
        log.count(
            "execCommand(StartBroadcastCmd) \"GlobalCommander[EncoderCommander]\" to \"wrapper\" enter"),
        1);
    EXPECT_EQ(
        log.count(
            "execCommand(StartBroadcastCmd) \"GlobalCommander[EncoderCommander]\" to \"wrapper\" leave"),
        1);

    // The arrival counter starts again from 0: the next arrival reports.
    rig.producer.SendPacket(videoAt(3), 0);
    // The thread is not running, so the queue keeps all packets and the second report reads 3.
    // Without the reset this packet would be arrival 2, which does not report.
    EXPECT_EQ(rig.root.queueSizes(),
              (std::vector<Notice>{{NotifyVideoEncoderQueueSizeCmd::kTypeId, 1, 0, 0},
                                   {NotifyVideoEncoderQueueSizeCmd::kTypeId, 3, 0, 0}}));

    StopBroadcastCmd stop;
    rig.wrapper.execCommand(&stop);
    EXPECT_EQ(log.count("ThreadWrapperCommander::onStopBroadcastCmd"), 1);
    // A command the wrapper has no handler for is neither executed nor logged.
    Counted<QuitCmd> other;
    rig.wrapper.execCommand(&other);
    EXPECT_EQ(other.runs, 0);
    EXPECT_EQ(log.count("QuitCmd"), 0);
}

TEST(ThreadWrapperTest, RefusesTicksAndDirectHandOvers) {
    RuntimeLog log;
    WrapperRig rig(ThreadWrapperCommander::ProcessorWrapperId);
    rig.start();
    // Sent ahead of the frame on the same pin: if the wrapper let the tick through, it would be
    // the first arrival and the kind checked below would differ.
    rig.producer.SendPacket(new CommandPacket(CommandPacket::FrameTick), 0);
    rig.producer.SendPacket(videoAt(1), 0);
    ASSERT_TRUE(rig.stage.waitForCount(1, kWrapperWaitMs));
    EXPECT_EQ(rig.stage.arrivals()[0].kind, Packet::VideoFrameKind);
    EXPECT_EQ(log.count("ThreadWrapperCommander:: Get Frame receive (IT is Impossible), FIX ME!!"), 1);
    EXPECT_EQ(log.count("ThreadWrapperCommander:: Bad Command =("), 1);

    // Zeroed first so that the count below covers only the frame handed over here. Back at 0 means
    // the wrapper deleted it: packets are to come through a connection's queue, and one given
    // directly is not kept.
    TrackedFrame::live.store(0);
    rig.wrapper.ReceivePacket(new TrackedFrame, 0);
    EXPECT_EQ(TrackedFrame::live.load(), 0);
    EXPECT_EQ(log.count("ThreadWrapperCommander(wrapper): packet handed over directly on pin 0, deleted"), 1);
}

TEST(ThreadWrapperTest, MemoryShortageThinsTheVideoQueueOncePerAlert) {
    struct Case {
        const char* name;
        int id;
        int removed;
    };
    const Case cases[] = {
        {"video encoder", ThreadWrapperCommander::VideoEncoderWrapperId, 15},
        {"processor", ThreadWrapperCommander::ProcessorWrapperId, 15},
        {"audio encoder", ThreadWrapperCommander::AudioEncoderWrapperId, 0},
        {"muxer", ThreadWrapperCommander::MuxerWrapperId, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the rig, so it is destroyed after it and still exists while the wrapper
        // is torn down.
        RuntimeLog log;
        WrapperRig rig(c.id);
        // The thread is not started, so only the thinning can make this queue shorter.
        for (int i = 0; i < 50; ++i)
            rig.producer.SendPacket(videoAt(i), 0);
        MemoryShortageAlertCmd alert;
        alert.m_level = 3;
        rig.wrapper.execCommand(&alert);

        rig.producer.SendPacket(videoAt(100), 0);
        // For the video encoder and the processor 50 + 1 - 15 = 36 packets remain; the next packet
        // makes it 37, not 22, because the alert has been used up. The audio encoder and the muxer
        // keep all 51 and then 52.
        EXPECT_EQ(rig.queueSize(0), 51 - c.removed);
        rig.producer.SendPacket(videoAt(101), 0);
        EXPECT_EQ(rig.queueSize(0), 52 - c.removed) << "one thinning per alert";
        EXPECT_EQ(log.count("ThreadWrapperCommander(wrapper): Drop 15 video 0 main frame"),
                  c.removed > 0 ? 1 : 0);
    }
}

TEST(ThreadWrapperTest, StuckStageReportsTheCodeOfWhatStandsBehind) {
    struct Case {
        const char* name;
        int id;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"video encoder", ThreadWrapperCommander::VideoEncoderWrapperId, {15}},
        {"audio encoder", ThreadWrapperCommander::AudioEncoderWrapperId, {16}},
        {"processor", ThreadWrapperCommander::ProcessorWrapperId, {14}},
        {"unused", ThreadWrapperCommander::UnusedWrapperId, {14}},
        {"muxer: reset only", ThreadWrapperCommander::MuxerWrapperId, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeLog log;
        WrapperRig rig(c.id);
        // Replaces the clock with one the test moves, so thirty or six seconds of standstill cost
        // no real time.
        rig.wrapper.setTimeSource(&testNow);
        rig.root.setSetting("tcp_time_out", 1000);
        // The timeout is 30000 until a Start packet has passed through SendPacket; with the
        // setting above it is 6000 from then on.
        EXPECT_EQ(rig.wrapper.stuckTimeoutMs(), 30000);
        rig.start();
        rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        EXPECT_EQ(rig.wrapper.stuckTimeoutMs(), 6000);

        // The Start packet may still be on its way to the stage. That does no harm, because only
        // ReceivePacket consumes this flag, not ReceiveCommandPacket.
        rig.stage.holdMedia = true;
        rig.producer.SendPacket(videoAt(1), 0);
        // From here on the wrapper's thread is blocked inside the stage, so the packets sent next
        // stay in the queue.
        ASSERT_TRUE(rig.stage.waitUntilHeld(kWrapperWaitMs));
        rig.producer.SendPacket(videoAt(2), 0); // the thread took one since: progress
        rig.producer.SendPacket(videoAt(3), 0); // no progress, but no time has passed
        EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 0);

        // Moved relative to the current value, since the clock is shared by all cases and is not
        // set back. One millisecond past the limit of 6000 is enough, and the log line repeats the
        // 6001.
        g_testNow.store(g_testNow.load() + 6001);
        rig.producer.SendPacket(videoAt(4), 0);
        EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 1);
        // The reset is executed for every id, but the muxer posts no error code with it.
        EXPECT_EQ(rig.root.postedErrorCodes(), c.codes);
        EXPECT_EQ(
            log.count(
                "ThreadWrapperCommander(wrapper): thread stuck 6001.000 ms timeout (Sending De freeze)"),
            1);

        // The next test starts from the time of the report.
        rig.producer.SendPacket(videoAt(5), 0);
        // The count stays at 1 although the stage is still blocked: the clock has not moved since
        // the report.
        EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 1);
        rig.stage.mediaGate.open();
    }
}

// Fills the muxer wrapper's video queue with 400 frames (key frames where asked), then the audio
// queue until the anti-lag fires at the arrival that finds 301 audio packets queued.
struct AntiLagRig {
    // The wrapper's thread is not started, so all packets stay queued and can be examined. Frame i
    // has time i x 40 and audio packet j time j x 20.
    explicit AntiLagRig(const std::vector<int>& keyFrames, VideoFrame::Format format = VideoFrame::H264VSOFTS,
                        bool antilag = true)
        : rig(ThreadWrapperCommander::MuxerWrapperId) {
        rig.root.setSetting("antilag_use", antilag);
        CommandPacket start(CommandPacket::Start);
        // This profile appears in the expected log line as "Level 3", the name FakeRoot gives it.
        start.profileId = 3;
        rig.wrapper.StartBroadcast(&start);
        for (int i = 0; i < 400; ++i) {
            VideoFrame* frame = videoAt(i * 40.0, i);
            frame->format = format;
            const bool key = std::find(keyFrames.begin(), keyFrames.end(), i) != keyFrames.end();
            // The mark of a key frame depends on the format: H264IPP carries it in ippWords, the
            // others in qtKeyFrame. For the YUV12 case qtKeyFrame is set as well, to show that the
            // flag alone does not count there.
            frame->qtKeyFrame = key && format != VideoFrame::H264IPP;
            if (key && format == VideoFrame::H264IPP)
                frame->ippWords[2] = 7;
            rig.producer.SendPacket(frame, 0);
        }
        // 302 packets are needed to reach the trigger: the last one, j = 301, is the first to find
        // 301 already queued.
        for (int j = 0; j < 302; ++j)
            rig.producer.SendPacket(audioAt(j * 20.0), 1);
    }
    // How many packets at the front of the queue are marked, and whether any further one is.
    std::pair<int, bool> marked(int pin) {
        // Marked packets stay in the queue, so they can be counted there. The lock is held over
        // the whole walk because GetPacketQueueUnsafe leaves locking to the caller. A queue marked
        // yes, yes, no, yes gives {2, true}.
        PacketQueue& queue = *rig.wrapper.findIncomingConnectionById(pin)->queue;
        queue.Lock();
        int front = 0;
        bool later = false;
        bool inFront = true;
        for (const Packet* packet : queue.GetPacketQueueUnsafe()) {
            if (inFront && packet->dropped)
                ++front;
            else if (packet->dropped)
                later = true;
            else
                inFront = false;
        }
        queue.Unlock();
        return {front, later};
    }
    WrapperRig rig;
};

TEST(ThreadWrapperTest, AntiLagMarksWholeGroupsOfPicturesWithTheirAudio) {
    struct Case {
        const char* name;
        std::vector<int> keyFrames;
        VideoFrame::Format format;
        bool antilag;
        int video; // frames marked; the audio of their time goes with them
    };
    // A cut ends just before a key frame, so what remains starts with a picture that can be
    // decoded by itself. With keys at 30 and 90, frames 0 to 89 go, which makes 90. A key at frame
    // 0 leaves nothing in front of it to drop.
    const Case cases[] = {
        {"key frames at 30 and 90: the first at the drop distance",
         {30, 90},
         VideoFrame::H264VSOFTS,
         true,
         90},
        {"key frames at 10 and 40: the last one before it", {10, 40}, VideoFrame::H264VSOFTS, true, 40},
        {"IPP key frame", {70}, VideoFrame::H264IPP, true, 70},
        {"the first frame does not count", {0}, VideoFrame::H264VSOFTS, true, 0},
        {"no key frame: left alone", {}, VideoFrame::H264VSOFTS, true, 0},
        {"format without key frames", {30, 90}, VideoFrame::YUV12, true, 0},
        {"anti-lag off", {30, 90}, VideoFrame::H264VSOFTS, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeLog log;
        AntiLagRig antiLag(c.keyFrames, c.format, c.antilag);
        EXPECT_EQ(antiLag.marked(0), std::make_pair(c.video, false));
        // For 90 frames the last dropped time is 89 x 40 = 3560, and audio from 0 to 3560 every 20
        // ms makes 179 packets.
        const int audio = c.video > 0 ? 2 * (c.video - 1) + 1 : 0; // times 0 to (video - 1) x 40, every 20 ms
        EXPECT_EQ(antiLag.marked(1), std::make_pair(audio, false));
        const auto drops = antiLag.rig.root.postedDrops();
        // Where nothing is marked, no notice may be posted either.
        if (c.video == 0) {
            EXPECT_TRUE(drops.empty());
            continue;
        }
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].droppedVideoFrames, c.video);
        EXPECT_EQ(drops[0].droppedAudioFrames, audio);
        EXPECT_EQ(drops[0].droppedMs, (c.video - 1) * 40.0);
        char line[160];
        // V400 and A301 are the queue lengths when the anti-lag fired, marked packets included.
        // The first case expects 90 video, 179 audio and TS(0.00 - 3560.00).
        std::snprintf(line, sizeof line,
                      "ThreadWrapperCommander: Muxer[Level 3] drop %d video and %d audio frames (V400 A301) "
                      "TS(0.00 - %.2f)",
                      c.video, audio, (c.video - 1) * 40.0);
        EXPECT_EQ(log.count(line), 1);
    }
}

TEST(ThreadWrapperTest, DropRateWindowSmoothsTheShareOfDroppedFrames) {
    AntiLagRig antiLag({30, 90});
    EXPECT_EQ(antiLag.rig.wrapper.smoothedDropPercent(), 0.0);
    // Windows closed at 5040, 10080 and 15120 without drops; the one open since 15120 saw frames
    // 379 to 399 and now 400, and the 90 drops.
    antiLag.rig.producer.SendPacket(videoAt(20200), 0);
    // 90 drops against 22 frames seen is about 409.09 percent; it exceeds 100 because the dropped
    // frames were counted in earlier windows. Starting from 0, the smoothed value takes 8 percent
    // of that, about 32.73.
    EXPECT_NEAR(antiLag.rig.wrapper.smoothedDropPercent(), 0.08 * 90 * 100.0 / 22, 1e-9);
}

} // namespace
