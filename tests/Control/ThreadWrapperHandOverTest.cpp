#include "Control/ThreadWrapperCommander.h"
#include "RuntimeFixtures.h"
#include "ThreadWrapperTestRig.h"
#include "support/Becomes.h"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;

// Sends a start (or stop) packet from a thread of its own and notes when the send returned.
class CommandSender {
public:
    CommandSender(CommandTarget& producer, int pin, int32_t code = CommandPacket::Start) {
        m_thread = std::thread([this, &producer, pin, code] {
            producer.SendPacket(new CommandPacket(code), pin);
            m_returned.store(true);
        });
    }
    ~CommandSender() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool returned() const { return m_returned.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_returned{false};
};

TEST(ThreadWrapperHandOverTest, StartSenderReturnsOnceTheThreadPassedItsPacketOn) {
    WrapperRig rig(ThreadWrapperCommander::VideoEncoderWrapperId);
    rig.root.setSetting("start_stop_time_out", 45000);
    EXPECT_EQ(rig.wrapper.waitLimitMs(), 60000);
    rig.start();
    rig.stage.holdCommands = true;
    CommandSender sender(rig.producer, 0);
    ASSERT_TRUE(rig.stage.waitUntilHeld(kWaitMs));
    EXPECT_FALSE(sender.returned()) << "the stage still holds the start packet";
    EXPECT_EQ(rig.wrapper.waitLimitMs(), 45000) << "the start loaded the settings";
    EXPECT_EQ(rig.wrapper.startCounter(), 1);
    rig.stage.commandGate.open();
    sender.join();
    EXPECT_TRUE(rig.stage.sawCommand(0));
    EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 0);
}

TEST(ThreadWrapperHandOverTest, SlowHandOverResetsTheTreeOnceAndWaitsOn) {
    RuntimeLog log;
    WrapperRig rig(ThreadWrapperCommander::VideoEncoderWrapperId);
    rig.root.setSetting("start_stop_time_out", 300);
    // The reset is what frees the stage, as a stuck stage would recover.
    rig.root.onForceReset = [&rig] { rig.stage.commandGate.open(); };
    rig.start();
    rig.stage.holdCommands = true;
    rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);

    EXPECT_TRUE(rig.stage.sawCommand(0));
    EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 1);
    EXPECT_EQ(log.count("ThreadWrapperCommander(wrapper)("), 1);
    EXPECT_EQ(log.count(":: *******Waiting thread time out (300ms). Force Reset Call"), 1);
    EXPECT_TRUE(rig.root.postedErrorCodes().empty());
}

TEST(ThreadWrapperHandOverTest, HandOverThatNeverCompletesGivesUpWithError14) {
    RuntimeLog log;
    WrapperRig rig(ThreadWrapperCommander::AudioEncoderWrapperId);
    rig.root.setSetting("start_stop_time_out", 100);
    rig.start();
    rig.stage.holdCommands = true;
    rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);

    EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 1);
    EXPECT_EQ(rig.root.postedErrorCodes(), std::vector<int>{14});
    EXPECT_EQ(log.count("start or stop packet still not passed on after 100ms more, giving up (error 14)"),
              1);

    // Media are held only while a start or stop is awaited; the abandoned one holds nobody.
    rig.producer.SendPacket(videoAt(1), 1);
    rig.stage.commandGate.open();
    ASSERT_TRUE(rig.stage.waitForCount(2, kWaitMs));
}

