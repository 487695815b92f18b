/*
 * Exercises CommandTarget in its two roles: as a scheduler that runs posted commands from Tick()
 * and as a tree that hands a command from parent to children. The scheduler tests put the shared
 * clock into debug mode, so time moves by reads and not by waiting, and exact run times can be
 * expected. The tree tests use commanders that note each visit, which shows the order of the walk,
 * the names stamped on the command and the effect of changing the children during a walk, from a
 * handler or from another thread.
 */
#include "Control/CommandTarget.h"
#include "Control/Clock.h"
#include "Control/Command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts its runs and notes the scheduler time of each; counts its own destruction.
class CountingCmd : public Command {
public:
    // Neither pointer is owned, and both must outlive the command, which may be deleted as late as
    // the destruction of the target it was posted to. Without a counter the destruction goes
    // unrecorded.
    explicit CountingCmd(std::vector<double>* runs, int* destroyed = nullptr)
        : m_runs(runs), m_destroyed(destroyed) {}
    ~CountingCmd() override {
        if (m_destroyed)
            ++*m_destroyed;
    }
    // The scheduler tests compare the recorded times; the tree tests that look at runs use only
    // the number of entries.
    void execute() override { m_runs->push_back(CommandTarget::m_pClock->current_time()); }
    // Lies above the ids in the command catalogue's table, the highest of which is 198.
    int type() const override { return 1000; }

private:
    std::vector<double>* m_runs;
    int* m_destroyed;
};

// Notes every command that reaches it, with the names stamped so far.
class RecordingCommander : public CommandTarget {
public:
    RecordingCommander(const char* name, std::vector<std::string>* visits)
        : CommandTarget(nullptr, name), m_visits(visits) {}
    // The note is taken before the base class is called, because that call executes the command,
    // stamps new names on it and passes it to the children. Visits are therefore listed parent
    // first, each with the names as they stood on arrival.
    void execCommand(Command* command) override {
        m_visits->push_back(name() + " <- " + command->getParentName());
        CommandTarget::execCommand(command);
    }

private:
    std::vector<std::string>* m_visits;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every read of the scheduler time advances the clock by exactly 100 ms.
        CommandTarget::m_pClock->setDebug(true, 100);
    }
    // The clock is shared by all command targets, so debug mode left on would carry over into the
    // tests that follow.
    void TearDown() override { CommandTarget::m_pClock->setDebug(false, 0); }

    // What the commands write into is declared before the root: the root deletes the commands
    // still scheduled after the test body, and they count themselves then.
    std::vector<double> runs;
    int destroyed = 0;
    CommandTarget root{nullptr, "root"};
};

