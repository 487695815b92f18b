/*
 * Pins down the rules behind the video and audio format choices without opening a window. Size,
 * aspect, frame rate and bitrate rules are called directly with tables of inputs and exact
 * results. The two rules that write into the settings levels, ApplyAspect and ApplyAudioChannels,
 * run on a loaded temporary copy of the shipped XML files and are checked by reading the levels
 * back as text. Within those two tests the calls build on one another, so their order matters.
 */
#include "gui/preferences/AudioFormatRules.h"
#include "gui/preferences/VideoFormatRules.h"

#include "settings/QuorvinSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace videoformat;

// A settings root of its own for a test, loaded from copies, so that changed levels don't carry
// over to another test.
struct ShippedSettings {
    ShippedSettings() {
        const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
        for (const QString& file : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::copy(shipped.filePath(file), folder.filePath(file));
        // Members are initialised before this body runs, so root was built on a still empty
        // folder; loading has to wait for the copies.
        root.Load();
    }
    std::string item(int level, const char* key) { return root.GetGeneralLevel(level)->GetItemContent(key); }

    // Must stay declared before root, whose initialiser reads its path, and which is then also
    // destroyed before the directory is removed.
    QTemporaryDir folder;
    settings::QuorvinSettings root{folder.path().toStdString() + "/"};
};

TEST(VideoFormatRules, AspectOfASize) {
    struct Row {
        int width, height;
        AspectId id;
        double ratio;
    };
    // 848/480 and 850/480 differ slightly, yet both must give kRatio16x9: a near match returns the
    // named ratio, not the quotient. 1000x500 matches neither named aspect and keeps its own 2.0,
    // while a zero side falls back to 1.0.
    const Row rows[] = {
        {640, 480, Aspect4x3, kRatio4x3},       {848, 480, Aspect16x9, kRatio16x9}, {850, 480, Aspect16x9, kRatio16x9},
        {640, 360, Aspect16x9, kRatio16x9},     {1000, 500, AspectCustom, 2.0},     {0, 480, AspectCustom, 1.0},
        {640, 0, AspectCustom, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        const AspectFit fit = fitAspect(row.width, row.height);
        EXPECT_EQ(fit.id, row.id);
        EXPECT_DOUBLE_EQ(fit.ratio, row.ratio);
    }
    EXPECT_EQ(customAspectText("Custom", 2.0), "Custom (2.00:1)");
    EXPECT_EQ(customAspectText("Custom", 1.25), "Custom (1.25:1)");
}

TEST(VideoFormatRules, LockedSidesAndLimits) {
    // The side derived from the other, held inside 1600 x 1200.
    EXPECT_EQ(heightFollowsWidth(848, kRatio16x9, true), QSize(848, 480)) << "not 477";
    EXPECT_EQ(heightFollowsWidth(1600, kRatio4x3, false), QSize(1600, 1200));
    EXPECT_EQ(heightFollowsWidth(640, 1.0, false), QSize(640, 640));
    // A square 1500 would be 1500 high, so the height stops at 1200 and the width is pulled back
    // with it to keep the ratio.
    EXPECT_EQ(heightFollowsWidth(1500, 1.0, false), QSize(1200, 1200));
    EXPECT_EQ(widthFollowsHeight(900, kRatio16x9, true), QSize(1600, 900));
    // 1000 high at 16:9 needs about 1778 across; the width stops at 1600 and the height is derived
    // again as 900.
    EXPECT_EQ(widthFollowsHeight(1000, kRatio16x9, true), QSize(1600, 900));
    // The exact width would be about 853; 848 makes this the inverse of the 848 to 480 case above.
    EXPECT_EQ(widthFollowsHeight(480, kRatio16x9, true), QSize(848, 480));
    EXPECT_EQ(heightForPickedAspect(640, kRatio16x9, false), 360);
    EXPECT_EQ(heightForPickedAspect(848, kRatio16x9, false), 480);
    EXPECT_EQ(heightForPickedAspect(848, kRatio4x3, true), 636);
    EXPECT_EQ(heightForPickedAspect(2000, 1.0, false), 2000) << "not limited";

    struct Row {
        int typed, max, shown;
        bool select;
    };
    // A side below 32 becomes 32 and sets the select flag; one above its maximum is cut to it with
    // the flag left false.
    for (const Row& row : {Row{0, 1600, 32, true}, Row{-5, 1200, 32, true}, Row{1700, 1600, 1600, false},
                           Row{1300, 1200, 1200, false}, Row{640, 1600, 640, false}}) {
        bool select = false;
        EXPECT_EQ(limitTypedSide(row.typed, row.max, select), row.shown) << row.typed;
        EXPECT_EQ(select, row.select) << row.typed;
    }
    // Width 0 with 4:3 locked: "32", then the height 24.
    EXPECT_EQ(heightFollowsWidth(32, kRatio4x3, false).height(), 24);
}

TEST(VideoFormatRules, FrameRateTextAndFieldClamps) {
    // Two decimals are kept when they matter, and a value that rounds to a whole number loses its
    // fraction.
    EXPECT_EQ(videoFpsText(29.97), "29.97");
    EXPECT_EQ(videoFpsText(30.0004), "30");
    EXPECT_EQ(videoFpsText(29.9996), "30");
    EXPECT_EQ(videoFpsText(25), "25");
    EXPECT_EQ(videoFpsText(59.94), "59.94");

    struct Row {
        const char* field;
        int value, low, high, result;
        bool changed;
    };
    // The field name just labels a failure; the limits are arguments. A value inside them, such as
    // 50 in 1 to 100, must leave the flag false.
    const Row rows[] = {
        {"key frames", 0, 1, 300, 1, true},      {"key frames", 500, 1, 300, 300, true},
        {"highlight", 0, 1, 100, 1, true},       {"highlight", 250, 1, 100, 100, true},
        {"highlight", 50, 1, 100, 50, false},    {"restart", 0, 1, 2400, 1, true},
        {"restart", 3000, 1, 2400, 2400, true},  {"bitrate", 20, 32, 10000, 32, true},
        {"bitrate", 20000, 32, 10000, 10000, true},
    };
    for (const Row& row : rows) {
        bool changed = false;
        EXPECT_EQ(limitTo(row.value, row.low, row.high, changed), row.result) << row.field << " " << row.value;
        EXPECT_EQ(changed, row.changed) << row.field << " " << row.value;
    }
    bool changed = false;
    EXPECT_DOUBLE_EQ(limitTo(75.0, 2.0, 60.0, changed), 60.0);
    EXPECT_DOUBLE_EQ(limitTo(1.0, 2.0, 60.0, changed), 2.0);

    // A lone minus survives so that a negative number can be typed, and "-0" shrinks back to it.
    // Numbers are held within 12 either side of zero, and empty text becomes "0".
    for (const auto& [typed, shown] : std::vector<std::pair<QString, QString>>{
             {"-0", "-"}, {"-", "-"}, {"-15", "-12"}, {"20", "12"}, {"", "0"}, {"7", "7"}})
        EXPECT_EQ(uvCalibrationText(typed), shown) << typed.toStdString();

    EXPECT_EQ(highlightSize(QSize(64, 48), 50), QSize(32, 24));
    EXPECT_EQ(highlightSize(QSize(64, 48), 100), QSize(64, 48));
    // One percent gives 0.64 by 0.48, and both sides are cut to 0 rather than rounded.
    EXPECT_EQ(highlightSize(QSize(64, 48), 1), QSize(0, 0));
}

TEST(VideoFormatRules, AspectSpreadsOverTheSingleLevels) {
    ShippedSettings s;
    s.root.SetCurrentSettingsLevel(settings::LEVEL_NORMAL);
    // Known widths for two levels that aren't current, so their derived heights can be worked out:
    // 426 at 4:3 is 319.5, stored as 320, and 848 gives 636.
    s.root.GetGeneralLevel(settings::LEVEL_MOBILE)->Widget_width(426);
    s.root.GetGeneralLevel(settings::LEVEL_HIGH)->Widget_width(848);
    // Remembered before the first call, as these two levels must come through unchanged.
    const std::string customWidth = s.item(settings::LEVEL_CUSTOM, "widget_width");
    const std::string multiHeight = s.item(settings::LEVEL_MEDIUM_MOBILE, "widget_height");

    ApplyAspect(s.root, Aspect4x3, 640, 480);
    EXPECT_EQ(s.item(settings::LEVEL_NORMAL, "widget_height"), "480");
    EXPECT_EQ(s.item(settings::LEVEL_MOBILE, "widget_height"), "320");
    EXPECT_EQ(s.item(settings::LEVEL_HIGH, "widget_height"), "636");
    // The single levels, which all take the aspect id: "1" for 4:3 here, "2" for 16:9 and "3" for
    // a custom aspect further down.
    for (int level : {0, 1, 2, 3, 4, 9})
        EXPECT_EQ(s.item(level, "aspect_ratio"), "1") << level;
    EXPECT_EQ(s.item(settings::LEVEL_CUSTOM, "widget_width"), customWidth) << "the custom level keeps its own";
    EXPECT_EQ(s.item(settings::LEVEL_MEDIUM_MOBILE, "widget_height"), multiHeight);

    ApplyAspect(s.root, Aspect16x9, 640, 360);
    EXPECT_EQ(s.item(settings::LEVEL_MOBILE, "widget_height"), "240") << "426 at 16:9";
    EXPECT_EQ(s.item(settings::LEVEL_HIGH, "widget_height"), "480") << "848 at 16:9";
    EXPECT_FALSE(s.root.IsCurrentLevelCustomizied());

    // A custom aspect touches the current level alone.
    ApplyAspect(s.root, AspectCustom, 700, 500);
    EXPECT_EQ(s.item(settings::LEVEL_NORMAL, "widget_width"), "700");
    EXPECT_EQ(s.item(settings::LEVEL_NORMAL, "aspect_ratio"), "3");
    EXPECT_EQ(s.item(settings::LEVEL_MOBILE, "aspect_ratio"), "2");

    // On a multi-quality level nobody takes the edited size.
    s.root.SetCurrentSettingsLevel(settings::LEVEL_MEDIUM_MOBILE);
    // The passed 1000x1000 must not land anywhere: normal derives its height from its own width,
    // 700 * 3 / 4 = 525.
    ApplyAspect(s.root, Aspect4x3, 1000, 1000);
    EXPECT_EQ(s.item(settings::LEVEL_NORMAL, "widget_height"), "525") << "from its stored 700";
    ApplyAspect(s.root, AspectCustom, 1000, 1000);
    // Still the "1" of the 4:3 call, since a custom aspect has no single level to go to while a
    // multi-quality level is current.
    EXPECT_EQ(s.item(settings::LEVEL_NORMAL, "aspect_ratio"), "1");
}

TEST(AudioFormatRules, BitrateMatrix) {
    struct Row {
        int rate, channels;
        std::vector<int> choices;
    };
    // The lists are compared whole, so order counts too. 44100 and 48000 share their choices, and
    // an unlisted rate or a third channel yields an empty list.
    const Row rows[] = {
        {11025, 1, {12, 16, 18, 20}},
        {11025, 2, {18, 20, 24, 32}},
        {22050, 1, {12, 16, 24, 32, 40, 48}},
        {22050, 2, {32, 40, 48, 56}},
        {44100, 1, {32, 48, 56, 64, 80, 96, 112, 128}},
        {44100, 2, {64, 80, 96, 112, 128, 160, 192, 224, 320}},
        {48000, 1, {32, 48, 56, 64, 80, 96, 112, 128}},
        {48000, 2, {64, 80, 96, 112, 128, 160, 192, 224, 320}},
        {0, 2, {}},
        {32000, 2, {}},
        {44100, 3, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(audioformat::audioBitrateChoices(row.rate, row.channels), row.choices) << row.rate << "/" << row.channels;
}

TEST(AudioFormatRules, ChannelsReachEverySingleLevelOrTheCustomOneAlone) {
    ShippedSettings s;
    const std::string multi = s.item(settings::LEVEL_HIGH_MEDIUM_MOBILE, "audio_num_channels");
    s.root.SetCurrentSettingsLevel(settings::LEVEL_HIGH);
    audioformat::ApplyAudioChannels(s.root, 1);
    for (int level : {0, 1, 2, 3, 4, 9})
        EXPECT_EQ(s.item(level, "audio_num_channels"), "1") << level;
    // Two channels is what the shipped custom level holds; the change to mono must pass it by.
    EXPECT_EQ(s.item(settings::LEVEL_CUSTOM, "audio_num_channels"), "2");
    EXPECT_EQ(s.item(settings::LEVEL_HIGH_MEDIUM_MOBILE, "audio_num_channels"), multi);
    EXPECT_FALSE(s.root.IsCurrentLevelCustomizied());

    s.root.SetCurrentSettingsLevel(settings::LEVEL_CUSTOM);
    audioformat::ApplyAudioChannels(s.root, 2);
    EXPECT_EQ(s.item(settings::LEVEL_CUSTOM, "audio_num_channels"), "2");
    // Still mono from the first call, which shows that a change made on the custom level doesn't
    // spread.
    EXPECT_EQ(s.item(settings::LEVEL_NORMAL, "audio_num_channels"), "1");
}

} // namespace