// The pipeline is torn down while a stop waits in the queue behind frames: the wrapper's thread
// ends without passing it on, and neither its sender (the frame clock) nor a later one may wait on
// for a packet that nobody will pass on any more.
TEST(ThreadWrapperHandOverTest, SendersGoOnOnceTheThreadHasEnded) {
    RuntimeLog log;
    WrapperRig rig(ThreadWrapperCommander::ProcessorWrapperId);
    // Far beyond the bound of every wait here: a sender that waits it out shows in the reset.
    rig.root.setSetting("start_stop_time_out", 20000);
    rig.start();
    rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    rig.stage.holdMedia = true;
    rig.producer.SendPacket(videoAt(1), 0);
    ASSERT_TRUE(rig.stage.waitUntilHeld(kWaitMs));
    rig.producer.SendPacket(videoAt(2), 0);
    CommandSender queued(rig.producer, 0, CommandPacket::Stop);
    ASSERT_TRUE(becomes([&] { return rig.queueSize(0) == 2; }, kWaitMs))
        << "the stop is queued behind a frame";

    std::thread terminator([&] { rig.wrapper.TerminateThread(false); });
    ASSERT_TRUE(becomes([&] { return !rig.wrapper.isRunning(); }, kWaitMs));
    rig.stage.mediaGate.open();
    terminator.join();
    queued.join();
    CommandSender late(rig.producer, 0, CommandPacket::Stop);
    late.join();

    EXPECT_FALSE(rig.wrapper.isWorkerRunning());
    EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 0)
        << "a sender waited out its time-out for a thread that had ended";
    EXPECT_TRUE(rig.root.postedErrorCodes().empty());
    EXPECT_EQ(rig.stage.count(), 2) << "the start and the held frame, nothing after the end";
    EXPECT_EQ(log.count("ThreadWrapperCommander(wrapper): the thread ended with 1 start or stop packets not "
                        "passed on, their senders go on"),
              1);
}

// The stage is busy with a frame while more media and then a stop queue up: the stop is the next
// packet the stage gets, and the last stop deletes the media it overtook, with one input as with
// two. In front of a muxer the media are encoded already: they all pass before the stop.
TEST(ThreadWrapperHandOverTest, StopQueuedBehindMediaReachesTheStageAtOnce) {
    struct Case {
        const char* name;
        int wrapperId;
        bool twoInputs;
        int mediaBeforeStop; // after the held frame
    };
    const Case cases[] = {
        {"processing chain, two inputs", ThreadWrapperCommander::ProcessorWrapperId, true, 0},
        {"video encoder, one input", ThreadWrapperCommander::VideoEncoderWrapperId, false, 0},
        {"muxer", ThreadWrapperCommander::MuxerWrapperId, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrapperRig rig(c.wrapperId, c.twoInputs);
        rig.start();
        rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        rig.stage.holdMedia = true;
        rig.producer.SendPacket(videoAt(1), 0);
        ASSERT_TRUE(rig.stage.waitUntilHeld(kWaitMs));
        for (int frame = 2; frame < 12; ++frame)
            rig.producer.SendPacket(videoAt(frame), 0);
        if (c.twoInputs)
            rig.producer.SendPacket(audioAt(3), 1);
        CommandSender stop(rig.producer, 0, CommandPacket::Stop);
        ASSERT_TRUE(becomes([&] { return rig.queueSize(0) == 11; }, kWaitMs)) << "the stop is queued";
        rig.stage.mediaGate.open();
        stop.join();

        std::vector<int32_t> codes;
        for (const auto& arrival : rig.stage.arrivals())
            codes.push_back(arrival.kind == Packet::CommandPacketKind ? arrival.code : -1);
        std::vector<int32_t> expected = {CommandPacket::Start, -1};
        expected.insert(expected.end(), size_t(c.mediaBeforeStop), -1);
        expected.push_back(CommandPacket::Stop);
        EXPECT_EQ(codes, expected);
        EXPECT_EQ(rig.queueSize(0), 0);
        if (c.twoInputs) {
            EXPECT_EQ(rig.queueSize(1), 0);
        }
    }
}

// Behind a busy stage, a stop queued on pin 1 and then a start on pin 0: both leave before the
// media, in the order they were sent, and a stop that is not the last spares the media it
// overtook, which follow in time order.
TEST(ThreadWrapperHandOverTest, StartsAndStopsOvertakeMediaInTheirOwnOrder) {
    WrapperRig rig(ThreadWrapperCommander::AudioEncoderWrapperId);
    rig.start();
    rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 1);
    rig.stage.holdMedia = true;
    rig.producer.SendPacket(videoAt(1), 0);
    ASSERT_TRUE(rig.stage.waitUntilHeld(kWaitMs));
    rig.producer.SendPacket(videoAt(4), 0);
    rig.producer.SendPacket(audioAt(3), 1);
    CommandSender stop(rig.producer, 1, CommandPacket::Stop);
    ASSERT_TRUE(becomes([&] { return rig.queueSize(1) == 2; }, kWaitMs));
    CommandSender start(rig.producer, 0, CommandPacket::Start);
    ASSERT_TRUE(becomes([&] { return rig.queueSize(0) == 2; }, kWaitMs));
    rig.stage.mediaGate.open();
    stop.join();
    start.join();
    ASSERT_TRUE(rig.stage.waitForCount(7, kWaitMs));

    std::vector<std::pair<int32_t, int>> seen; // code (-1: media) and pin, after the two starts
    for (const auto& arrival : rig.stage.arrivals())
        seen.push_back({arrival.kind == Packet::CommandPacketKind ? arrival.code : -1, arrival.pin});
    seen.erase(seen.begin(), seen.begin() + 2);
    const std::vector<std::pair<int32_t, int>> expected = {
        {-1, 0}, {CommandPacket::Stop, 1}, {CommandPacket::Start, 0}, {-1, 1}, {-1, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rig.wrapper.startCounter(), 2);
}

// Two producers, as the video and the audio path feed one output chain, each sending start,
// a few frames and stop a thousand times into its own pin at the same time.
TEST(ThreadWrapperHandOverTest, TwoProducersStartingAndStoppingNeverHang) {
    constexpr int kRounds = 1000;
    WrapperRig rig(ThreadWrapperCommander::MuxerWrapperId);
    CommandTarget second(nullptr, "second producer");
    second.ConnectTo(rig.wrapper, 0, 1);
    rig.root.setSetting("start_stop_time_out", 20000);
    rig.start();

    std::atomic<int> lateHandOvers{0};
    const auto produce = [&](CommandTarget& producer, int pin, int32_t firstId) {
        for (int round = 0; round < kRounds; ++round) {
            for (const int32_t code : {CommandPacket::Start, CommandPacket::Stop}) {
                auto* packet = new CommandPacket(code);
                const int32_t id = firstId + round * 2 + (code == CommandPacket::Stop ? 1 : 0);
                packet->id = id;
                producer.SendPacket(packet, 0);
                if (!rig.stage.sawCommand(id))
                    lateHandOvers.fetch_add(1);
                producer.SendPacket(pin == 0 ? static_cast<Packet*>(videoAt(round)) : audioAt(round), 0);
            }
        }
    };
    std::thread video([&] { produce(rig.producer, 0, 0); });
    std::thread audio([&] { produce(second, 1, 1000000); });
    video.join();
    audio.join();

    EXPECT_EQ(lateHandOvers.load(), 0) << "a sender returned before its own packet was passed on";
    int starts = 0;
    int stops = 0;
    for (const auto& arrival : rig.stage.arrivals()) {
        starts += arrival.code == CommandPacket::Start ? 1 : 0;
        stops += arrival.code == CommandPacket::Stop ? 1 : 0;
    }
    EXPECT_EQ(starts, 2 * kRounds);
    EXPECT_EQ(stops, 2 * kRounds);
    EXPECT_EQ(rig.wrapper.startCounter(), 0);
    EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 0);
    EXPECT_TRUE(rig.root.postedErrorCodes().empty());
}

