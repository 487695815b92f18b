/*
 * Checks that the sink is the end of the line for both packets and commands. A source feeds it on
 * two pins and a relay is wired behind it, so a packet that leaked through would show in the
 * relay's counters, while TrackedFrame's live count shows that frames were deleted. A second test
 * does the same for commands with a small target tree.
 */
#include "Control/SinkCommander.h"
#include "RuntimeFixtures.h"

#include <gtest/gtest.h>

namespace {

class CountingCmd : public Command {
public:
    void execute() override { ++runs; }
    int type() const override { return 1001; }
    int runs = 0;
};

TEST(SinkCommanderTest, DeletesEverythingAndPassesNothingOn) {
    // The count is static and outlives a test, so it is zeroed before this one relies on it.
    TrackedFrame::live.store(0);
    RuntimeLog log;
    CommandTarget source(nullptr, "source");
    SinkCommander sink(nullptr);
    RelayCommander beyond("beyond", false);
    EXPECT_EQ(sink.m_commander_id, 20);
    EXPECT_EQ(sink.name(), "SinkCommander");
    source.ConnectTo(sink, 0, 0);
    source.ConnectTo(sink, 1, 1);
    sink.ConnectTo(beyond, 0, 0);
    sink.ConnectTo(beyond, 1, 1);

    // Before any start: refused and deleted.
    source.SendPacket(new TrackedFrame, 0);
    EXPECT_EQ(TrackedFrame::live.load(), 0);
    EXPECT_EQ(log.matching("INVALID call"),
              std::vector<std::string>{
                  "SinkCommander::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)"});

    source.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    source.SendPacket(new CommandPacket(CommandPacket::Start), 1);
    EXPECT_TRUE(sink.isStarted());
    // Both starts are counted, one per pin, so it takes both stops below to end the started state.
    EXPECT_EQ(sink.startCounter(), 2);
    EXPECT_EQ(log.count("SinkCommander:: Start Packet"), 2);
    EXPECT_EQ(log.count("Error"), 0) << "the start hook ran once";

    // Started: deleted without a word.
    source.SendPacket(new TrackedFrame, 1);
    EXPECT_EQ(TrackedFrame::live.load(), 0);
    EXPECT_EQ(log.count("INVALID call"), 1);

    source.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    source.SendPacket(new CommandPacket(CommandPacket::Stop), 1);
    EXPECT_FALSE(sink.isStarted());
    EXPECT_EQ(log.count("SinkCommander:: Stop Packet"), 2);
    EXPECT_EQ(beyond.startCounter(), 0);
    EXPECT_EQ(beyond.startHooks.load() + beyond.stopHooks.load(), 0) << "nothing leaves the sink";
}

TEST(SinkCommanderTest, CommandsStopAtTheSink) {
    CommandTarget parent(nullptr, "parent");
    SinkCommander sink(&parent);
    CommandTarget below(&sink, "below");
    sink.addCommandTarget(&below);
    parent.addCommandTarget(&sink);
    // One command object goes through both calls, so its runs add up: 0 after the sink, then 1
    // from the parent; a run by the sink or its child would raise the count.
    CountingCmd command;
    sink.execCommand(&command);
    EXPECT_EQ(command.runs, 0);
    parent.execCommand(&command);
    EXPECT_EQ(command.runs, 1) << "only the parent executed it";
}

} // namespace
