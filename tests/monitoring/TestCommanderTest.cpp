/*
 * Tests a stress-test scheduler that turns random draws into button presses at certain ticks. The
 * bench replaces the random source with a list of numbers and calls timerEvent itself, so no real
 * time passes. Two recorders stand for the GUI and write into one list, which keeps the order of
 * presses across both. A TestCmd with a commander registers a target for a role, and one without
 * starts the run; targets are registered first, so that a press finds its receiver.
 */
#include "monitoring/GuiStressTarget.h"
#include "monitoring/TestCommander.h"

#include "support/root/RecordingRoot.h"

#include "Control/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <string>
#include <vector>

namespace {

// Records what the stress test pressed, in order.
class PressRecorder : public CommandTarget, public GuiStressTarget {
public:
    PressRecorder(CommandTarget* parent, std::vector<std::string>& presses)
        : CommandTarget(parent, "Recorder"), m_presses(presses) {}
    void pressGoLive() override { m_presses.push_back("go live"); }
    void pressStop() override { m_presses.push_back("stop"); }
    void pressMode(Mode mode) override {
        // Indexed by the mode's numeric value, so the names must stand in the order of the enum.
        const char* names[] = {"camera", "screen", "2d mix", "3d mix"};
        m_presses.push_back(names[int(mode)]);
    }

private:
    std::vector<std::string>& m_presses;
};

// Qt timers need an application object; one for the whole program.
void ensureApplication() {
    // Static because QCoreApplication keeps referring to them after this function returns.
    static int argc = 1;
    static char name[] = "monitoring_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object at a time, so one that already exists is left in place.
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
}

struct StressBench {
    // The comma expression creates the application before the commander is constructed. The root
    // and the press list are declared ahead of the members that take them, so both exist by then.
    StressBench() : test((ensureApplication(), &root), "TestkCommander"), mainDialog(&root, presses), controlBar(&root, presses) {
        root.addCommandTarget(&test);
        test.initialize();
    }
    // The next draws, in the order the schedule takes them.
    void script(std::deque<unsigned> draws) {
        // Filled before setDraw, because setDraw already draws the first action anew and takes
        // numbers from this list.
        m_draws = std::move(draws);
        test.setDraw([this] {
            EXPECT_FALSE(m_draws.empty()) << "a draw more than scripted";
            // Failing the expectation does not end the call, and front() on an empty deque would
            // be undefined; a 0 lets the schedule go on to the end of the test.
            if (m_draws.empty())
                return 0u;
            const unsigned next = m_draws.front();
            m_draws.pop_front();
            return next;
        });
    }
    void registerTarget(CommandTarget* target, int role) {
        TestCmd command;
        command.commander = target;
        command.role = role;
        root.execCommand(&command);
    }
    // The command keeps its default commander and role, which makes it a start request.
    void startTest() {
        TestCmd command;
        root.execCommand(&command);
    }
    size_t drawsLeft() const { return m_draws.size(); }