// A start arriving on one input while a stop passes from the other: the wrapper's start and stop
// steps run in the order their packets were counted, so after every round the steps seen alternate
// and the last is a start, as the count of one says.
TEST(ThreadWrapperHandOverTest, StartAndStopStepsFollowTheCountWhenTheyRace) {
    constexpr int kRounds = 300;
    RuntimeLog log;
    WrapperRig rig(ThreadWrapperCommander::MuxerWrapperId);
    CommandTarget second(nullptr, "second producer");
    second.ConnectTo(rig.wrapper, 0, 1);
    rig.root.setSetting("start_stop_time_out", 20000);
    rig.start();
    rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);

    std::barrier sync(2);
    const auto feed = [&sync](CommandTarget& source, int32_t code) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            source.SendPacket(new CommandPacket(code), 0);
            sync.arrive_and_wait();
        }
    };
    std::thread starter(feed, std::ref(rig.producer), CommandPacket::Start);
    std::thread stopper(feed, std::ref(second), CommandPacket::Stop);
    starter.join();
    stopper.join();

    EXPECT_EQ(rig.wrapper.startCounter(), 1);
    std::string steps;
    for (const std::string& line : log.matching("Broadcast")) {
        if (line.find(")StartBroadcast Level(") != std::string::npos)
            steps += 'S';
        else if (line.find("ThreadWrapperCommander::StopBroadcast") != std::string::npos)
            steps += 's';
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), 'S');
    EXPECT_EQ(steps.find("SS"), std::string::npos) << steps;
    EXPECT_EQ(steps.find("ss"), std::string::npos) << steps;
}

} // namespace
