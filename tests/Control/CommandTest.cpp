/*
 * Pins down how a Command records its route and how a tree of CommandTargets forwards it. The
 * recording targets append their name, the recorded route and the remaining depth to a journal
 * shared by the tree before the base class forwards the command, so one comparison checks order,
 * stamping and depth together. Targets join their parent on construction, so a parent must be
 * built before its children and the journal before them all.
 */
#include "LogCapture.h"

#include "Control/Command.h"
#include "Control/CommandTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ExecutionCountingCmd : public Command {
public:
    void execute() override { ++executions; }
    int type() const override { return 9999; }
    const char* typeStr() const override { return "CountingCmd"; }
    int executions = 0;
};

// Leaves typeStr() to the base class, so that its default can be checked.
class PlainCmd : public Command {
public:
    void execute() override {}
    int type() const override { return 9998; }
};

// Remembers, per hop, which commander saw the command and what it read.
class RecordingTarget : public CommandTarget {
public:
    RecordingTarget(CommandTarget* parent, const char* name, std::vector<std::string>& journal)
        : CommandTarget(parent, name), m_journal(journal) {
        // A null parent makes a root. Since registration happens here, construction order is also
        // forwarding order.
        if (parent)
            parent->addCommandTarget(this);
    }
    void execCommand(Command* command) override {
        m_journal.push_back(name() + ":" + command->getParentName() + ":" +
                            std::to_string(command->remainingDepth()));
        CommandTarget::execCommand(command);
    }

private:
    std::vector<std::string>& m_journal;
};

} // namespace

TEST(Command, StartsUnstamped) {
    PlainCmd command;
    EXPECT_STREQ(command.getParentName(), "");
    EXPECT_EQ(command.routeMarker(), Command::ForwardedByCommander);
    // The largest 32-bit int, so an untouched command has no practical depth limit.
    EXPECT_EQ(command.remainingDepth(), 2147483647);
    EXPECT_FALSE(command.isExecuted());
    EXPECT_FALSE(command.targetsReached());
    EXPECT_FALSE(command.isGui());
    EXPECT_STREQ(command.typeStr(), "Event");

    struct Gui : GuiCommand {
        void execute() override {}
        int type() const override { return 1; }
    } gui;
    EXPECT_TRUE(gui.isGui());
}

TEST(Command, StampsFirstAndLastForwarder) {
    PlainCmd command;
    command.stamp("GlobalCommander", Command::PostedToGuiThread);
    EXPECT_STREQ(command.getParentName(), "GlobalCommander");
    EXPECT_EQ(command.routeMarker(), Command::PostedToGuiThread);
    command.stamp("ProcessorCommander");
    command.stamp("SourceCommander");
    // The first forwarder stays and the last one goes into the brackets; the one in between is
    // overwritten.
    EXPECT_STREQ(command.getParentName(), "GlobalCommander[SourceCommander]");
    EXPECT_EQ(command.routeMarker(), Command::PostedToGuiThread);
}

TEST(Command, ForwardingWalksTheTreeInRegistrationOrder) {
    std::vector<std::string> journal;
    RecordingTarget root(nullptr, "Root", journal);
    RecordingTarget a(&root, "A", journal);
    RecordingTarget b(&root, "B", journal);
    RecordingTarget a1(&a, "A1", journal);
    RecordingTarget a1x(&a1, "A1x", journal);

    ExecutionCountingCmd command;
    root.execCommand(&command);
    EXPECT_EQ(command.executions, 5); // once per hop
    // A1x sits three hops down: Root forwarded first, A1 last, and 2147483647 - 3 gives
    // 2147483644. B is one hop down, so it reads 2147483646 again after the deeper walk through A.
    const std::vector<std::string> expected = {
        "Root::2147483647",        "A:Root:2147483646", "A1:Root[A]:2147483645", "A1x:Root[A1]:2147483644",
        "B:Root[Root]:2147483646", // every hop restamps the sub-name
    };
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(command.remainingDepth(), 2147483647);
}

TEST(Command, DepthLimitsTheWalk) {
    std::vector<std::string> journal;
    RecordingTarget root(nullptr, "Root", journal);
    RecordingTarget child(&root, "Child", journal);
    RecordingTarget grandchild(&child, "Grandchild", journal);

    ExecutionCountingCmd shallow;
    // Zero still allows one hop: the child runs with -1 left, and that stops it from forwarding.
    shallow.setRemainingDepth(0);
    root.execCommand(&shallow);
    EXPECT_EQ(shallow.executions, 2); // root and its child, never the grandchild
    EXPECT_EQ(shallow.remainingDepth(), 0);

    ExecutionCountingCmd stopped;
    // A negative depth stops the forwarding, not the execution at the target that receives the
    // command.
    stopped.setRemainingDepth(-1);
    root.execCommand(&stopped);
    EXPECT_EQ(stopped.executions, 1);
}

TEST(Command, ExplicitTargetsRunOnceAndForwardBelowThemselves) {
    std::vector<std::string> journal;
    RecordingTarget root(nullptr, "Root", journal);
    RecordingTarget a(&root, "A", journal);
    RecordingTarget b(&root, "B", journal);
    RecordingTarget b1(&b, "B1", journal);

    ExecutionCountingCmd command;
    command.AddCommandTarget(b);
    root.execCommand(&command);
    EXPECT_TRUE(command.targetsReached());
    // A is skipped: the command goes to B only, then below B.
    EXPECT_EQ(journal, (std::vector<std::string>{"Root::2147483647", "B::2147483646", "B1:B:2147483645"}));

    ExecutionCountingCmd alone;
    // Without explicit targets the first call executes the command itself, and the second finds
    // that already done.
    alone.execTargets();
    alone.execTargets();
    EXPECT_EQ(alone.executions, 1);
    EXPECT_FALSE(alone.targetsReached());
}

TEST(Command, RemovingAChildThatIsNotThereChangesNothing) {
    std::vector<std::string> journal;
    RecordingTarget root(nullptr, "Root", journal);
    RecordingTarget child(&root, "Child", journal);
    RecordingTarget stranger(nullptr, "Stranger", journal);
    root.removeCommandTarget(&stranger);
    EXPECT_EQ(root.childCount(), 1);
    root.removeCommandTarget(&child);
    EXPECT_EQ(root.childCount(), 0);
}
