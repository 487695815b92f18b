/*
 * Raises memory alarms on a clock moved by hand and checks when a hint window comes up. An alarm
 * is ignored while a hint is up, until more than 30 seconds have passed since the last dismissal,
 * and once the user has turned hints off. The program time and the toolkit timers share one
 * ManualTimers object through g_clock, which must be set before the commander asks the time. The
 * last test sends the same commands through a whole GUI root and reads the mask of visible
 * windows.
 */
#include "monitoring/suggestions/MemorySuggestionCommander.h"
#include "monitoring/suggestions/QualitySuggestionCommander.h"
#include "monitoring/suggestions/SuggestionWindow.h"

#include "gui/main/GuiWindowMask.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageBoxCommander.h"

#include "SuggestionRig.h"

#include <gtest/gtest.h>

namespace {

// The program clock follows the toolkit timers the test moves.
ManualTimers* g_clock = nullptr;
// The time source is a plain function without an object of its own, so it reaches the clock
// through g_clock. Each test points that at its own clock first; there is no null check.
double programClock() {
    return double(g_clock->now());
}

// Adds a name constant and takes over the base constructors; the behaviour under test is all the
// base's.
struct MemoryCommander : MemorySuggestionCommander {
    static constexpr const char* kName = "MemorySuggestionCommander";
    using MemorySuggestionCommander::MemorySuggestionCommander;
};

struct MemoryRig : SuggestionRig<MemoryCommander> {
    MemoryRig() {
        g_clock = &clock;
        commander.setTimeSource(&programClock);
        commander.initialize();
    }
    // Moves the clock to `ms`, then raises the alarm; true when a new hint came up.
    bool alarmAt(long long ms) {
        // Times are absolute and must rise from call to call. Windows waiting for deletion go
        // first, then the pointer is compared: an alarm that finds a hint up leaves the same
        // pointer and answers false.
        clock.advanceTo(ms);
        deliverDeletes();
        SuggestionWindow* before = commander.suggestionWindow();
        send(MemorySuggestionCmd());
        return commander.suggestionWindow() && commander.suggestionWindow() != before;
    }
};

TEST(MemorySuggestion, HintsAreThirtySecondsApartCountedFromTheDismissal) {
    MemoryRig rig;
    // The broadcast starts at 35 s and the alarm at 40 s is let through, so the first wait is not
    // counted from the start of the broadcast.
    rig.clock.advanceTo(35000);
    rig.send(StartBroadcastCmd());
    EXPECT_TRUE(rig.alarmAt(40000));
    SuggestionWindow* hint = rig.commander.suggestionWindow();
    EXPECT_EQ(hint->titleLabel->text(), "Warning");
    EXPECT_EQ(hint->textLabel->text(),
              "Your computer is about to run out of physical\nmemory and will start to use "
              "disk memory,\nwhich might hurt performance.\nPlease close some programs to "
              "resolve this issue");
    // This hint comes up ticked, so a plain Ok turns the hints off.
    EXPECT_TRUE(hint->IsChecked());
    EXPECT_FALSE(hint->isModal());
    EXPECT_FALSE(rig.alarmAt(45000)) << "a hint is up";
    // Shown at 40000, the hint waits 10000 ms and fades for 20 x 50 = 1000 ms, so it goes at 51000
    // and is still there one millisecond before.
    rig.clock.advanceTo(50999);
    EXPECT_NE(rig.commander.suggestionWindow(), nullptr);
    rig.clock.advanceTo(51000);
    EXPECT_EQ(rig.commander.suggestionWindow(), nullptr) << "faded out 10 s + 20 x 50 ms after showing";
    EXPECT_FALSE(rig.alarmAt(60000));
    EXPECT_FALSE(rig.alarmAt(81000)) << "exactly 30 s after the dismissal";
    EXPECT_TRUE(rig.alarmAt(81001));
    EXPECT_EQ(rig.global("neverresolutionscreen"), "false") << "the fade leaves the setting alone";
}

TEST(MemorySuggestion, NothingInTheFirstThirtySecondsOfTheProgramClock) {
    MemoryRig rig;
    rig.send(StartBroadcastCmd());
    EXPECT_FALSE(rig.alarmAt(20000));
    // With no dismissal yet the wait runs from clock 0, and the limit itself is still too early:
    // the time must be more than 30000.
    EXPECT_FALSE(rig.alarmAt(30000));
    EXPECT_TRUE(rig.alarmAt(30001));
}

TEST(MemorySuggestion, ButtonsDismissAndOnlyOkTickedTurnsHintsOff) {
    struct Case {
        const char* name;
        bool untick;
        bool cross;
        std::string stored;
        bool laterHint;
    } cases[] = {
        {"Ok ticked", false, false, "true", false},
        {"Ok unticked", true, false, "false", true},
        {"close cross", false, true, "false", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRig rig;
        rig.send(StartBroadcastCmd());
        ASSERT_TRUE(rig.alarmAt(31000));
        // One second after the hint came, long before it would fade, so the click is what
        // dismisses it.
        rig.clock.advanceTo(32000);
        SuggestionWindow* hint = rig.commander.suggestionWindow();
        if (c.untick)
            hint->SetCheck(false);
        (c.cross ? hint->btnClose : hint->btnOk)->click();
        EXPECT_EQ(rig.commander.suggestionWindow(), nullptr);
        EXPECT_FALSE(rig.alarmAt(62000)) << "the wait counts from the dismissal";
        // By time alone the alarm is due here, 30001 ms after the click. In the ticked case it is
        // the stored setting that holds it back.
        EXPECT_EQ(rig.alarmAt(62001), c.laterHint);
        EXPECT_EQ(rig.global("neverresolutionscreen"), c.stored);
    }
}

TEST(MemorySuggestion, StopRemovesTheHintAndTheNextStartClearsTheWait) {
    MemoryRig rig;
    rig.send(StartBroadcastCmd());
    ASSERT_TRUE(rig.alarmAt(40000));
    rig.send(StopBroadcastCmd());
    EXPECT_EQ(rig.commander.suggestionWindow(), nullptr);
    EXPECT_FALSE(rig.alarmAt(41000)) << "shown holds until the next start";
    rig.send(StartBroadcastCmd());
    // Two seconds after the stop would be too early if the old wait still counted; the start has
    // cleared it.
    EXPECT_TRUE(rig.alarmAt(42000));
}

// The GUI root reports the box and the hints while they are up.
TEST(GuiRootWindows, VisibleWindowsCarryTheBoxAndHintBits) {
    // Declared first, so the clock outlives the GUI whose timers run on it.
    ManualTimers clock;
    g_clock = &clock;
    RecordingRoot root;
    FramesDouble frames(&root);
    UICommander gui(&root, "UICommander");
    root.addCommandTarget(&frames);
    root.addCommandTarget(&gui);
    gui.memorySuggestionCommander()->setTimeSource(&programClock);
    root.settings().GetGeneralLevel()->Frames_per_second(30);
    // Masks the answer down to the three bits under test, so other windows cannot disturb the
    // comparisons.
    const auto visible = [&] {
        GetVisibleWindowsCmd query;
        root.execCommand(&query);
        return query.windows & (MESSAGE_BOX_WINDOW | QUALITY_SUGGESTION_WINDOW | MEMORY_SUGGESTION_WINDOW);
    };
    // A box reports its bit while it runs.
    struct SeeWhileOpen : MessageBoxRunner {
        std::function<int()> look;
        int seen = 0;
        int run(MessageWindow&) override {
            // The query runs from inside the box's own run(), the only time its bit is set. The 2
            // returned here comes back as the answer of the command.
            seen = look();
            return 2;
        }
    } runner;
    runner.look = visible;
    gui.messageBoxCommander()->setRunner(&runner);
    MessageBoxCmd box(QStringLiteral("Title"), QStringLiteral("Text"), MessageBoxCmd::Ok, false, 0);
    root.execCommand(&box);
    EXPECT_EQ(runner.seen, MESSAGE_BOX_WINDOW);
    EXPECT_EQ(box.answer, 2);
    // The camera alone: the quality hint is a window (with the screen it goes to the bar).
    BroadcastingModeCmd camera;
    camera.BroadcastingMode = 1;
    root.execCommand(&camera);
    StartBroadcastCmd start;
    root.execCommand(&start);
    EXPECT_EQ(visible(), 0);
    // 100 frames in each 10 seconds are 10 fps against the 30 asked; the second shortfall in a row
    // brings the quality hint at 20000.
    frames.totalFrames = 100;
    clock.advanceTo(10000);
    frames.totalFrames = 200;
    clock.advanceTo(20000);
    EXPECT_EQ(visible(), QUALITY_SUGGESTION_WINDOW);
    // The first 30 seconds are over for the memory hint, and the quality hint is still up, so both
    // bits show together.
    clock.advanceTo(31000);
    MemorySuggestionCmd alarm;
    root.execCommand(&alarm);
    EXPECT_EQ(visible(), MEMORY_SUGGESTION_WINDOW | QUALITY_SUGGESTION_WINDOW);
    StopBroadcastCmd stop;
    root.execCommand(&stop);
    EXPECT_EQ(visible(), 0);
    root.removeCommandTarget(&gui);
    root.removeCommandTarget(&frames);
    // No event loop runs here, so windows handed to deleteLater() are deleted by hand while the
    // test's objects still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