TEST_F(SchedulerTest, OneShotRunsOnTheNextTickAndIsDeleted) {
    // Ids count up from 1 in a fresh target. The second command, delayed by 10000 ms, is still
    // waiting at the end and is deleted with root.
    const int id = root.postCommand(new CountingCmd(&runs, &destroyed), 0, 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(root.postCommand(new CountingCmd(&runs, &destroyed), 10000, 0), 2);
    EXPECT_EQ(root.scheduledCount(), 2);
    root.Tick();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(root.scheduledCount(), 1);
    root.Tick();
    EXPECT_EQ(runs.size(), 1u) << "the delayed command is not due yet";
}

TEST_F(SchedulerTest, PeriodicRunsEveryPeriodAfterItsDueTime) {
    root.postCommand(new CountingCmd(&runs), 0, 500); // due at 100 (the time read while posting)
    for (int tick = 0; tick < 20; ++tick)
        root.Tick();
    // Due times advance from the previous due time and not from the actual run: 100, 600, 1100,
    // 1600, 2100. The first run comes late, at 200, yet the second is at 600 and not at 700. The
    // times fit one 100 ms step per tick, with tick 1 at 200 and tick 20 at 2100.
    EXPECT_EQ(runs, (std::vector<double>{200, 600, 1100, 1600, 2100}));
    EXPECT_EQ(root.scheduledCount(), 1);
}

TEST_F(SchedulerTest, CommandsDueTogetherRunInPostingOrder) {
    std::vector<double> first, second;
    root.postCommand(new CountingCmd(&first), 0, 0);
    root.postCommand(new CountingCmd(&second), 0, 0);
    root.doCommands();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // The times differ although both run in one call, because the clock moves on between the two
    // commands.
    EXPECT_LT(first[0], second[0]);
}

TEST_F(SchedulerTest, RemovingNodes) {
    // Hides the fixture's counter and is gone before root is destroyed, so no command pointing to
    // it may still be scheduled when the test ends.
    int destroyed = 0;
    const int periodic = root.postCommand(new CountingCmd(&runs, &destroyed), 0, 500);
    root.Tick();
    ASSERT_EQ(runs.size(), 1u);
    // Not now: it runs once more when due, then goes.
    EXPECT_TRUE(root.removeCommandNode(unsigned(periodic), false));
    for (int tick = 0; tick < 20; ++tick)
        root.Tick();
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(root.scheduledCount(), 0);

    const int other = root.postCommand(new CountingCmd(&runs, &destroyed), 0, 500);
    // With true the command is deleted inside the call, before any tick, so destroyed is already 2
    // on the next line. A second removal of the same id finds nothing and returns false.
    EXPECT_TRUE(root.removeCommandNode(unsigned(other), true));
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(root.removeCommandNode(unsigned(other), true));
    EXPECT_FALSE(root.removeCommandNode(12345, false));
    root.Tick();
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(SchedulerTest, TickWalksTheChildren) {
    CommandTarget child(&root, "child");
    root.addCommandTarget(&child);
    // The command waits in the child's own queue; only root is ticked, so it runs because Tick()
    // goes down the tree.
    child.postCommand(new CountingCmd(&runs), 0, 0);
    root.Tick();
    EXPECT_EQ(runs.size(), 1u);
}

TEST(CommandTreeTest, ForwardingDepth) {
    std::vector<std::string> visits;
    RecordingCommander root("root", &visits), child1("child1", &visits), child2("child2", &visits),
        grandchild("grandchild", &visits);
    root.addCommandTarget(&child1);
    root.addCommandTarget(&child2);
    child1.addCommandTarget(&grandchild);

    std::vector<double> runs;
    CountingCmd limited(&runs);
    // The depth counts the levels below the children: 0 still reaches root's children but not
    // theirs, -1 stops at root itself, and the unlimited default reaches all four commanders. The
    // value is put back after the walk, so a command can be sent again.
    limited.setRemainingDepth(0);
    root.execCommand(&limited);
    EXPECT_EQ(runs.size(), 3u) << "root and both children execute; the grandchild is not reached";
    EXPECT_EQ(visits, (std::vector<std::string>{"root <- ", "child1 <- root", "child2 <- root[root]"}));
    EXPECT_EQ(limited.remainingDepth(), 0);

    runs.clear();
    CountingCmd negative(&runs);
    negative.setRemainingDepth(-1);
    root.execCommand(&negative);
    EXPECT_EQ(runs.size(), 1u);

    runs.clear();
    CountingCmd unlimited(&runs);
    root.execCommand(&unlimited);
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(unlimited.remainingDepth(), Command::kUnlimitedDepth);
}

TEST(CommandTreeTest, StampingThroughThreeLevels) {
    std::vector<std::string> visits;
    RecordingCommander top("GlobalCommander", &visits), middle("SourceCommander", &visits),
        lower("CameraCommander", &visits), leaf("leaf", &visits);
    top.addCommandTarget(&middle);
    middle.addCommandTarget(&lower);
    lower.addCommandTarget(&leaf);
    std::vector<double> runs;
    CountingCmd command(&runs);
    top.execCommand(&command);
    // The first forwarder becomes the sender and stays so; each later one overwrites the name in
    // brackets. By the time the leaf is reached, SourceCommander has been replaced by
    // CameraCommander. The leaf has no children and stamps nothing, so these names remain on the
    // command.
    EXPECT_EQ(visits, (std::vector<std::string>{"GlobalCommander <- ", "SourceCommander <- GlobalCommander",
                                                "CameraCommander <- GlobalCommander[SourceCommander]",
                                                "leaf <- GlobalCommander[CameraCommander]"}));
    EXPECT_EQ(command.senderName(), "GlobalCommander");
    EXPECT_EQ(command.subName(), "CameraCommander");
    EXPECT_EQ(command.routeMarker(), Command::ForwardedByCommander);
}

// Siblings see the names a stamp per child would give them, whether or not the sibling before them
// forwarded the command to children of its own.
TEST(CommandTreeTest, SiblingsAfterAForwardingChildSeeTheirParentsStampAgain) {
    std::vector<std::string> visits;
    RecordingCommander top("top", &visits), first("first", &visits), second("second", &visits),
        forwarder("forwarder", &visits), below("below", &visits), after("after", &visits), last("last", &visits);
    for (RecordingCommander* child : {&first, &second, &forwarder, &after, &last})
        top.addCommandTarget(child);
    forwarder.addCommandTarget(&below);
    std::vector<double> runs;
    CountingCmd command(&runs);
    top.execCommand(&command);
    // The first stamp fills the empty sender, so the first child sees "top"; the next one goes
    // into the brackets, giving "top[top]". The forwarder puts its own name there for its child,
    // and "after" sees "top[top]" again.
    EXPECT_EQ(visits, (std::vector<std::string>{"top <- ", "first <- top", "second <- top[top]",
                                                "forwarder <- top[top]", "below <- top[forwarder]",
                                                "after <- top[top]", "last <- top[top]"}));
    EXPECT_EQ(command.subName(), "top");
}

TEST(CommandTreeTest, ChildrenAndCursor) {
    CommandTarget root(nullptr, "root"), a(&root, "a"), b(&root, "b"), stranger(nullptr, "stranger");
    // Passing root as the parent in the constructor does not list a and b as its children; that
    // takes addCommandTarget.
    EXPECT_EQ(root.beginIterate(), 0);
    EXPECT_EQ(root.nextTarget(), nullptr);
    root.addCommandTarget(&a);
    root.addCommandTarget(&b);
    root.removeCommandTarget(&stranger);
    EXPECT_EQ(root.childCount(), 2);
    EXPECT_EQ(root.beginIterate(), 2);
    EXPECT_EQ(root.nextTarget(), &a);
    root.removeCommandTarget(&a);
    EXPECT_EQ(root.childCount(), 1);
    EXPECT_EQ(root.child(0), &b);
    // An index past the last child gives null; after a is removed, b has moved down to index 0.
    EXPECT_EQ(root.child(1), nullptr);
}

// Runs an action when a command reaches it, then forwards the command as every commander does.
class ActingCommander : public CommandTarget {
public:
    ActingCommander(const std::string& name, std::vector<std::string>* visits)
        : CommandTarget(nullptr, name.c_str()), m_visits(visits) {}
    void execCommand(Command* command) override {
        if (m_visits)
            m_visits->push_back(name());
        // Runs while the parent is still walking its children, so an action that adds or removes
        // targets changes the list under that walk.
        if (m_action)
            m_action();
        CommandTarget::execCommand(command);
    }
    std::function<void()> m_action;

private:
    std::vector<std::string>* m_visits;
};

TEST(CommandTreeTest, ChildrenChangedWhileACommandWalksThem) {
    // More children than the walk reads without the lock, changed by handlers during the walk.
    std::vector<std::string> visits;
    CommandTarget root(nullptr, "root");
    std::vector<std::unique_ptr<ActingCommander>> children;
    for (int i = 0; i < 20; ++i) {
        children.push_back(std::make_unique<ActingCommander>("c" + std::to_string(i), &visits));
        root.addCommandTarget(children.back().get());
    }
    ActingCommander late("late", &visits);
    // Trace by index: c3 appends late at 20; c5 removes c18, which moves c19 to 18 and late to 19;
    // c17 removes c1, which moves itself to 16, c19 to 17 and late to 18. The walk goes on at 18
    // and finds late, so c19 is skipped. That leaves 20 + 1 - 2 = 19 children.
    children[3]->m_action = [&] { root.addCommandTarget(&late); };
    children[5]->m_action = [&] { root.removeCommandTarget(children[18].get()); };
    children[17]->m_action = [&] { root.removeCommandTarget(children[1].get()); };
    std::vector<double> runs;
    CountingCmd command(&runs);
    root.execCommand(&command);
    std::vector<std::string> expected;
    for (int i = 0; i <= 17; ++i)
        expected.push_back("c" + std::to_string(i));
    // c1 went before c17's index: the walk goes on at the next index, past c19.
    expected.push_back("late");
    EXPECT_EQ(visits, expected);
    EXPECT_EQ(root.childCount(), 19);
    EXPECT_EQ(root.child(16), children[17].get());
    EXPECT_EQ(root.child(18), &late);
}

TEST(CommandTreeTest, WalksFromAnotherThreadWhileChildrenComeAndGo) {
    // The steady children are reached once each, in order, on every walk while the GUI thread adds
    // and removes another one behind them.
    std::vector<std::string> visits;
    CommandTarget root(nullptr, "root");
    // The third target gets no visit list, because how often a walk meets it depends on timing and
    // would make the expected sequence unpredictable.
    ActingCommander first("first", &visits), second("second", &visits), coming("coming", nullptr);
    root.addCommandTarget(&first);
    root.addCommandTarget(&second);
    std::atomic<bool> walking{true};
    std::thread walker([&] {
        std::vector<double> runs;
        for (int i = 0; i < 20000; ++i) {
            CountingCmd command(&runs);
            root.execCommand(&command);
            runs.clear();
        }
        walking = false;
    });
    while (walking) {
        root.addCommandTarget(&coming);
        root.removeCommandTarget(&coming);
    }
    // The walker fills visits without a lock, so the vector may be read only after the join. Two
    // steady children over 20000 walks give the 40000 entries.
    walker.join();
    ASSERT_EQ(visits.size(), 40000u);
    for (size_t i = 0; i < visits.size(); ++i)
        ASSERT_EQ(visits[i], i % 2 ? "second" : "first") << "visit " << i;
}

TEST(CommandTreeTest, OneClockForEveryCommander) {
    Clock* before = nullptr;
    {
        CommandTarget first(nullptr, "first");
        // The pointer is kept past the life of the first target to show that the clock is neither
        // replaced nor stopped when that target goes.
        before = CommandTarget::m_pClock;
    }
    CommandTarget second(nullptr, "second");
    EXPECT_EQ(CommandTarget::m_pClock, before);
    EXPECT_TRUE(CommandTarget::m_pClock->is_running());
}

TEST(CommandTreeTest, DefaultHooks) {
    CommandTarget commander(nullptr, "plain");
    EXPECT_EQ(commander.AddDtToAverage(40), 0);
    EXPECT_FALSE(commander.NeedLog());
    EXPECT_EQ(commander.className(), "CommandTarget");
    EXPECT_FALSE(commander.isThreaded());
}

} // namespace
