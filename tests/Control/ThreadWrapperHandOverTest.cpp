#include "Control/ThreadWrapperCommander.h"
#include "RuntimeFixtures.h"
#include "ThreadWrapperTestRig.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>

namespace {

constexpr int kWaitMs = 10000;

// Sends a start packet from a thread of its own and notes when the send returned.
class StartSender {
public:
    StartSender(CommandTarget& producer, int pin) {
        m_thread = std::thread([this, &producer, pin] {
            producer.SendPacket(new CommandPacket(CommandPacket::Start), pin);
            m_returned.store(true);
        });
    }
    ~StartSender() { join(); }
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
    StartSender sender(rig.producer, 0);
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
