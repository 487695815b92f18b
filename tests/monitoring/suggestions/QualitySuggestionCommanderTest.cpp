/*
 * Feeds frame totals to the frame rate check and watches where its advice ends up. A check every
 * ten seconds takes the rate from the growth of the total, and the second shortfall in a row gives
 * one piece of advice. The broadcasting mode decides its place: a window for the camera alone, a
 * status message for the bar when the screen is in the picture. Mode and capture area are set
 * before checks() starts the broadcast. Closing the window ends the checks, and the settings
 * decide whether the next start resumes them.
 */
#include "monitoring/suggestions/QualitySuggestionCommander.h"
#include "monitoring/suggestions/SuggestionWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "settings/QuorvinSettings.h"

#include "SuggestionRig.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct QualityCommander : QualitySuggestionCommander {
    static constexpr const char* kName = "QualitySuggestionCommander";
    using QualitySuggestionCommander::QualitySuggestionCommander;
};

// 30 fps asked, a margin of 5 fps, the camera broadcast alone (the hint is a window).
struct QualityRig : SuggestionRig<QualityCommander> {
    QualityRig() {
        root.settings().GetGeneralLevel()->Frames_per_second(30);
        root.setGlobal("borderresolutionscreen", "5");
        // Recording must be switched on before the broadcast, since barAdvice() reads the status
        // messages back from the root.
        root.keepExecuted<BroadcastStatusMessageCmd>();
        setMode(1);
    }
    void setMode(int mode) {
        BroadcastingModeCmd command;
        command.BroadcastingMode = mode;
        send(command);
    }
    // The advices the bar was given.
    std::vector<int> barAdvice() const {
        std::vector<int> advice;
        for (const BroadcastStatusMessageCmd& status : root.executed<BroadcastStatusMessageCmd>()) {
            // Any status message of another kind fails the test here, so the list holds advice and
            // nothing else.
            EXPECT_EQ(status.status, QualitySuggestionCommander::kBarAdviceStatus);
            advice.push_back(status.textIndex);
        }
        return advice;
    }
    // Starts a broadcast and runs one check per total frame count; answers the check at which a
    // hint appeared, as a window or on the bar (0 for none).
    int checks(const std::vector<int>& totals) {
        // Each call starts a broadcast itself. The totals are cumulative: 240 then 480 means 240
        // new frames in each check, 24 fps.
        send(StartBroadcastCmd());
        int hintAt = 0;
        for (size_t i = 0; i < totals.size(); ++i) {
            frames.totalFrames = totals[i];
            // Ten seconds are exactly one check. The remaining totals still run after a hint, so a
            // test can also see what follows it.
            clock.advanceBy(10000);
            // Keeps the first check that had a hint. Bar advice is never cleared in a rig, so a
            // later call would find the old entry at its first check.
            if (!hintAt && (commander.suggestionWindow() || !barAdvice().empty()))
                hintAt = int(i) + 1;
        }
        return hintAt;
    }
};