    RecordingRoot root;
    TestCommander test;
    std::vector<std::string> presses;
    PressRecorder mainDialog;
    PressRecorder controlBar;

private:
    std::deque<unsigned> m_draws;
};

TEST(TestCommander, ScheduleFollowsTheDrawsInOrder) {
    struct Case {
        const char* name;
        std::deque<unsigned> draws; // construction draws first
        int ticks;
        std::vector<std::string> presses;
        int nextAction;
        int nextTick;
    };
    // An odd draw means go live, an even one a wait, whose kind (3 or 4) the next draw decides.
    // After a go live or a mode switch, 5 modulo 10 picks a stop (2), otherwise a mode switch (5)
    // follows. Other delays are the draw % 5 + 1. For {1, 0, 4}: go live at tick 1, then 0 picks a
    // mode switch and 4 gives 5 ticks, so tick 6. At a mode switch the next action and its delay
    // are drawn before the mode itself.
    const Case cases[] = {
        {"odd first draw: go live at tick 1, then a mode switch", {1, 0, 4}, 1, {"go live"}, 5, 6},
        {"even first draws: a wait (4), then go live", {0, 0, 1, 2}, 1, {}, 1, 4},
        {"even then odd: a wait (3), then a wait (3) again", {0, 1, 0, 1, 3}, 1, {}, 3, 5},
        {"nothing before the scheduled tick", {1, 5, 29}, 1, {"go live"}, 2, 31},
        {"go live, 5 modulo 10: a stop in 1 to 30", {1, 15, 0}, 2, {"go live", "stop"}, 4, 3},
        // After the stop: even draw, then 0 -> wait (4), then delay 0 % 5 + 1.
        {"mode shares: camera on an odd draw", {1, 0, 0, 2, 0, 1}, 2, {"go live", "camera"}, 5, 3},
        {"screen on even then odd", {1, 0, 0, 2, 0, 0, 1}, 2, {"go live", "screen"}, 5, 3},
        {"2D mix on even, even, odd", {1, 0, 0, 2, 0, 0, 0, 1}, 2, {"go live", "2d mix"}, 5, 3},
        {"3D mix on three evens", {1, 0, 0, 2, 0, 0, 0, 0}, 2, {"go live", "3d mix"}, 5, 3},
        {"mode switch, 5 modulo 10: a stop in 1 to 20", {1, 0, 0, 5, 19, 1}, 2, {"go live", "camera"}, 2, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StressBench bench;
        bench.registerTarget(&bench.mainDialog, 1);
        bench.registerTarget(&bench.controlBar, 3);
        // Copied because the table is const and one case gets more draws: 0, 0 choose a wait (4)
        // and the last 0 a delay of 1, so tick 3.
        std::deque<unsigned> draws = c.draws;
        // The stop case needs its follow-up draws.
        if (std::string(c.name).find("a stop in 1 to 30") != std::string::npos)
            draws.insert(draws.end(), {0u, 0u, 0u});
        bench.script(draws);
        bench.startTest();
        for (int tick = 1; tick <= c.ticks; ++tick)
            bench.test.timerEvent(tick);
        EXPECT_EQ(bench.presses, c.presses);
        EXPECT_EQ(int(bench.test.nextAction()), c.nextAction);
        EXPECT_EQ(bench.test.nextTick(), c.nextTick);
        // Draws left over would mean the schedule took fewer than listed; taking more fails inside
        // the scripted source.
        EXPECT_EQ(bench.drawsLeft(), 0u);
    }
}

TEST(TestCommander, UnregisteredAndUnpressedRolesAreLeftOut) {
    struct Case {
        const char* name;
        int role;
        bool pressed;
    };
    const Case cases[] = {
        {"main dialog", 1, true},
        {"preferences: kept, never pressed", 2, false},
        {"role 4", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StressBench bench;
        bench.registerTarget(&bench.mainDialog, c.role);
        // Go live at tick 1, then a mode switch one tick later.
        bench.script({1, 0, 0});
        bench.startTest();
        bench.test.timerEvent(1);
        EXPECT_EQ(bench.presses.size(), c.pressed ? 1u : 0u);
        // The schedule advanced all the same.
        EXPECT_EQ(bench.test.nextTick(), 2);
        // The log line takes the place of the press, so exactly one of the two appears.
        EXPECT_EQ(bench.root.logCount("stress: tick 1 go live (no target)"), c.pressed ? 0 : 1);
    }
}

TEST(TestCommander, StartRestartAndQuit) {
    StressBench bench;
    bench.registerTarget(&bench.mainDialog, 1);
    bench.script({1});
    EXPECT_FALSE(bench.test.isRunning()) << "idle without a start request";
    bench.startTest();
    EXPECT_TRUE(bench.test.isRunning());
    // The new script also replaces the go live drawn from {1}. At tick 1 the draw 1 picks go live
    // and 0 a delay of one tick.
    bench.script({0, 0, 1, 0}); // a wait (4) at tick 1, then go live a tick later
    bench.test.timerEvent(1);
    EXPECT_EQ(int(bench.test.nextAction()), 1);
    EXPECT_EQ(bench.test.nextTick(), 2);
    // A second start keeps the scheduled tick.
    bench.startTest();
    EXPECT_EQ(bench.test.nextTick(), 2);
    EXPECT_TRUE(bench.test.isRunning());
    QuitCmd quit;
    bench.root.execCommand(&quit);
    EXPECT_FALSE(bench.test.isRunning());
    EXPECT_EQ(bench.root.logCount("stress: stopped at quit"), 1);
}

TEST(TestCommander, SeedReplaysTheRunAndIsLogged) {
    // Uses the commander's own generator, not a script. The presses are returned by value, as the
    // bench ends with the call.
    const auto run = [](unsigned seed) {
        StressBench bench;
        bench.test.reseed(seed);
        bench.registerTarget(&bench.mainDialog, 1);
        bench.registerTarget(&bench.controlBar, 3);
        bench.startTest();
        for (int tick = 1; tick <= 120; ++tick)
            bench.test.timerEvent(tick);
        // The seed in the log is what allows a failed run to be repeated.
        EXPECT_EQ(bench.root.logCount("stress: started with seed " + std::to_string(seed)), 1);
        return bench.presses;
    };
    const std::vector<std::string> first = run(12345);
    EXPECT_FALSE(first.empty());
    // A fresh bench with the same seed has to repeat the run exactly.
    EXPECT_EQ(run(12345), first);
    // The whole-program stress run's seed: in 120 ticks it goes live three times, stops twice and
    // presses every mode.
    EXPECT_EQ(run(4), (std::vector<std::string>{"go live", "2d mix", "camera", "stop", "go live", "screen",
                                                 "camera", "screen", "3d mix", "screen", "3d mix", "3d mix",
                                                 "camera", "camera", "stop", "go live", "2d mix", "2d mix",
                                                 "screen", "camera", "3d mix", "screen"}));
}

} // namespace