TEST(QualitySuggestion, HintFollowsTheSecondShortfallInARow) {
    struct Case {
        const char* name;
        std::vector<int> totals;
        int hintAt;
    } cases[] = {
        {"25 fps is within the margin", {250, 500, 750}, 0},
        {"24 fps twice", {240, 480}, 2},
        {"a good check between two shortfalls", {240, 540, 780}, 0},
        {"no frames neither clears nor sets", {240, 240, 480}, 3},
        {"one hint per broadcast", {240, 480, 600, 700}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityRig rig;
        EXPECT_EQ(rig.checks(c.totals), c.hintAt);
    }
}

// With the camera alone the hint is a window, unticked; with the screen in the broadcast a window
// would be in the captured picture, so the advice goes to the control bar's status line.
TEST(QualitySuggestion, AdviceDependsOnModeAreaAndCameraInterval) {
    const QString broadcastTab =
        "It seems that the broadcast is not able to reach\nthe FPS requested. You might want "
        "to lower\nthe quality in the Broadcast tab.";
    const QString camera = "It seems that the camera cannot reach the FPS\nrequested. You can reduce camera "
                           "resolution\n(Video tab, Settings button), or increase the light";
    constexpr int kNone = -1;
    constexpr int kResolution = QualitySuggestionCommander::LowerScreenResolution;
    constexpr int kQuality = QualitySuggestionCommander::LowerQuality;
    // The rows sit close to the limits. 1920 x 768 still gets the quality advice, so width alone
    // does not call for a lower resolution; an interval of 100.9 blames the broadcast and 101 the
    // camera. Mode 3 gives no advice at all, just a log line.
    struct Case {
        int mode;
        int width;
        int height;
        double interval;
        QString text; // the window's text; null: no window
        int barAdvice;
    } cases[] = {
        {0, 1280, 1024, 0, QString(), kResolution},  {2, 1024, 768, 0, QString(), kQuality},
        {4, 1920, 768, 0, QString(), kQuality},      {1, 1280, 1024, 100.9, broadcastTab, kNone},
        {1, 0, 0, 101, camera, kNone},               {3, 1280, 1024, 0, QString(), kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.interval);
        QualityRig rig;
        CaptureAreaCmd area;
        area.width = c.width;
        area.height = c.height;
        rig.send(area);
        rig.setMode(c.mode);
        rig.frames.cameraInterval = c.interval;
        // 10 fps in each of four checks: the second brings the advice, and the two after it must
        // not repeat it.
        rig.checks({100, 200, 300, 400});
        SuggestionWindow* hint = rig.commander.suggestionWindow();
        // Compares the whole list, so a repeated message fails as much as a wrong one.
        EXPECT_EQ(rig.barAdvice(), c.barAdvice == kNone ? std::vector<int>{} : std::vector<int>{c.barAdvice});
        // A null text marks the cases without a window; the checks below the branch would
        // dereference one.
        if (c.text.isNull()) {
            EXPECT_EQ(hint, nullptr);
            EXPECT_EQ(rig.root.logCount("CheckDesktopResolution Unknown recording mode"), c.mode == 3 ? 1 : 0);
            continue;
        }
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->textLabel->text(), c.text);
        EXPECT_EQ(hint->titleLabel->text(), "Quality resolution suggestion");
        EXPECT_FALSE(hint->IsChecked()) << "turning the hints off is the user's choice";
        EXPECT_TRUE(hint->isVisible());
        EXPECT_FALSE(hint->isModal());
    }
}

// A window shown over the camera broadcast leaves when the screen comes into the broadcast; its
// advice goes on on the bar.
TEST(QualitySuggestion, TheScreenComingIntoTheBroadcastMovesTheHintToTheBar) {
    QualityRig rig;
    CaptureAreaCmd area;
    area.width = 1600;
    area.height = 900;
    // The area is sent first, because it decides which advice goes to the bar once the screen
    // comes in.
    rig.send(area);
    ASSERT_EQ(rig.checks({100, 200}), 2);
    ASSERT_NE(rig.commander.suggestionWindow(), nullptr);
    // Sending the same mode again is no change and must not disturb the window.
    rig.setMode(1);
    EXPECT_NE(rig.commander.suggestionWindow(), nullptr) << "the camera alone keeps the window";
    rig.setMode(4);
    EXPECT_EQ(rig.commander.suggestionWindow(), nullptr);
    // The window is let go at once but deleted later, so its deletion is run here, before the rest
    // of the test.
    rig.deliverDeletes();
    EXPECT_EQ(rig.barAdvice(), std::vector<int>{QualitySuggestionCommander::LowerScreenResolution});
    // Another mode with the screen in it; the advice has been given and is not sent again.
    rig.setMode(0);
    EXPECT_EQ(rig.barAdvice().size(), 1u) << "told once";
}

// Return and Enter press Ok, as in the message boxes, and Escape the close cross: each closes the
// hint and ends the checks; only Ok stores a tick.
TEST(QualitySuggestion, ReturnEnterAndEscapeCloseTheHint) {
    struct Case {
        const char* name;
        Qt::Key key;
        bool tick;
        std::string stored;
    } cases[] = {
        {"Return", Qt::Key_Return, false, "false"},
        {"keypad Enter, ticked", Qt::Key_Enter, true, "true"},
        {"Escape, ticked", Qt::Key_Escape, true, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityRig rig;
        ASSERT_EQ(rig.checks({100, 200}), 2);
        SuggestionWindow* hint = rig.commander.suggestionWindow();
        // Set both ways, so that each case states its tick and does not lean on the default.
        hint->SetCheck(c.tick);
        QTest::keyClick(hint, c.key);
        // The commander forgets the window at once, and the object goes with deliverDeletes()
        // below; `hint` must not be used after that.
        EXPECT_EQ(rig.commander.suggestionWindow(), nullptr);
        EXPECT_FALSE(rig.commander.isChecking());
        rig.deliverDeletes();
        EXPECT_EQ(rig.global("neverresolutionscreen"), c.stored);
    }
}

TEST(QualitySuggestion, OkWithTheBoxTickedTurnsHintsOffForTheNextBroadcast) {
    struct Case {
        const char* name;
        bool tick;
        bool cross;
        std::string stored;
    } cases[] = {
        {"Ok ticked", true, false, "true"},
        {"Ok unticked", false, false, "false"},
        {"close cross, ticked", true, true, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityRig rig;
        ASSERT_EQ(rig.checks({100, 200}), 2);
        SuggestionWindow* hint = rig.commander.suggestionWindow();
        // The quality hint comes up unticked, so only a wanted tick has to be set.
        if (c.tick)
            hint->SetCheck(true);
        (c.cross ? hint->btnClose : hint->btnOk)->click();
        EXPECT_EQ(rig.commander.suggestionWindow(), nullptr);
        EXPECT_FALSE(rig.commander.isChecking()) << "no checks for the rest of the broadcast";
        rig.deliverDeletes();
        EXPECT_EQ(rig.global("neverresolutionscreen"), c.stored);
        // The setting takes effect at the next start: with "true" stored no checks begin,
        // otherwise they do, even though the click had ended them for this broadcast.
        rig.send(StopBroadcastCmd());
        rig.send(StartBroadcastCmd());
        EXPECT_EQ(rig.commander.isChecking(), c.stored != "true");
    }
}

TEST(QualitySuggestion, NoTimerWhenHintsAreOffOrInGameCapture) {
    // Either key alone is enough. The same totals would bring a hint at the second check if the
    // timer ran.
    for (const char* key : {"neverresolutionscreen", "capture_game"}) {
        SCOPED_TRACE(key);
        QualityRig rig;
        rig.root.setGlobal(key, "true");
        EXPECT_EQ(rig.checks({100, 200, 300}), 0);
        EXPECT_FALSE(rig.commander.isChecking());
    }
}

TEST(QualitySuggestion, StopRemovesTheHintAndAnUnansweredCountChangesNothing) {
    QualityRig rig;
    rig.frames.answering = false;
    EXPECT_EQ(rig.checks({0, 0, 0}), 0);
    // Each of the three checks ran and logged a rate of 0, which counts as no measurement and not
    // as a shortfall.
    EXPECT_EQ(rig.root.logCount("act_fps(0)"), 3);
    rig.frames.answering = true;
    // A second start in the same rig, with no stop between: the hint again takes two shortfalls,
    // so nothing was carried over from the unanswered checks.
    EXPECT_EQ(rig.checks({100, 200}), 2);
    rig.send(StopBroadcastCmd());
    EXPECT_EQ(rig.commander.suggestionWindow(), nullptr);
    EXPECT_FALSE(rig.commander.isChecking());
    // Stopping must leave no timer behind, neither that of the checks nor one of the window.
    EXPECT_EQ(rig.clock.runningCount(), 0);
}

TEST(QualitySuggestion, MultiQualityLevelAsksTheRateOfItsHighestProfile) {
    QualityRig rig;
    settings::QuorvinSettings& all = rig.root.settings();
    all.GetGeneralLevel(settings::LEVEL_HD)->Frames_per_second(30);
    all.GetGeneralLevel(settings::LEVEL_MOBILE)->Frames_per_second(15);
    // The combined level is made current after both profiles have their rates, so the commander
    // has 30 and 15 to choose from at the start.
    all.SetCurrentSettingsLevel(settings::LEVEL_HD_MEDIUM_MOBILE);
    // 300 frames in ten seconds meet the 30 asked, so no hint comes in the way; the log line shows
    // which rate was taken.
    rig.checks({300});
    EXPECT_EQ(rig.root.logCount("m_required_fps(30)"), 1);
}

} // namespace
