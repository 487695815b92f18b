/*
 * Exercises the settings root, which combines one global file with a file per quality level. Tests
 * write small XML files into the fixture's folder, build a QuorvinSettings on it, call Load or
 * ReLoad, and inspect the levels in memory and the files on disk. Levels 0 to 4, 9 and 10 have
 * settings of their own, while 5 to 8 are multi-quality levels whose values are worked out from
 * the profiles listed in the global file. Later tests use the shipped default files, also as the
 * source that replaces damaged files or refused picture sizes.
 */
#include "settings/QuorvinSettings.h"
#include "settings/LevelName.h"
#include "settings/SettingMax.h"

#include "settings/SettingsFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using settings::QuorvinSettings;
using settings::SettingsLevelType;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Builds the text of a level file. The arguments are inserted unescaped, so they may hold whole
// elements but must be well-formed themselves.
std::string Level(const std::string& general, const std::string& h264 = "",
                  const std::string& version = "20.2.39") {
    return "<?xml version=\"1.0\"?><settings><version>" + version + "</version><general>" + general +
           "</general><h264>" + h264 + "</h264></settings>";
}

// Builds a profile list for the global file. For example, name "a" with profile "b" gives
// <a><quality>b</quality></a>.
std::string List(const std::string& name, std::initializer_list<const char*> profiles) {
    std::string text = "<" + name + ">";
    for (const char* profile : profiles)
        text += std::string("<quality>") + profile + "</quality>";
    return text + "</" + name + ">";
}

class QuorvinSettingsTest : public testing::Test {
protected:
    void WriteGlobal(const std::string& items, const std::string& version = "20.2.39") {
        folder.write("ostrivane_global.xml",
                     "<settings><version>" + version + "</version><global>" + items + "</global></settings>");
    }
    // Gives the single levels values that tell them apart. Medium is deliberately narrower than
    // normal (480 against 640), so taking the largest value differs from taking that of the
    // highest level. Several items are left out on purpose, to show how combining treats missing
    // ones.
    void WriteSingleLevels() {
        folder.write("level_mobile.xml", Level("<frames_per_second>15000</frames_per_second><widget_width>320"
                                               "</widget_width><audio_samples_per_seconds>11025"
                                               "</audio_samples_per_seconds>",
                                               "<video_bitrate>200</video_bitrate><vbr>false</vbr>"));
        folder.write("level_normal.xml", Level("<frames_per_second>29970</frames_per_second><widget_width>640"
                                               "</widget_width>",
                                               "<video_bitrate>500</video_bitrate><vbr>true</vbr>"));
        folder.write("level_medium.xml",
                     Level("<frames_per_second>25000</frames_per_second><widget_width>480"
                           "</widget_width><keyFramesEvery>50</keyFramesEvery>",
                           "<video_bitrate>800</video_bitrate><high_profile>true</high_profile>"));
        folder.write("level_high.xml",
                     Level("<widget_width>960</widget_width>", "<video_bitrate>1500</video_bitrate>"));
        folder.write("level_hd.xml",
                     Level("<widget_width>1280</widget_width>", "<video_bitrate>2500</video_bitrate>"));
        folder.write("level_game.xml", Level("<widget_width>640</widget_width>"));
        folder.write("level_custom.xml", Level("<widget_width>1</widget_width>"));
    }

    SettingsFolder folder;
};

} // namespace

TEST_F(QuorvinSettingsTest, MultiQualityLevelsAreCombinedFromTheirProfiles) {
    WriteSingleLevels();
    WriteGlobal(
        List("medium_mobile", {"medium quality", "MOBILE QUALITY", "Mobile"}) +
        List("high_med_mobile", {"High Quality", "Medium Quality", "Mobile Quality"}) +
        List("hd_med_mobile", {"HD Quality", "Medium Quality", "Mobile Quality"}) +
        List("hd_high_med_mobile", {"HD Quality", "High Quality", "Medium Quality", "Mobile Quality"}));
    // This is the file of level 5 itself. Its three items show which values survive combining: the
    // sample rate and fast_rc stay, while iphone_stream is overwritten with true.
    folder.write("level_high_mob.xml", Level("<audio_samples_per_seconds>44100</audio_samples_per_seconds>"
                                             "<iphone_stream>false</iphone_stream>",
                                             "<fast_rc>true</fast_rc>"));
    QuorvinSettings root(folder.path());
    root.Load();

    EXPECT_THAT(root.GetMultiQualityProfiles(5), ElementsAre(settings::LEVEL_MEDIUM, settings::LEVEL_MOBILE))
        << "case does not matter, list order holds, a partial name matches nothing";
    // The profiles of all lists are joined without repeats, in the order they are first met: level
    // 5 gives 2 and 0, level 6 adds 3, level 7 adds 4.
    EXPECT_THAT(root.GetAllMultiQualityProfiles(), ElementsAre(2, 0, 3, 4));
    // Level 1 is a single level, so it has no profiles even though the lists exist.
    EXPECT_TRUE(root.GetMultiQualityProfiles(1).empty());
    EXPECT_EQ(root.GetHighestProfileForMultiQualityLevel(7), settings::LEVEL_HD);
    EXPECT_EQ(root.GetLowestProfileForMultiQualityLevel(7), settings::LEVEL_MOBILE);

    auto general = root.GetGeneralLevel(5);
    // Level 5 combines medium and mobile, taking the larger value per item: 25000 over 15000
    // frames, width 480 over 320, bitrate 800 over 200. The key frame interval of 50 comes from
    // medium alone, as mobile has none.
    EXPECT_EQ(general->GetItemContent("frames_per_second"), "25000");
    EXPECT_EQ(general->Widget_width(), 480);
    EXPECT_EQ(general->KeyFramesEvery(), 50);
    EXPECT_EQ(general->GetItemContent("iphone_stream"), "true");
    EXPECT_EQ(general->Audio_samples_per_seconds(), 44100) << "the level keeps its own sample rate";
    EXPECT_EQ(root.GetH264Level(5)->Video_bitrate(), 800);
    // Mobile says false and medium has no such item, so no profile switches it on.
    EXPECT_FALSE(root.GetH264Level(5)->VBR());
    EXPECT_TRUE(root.GetH264Level(5)->HighProfile());
    EXPECT_TRUE(root.GetH264Level(5)->FastRC()) << "fast_rc keeps the file's value";
    // Combining goes through the normal setters, so a level whose file held other values counts as
    // customized right after loading.
    EXPECT_TRUE(general->IsCustomized()) << "customizing writes changed the stored texts";
    EXPECT_EQ(root.GetH264Level(8)->Video_bitrate(), 2500);
    EXPECT_EQ(root.GetGeneralLevel(8)->Widget_width(), 1280);
}

TEST_F(QuorvinSettingsTest, FrameRatesAndFlagsTakeTheLargestProfile) {
    WriteSingleLevels();
    // Neither profile here is medium, so the larger values all come from normal: 29970 frames and
    // width 640.
    WriteGlobal(List("medium_mobile", {"Mobile Quality", "Normal Quality"}));
    QuorvinSettings root(folder.path());
    root.Load();
    EXPECT_EQ(root.GetGeneralLevel(5)->GetItemContent("frames_per_second"), "29970");
    EXPECT_EQ(root.GetGeneralLevel(5)->Widget_width(), 640);
    // A flag is on as soon as one profile has it on: mobile stores false, normal true.
    EXPECT_TRUE(root.GetH264Level(5)->VBR());

    const std::vector<SettingsLevelType> none;
    // The last argument is the starting value. With an empty range nothing is compared, and it
    // comes back as it is.
    EXPECT_EQ(settings::GeneralSettingMax(root, &settings::GeneralSettings::Widget_width, none.begin(),
                                          none.end(), 7),
              7);
    // The widths are 320, 640 and 480, so the largest is in the middle and cannot be found by
    // taking the first or last.
    const std::vector<SettingsLevelType> three = {settings::LEVEL_MOBILE, settings::LEVEL_NORMAL,
                                                  settings::LEVEL_MEDIUM};
    EXPECT_EQ(settings::GeneralSettingMax(root, &settings::GeneralSettings::Widget_width, three.begin(),
                                          three.end(), 0),
              640);
}

TEST_F(QuorvinSettingsTest, MultiQualityLevelWithoutListGetsNoProfiles) {
    QuorvinSettings root(folder.path());
    root.Load();
    EXPECT_TRUE(root.GetMultiQualityProfiles(6).empty());
    // With no profiles the answers are 0 for the highest and 9 for the lowest, so the highest lies
    // below the lowest. Callers that need real profiles must check that the list is not empty
    // first.
    EXPECT_EQ(root.GetHighestProfileForMultiQualityLevel(6), settings::LEVEL_MOBILE);
    EXPECT_EQ(root.GetLowestProfileForMultiQualityLevel(6), settings::LEVEL_GAME);
    EXPECT_EQ(root.GetGeneralLevel(6)->Widget_width(), 0);
    // The fixed value is written even though there was nothing to combine.
    EXPECT_EQ(root.GetGeneralLevel(6)->GetItemContent("iphone_stream"), "true");
}

TEST_F(QuorvinSettingsTest, CurrentLevelIsCopiedToCustomOnlyFromASingleLevel) {
    WriteSingleLevels();
    QuorvinSettings root(folder.path());
    root.Load();
    // Read after Load, so the comparison below sees only what the copying does.
    const std::string customBefore = folder.read("level_custom.xml");

    // Level 10 is the custom level itself and level 6 is a multi-quality one. Neither is a valid
    // source, so the file must stay the same byte for byte.
    for (int unchanged : {10, 6}) {
        root.SetCurrentSettingsLevel(unchanged);
        root.CopyCurrentLevelToCustom();
        EXPECT_EQ(folder.read("level_custom.xml"), customBefore) << unchanged;
    }

    // High starts with width 960 and bitrate 1500. The bitrate is changed only in memory, so the
    // copy must take the level's present state and not its file.
    root.SetCurrentSettingsLevel(3);
    root.GetH264Level()->Video_bitrate(1700);
    EXPECT_TRUE(root.IsCurrentLevelCustomizied());
    root.CopyCurrentLevelToCustom();
    // Copying writes the custom file at once but does not switch to it; the caller has to select
    // level 10 itself.
    EXPECT_EQ(root.GetCurrentSettingsLevel(), settings::LEVEL_HIGH);
    EXPECT_THAT(folder.read("level_custom.xml"), HasSubstr("<widget_width>960</widget_width>"));
    EXPECT_THAT(folder.read("level_custom.xml"), HasSubstr("<video_bitrate>1700</video_bitrate>"));
    EXPECT_TRUE(root.GetGeneralLevel(10)->IsCustomized());
    EXPECT_EQ(root.GetGeneralLevel(10)->Widget_width(), 960);

    // The change to 1700 was never saved to level_high.xml, so rereading that file brings back
    // 1500 and clears the customized state. The custom level keeps its copy.
    root.ReLoadCurrentLevel();
    EXPECT_EQ(root.GetH264Level()->Video_bitrate(), 1500) << "the preset comes back from its file";
    EXPECT_FALSE(root.IsCurrentLevelCustomizied());
    EXPECT_EQ(root.GetGlobal()->GetItemContent("settings_level"), "3");
}

TEST_F(QuorvinSettingsTest, ReloadOfAMultiQualityCurrentLevelChangesNothing) {
    WriteSingleLevels();
    QuorvinSettings root(folder.path());
    root.Load();
    root.SetCurrentSettingsLevel(7);
    // The marker exists only in memory. A reload from file would lose it, so its survival shows
    // that the call does nothing for a multi-quality level.
    root.GetGeneralLevel()->SetItemContent("marker", "kept");
    root.ReLoadCurrentLevel();
    EXPECT_EQ(root.GetGeneralLevel()->GetItemContent("marker"), "kept");
}

TEST_F(QuorvinSettingsTest, VersionsOfGlobalAndSingleLevelsAreCompared) {
    WriteSingleLevels();
    WriteGlobal("");
    // This level would fail the comparison if it took part, since its version differs from that of
    // the other files.
    folder.write("level_hd_med_mob.xml", Level("", "", "1.0"));
    {
        QuorvinSettings root(folder.path());
        root.Load();
        EXPECT_TRUE(root.CheckXmlVersions("20.2.39")) << "multi-quality files are not compared";
        EXPECT_FALSE(root.CheckXmlVersions("20.2.40"));
    }
    // Written after the first root is gone. A single level with another version is enough to fail
    // the whole check.
    folder.write("level_game.xml", Level("", "", "20.2.38"));
    QuorvinSettings root(folder.path());
    // The folder has been read once already, so a plain Load could answer with the earlier
    // contents. ReLoad makes it read the changed file.
    root.ReLoad();
    EXPECT_FALSE(root.CheckXmlVersions("20.2.39"));
}

TEST_F(QuorvinSettingsTest, OutOfRangeStoredLevelFallsBackToNormalWithALogLine) {
    WriteSingleLevels();
    struct Case {
        const char* stored;
        SettingsLevelType expected;
        // The value is first read as a number, then checked against the range. "99999999999" does
        // not fit an int and "junk" is no number, so both read as 0, which is in range and picks
        // level 0 without the range message. 11 and -1 are real numbers outside the range and fall
        // back to level 1.
        bool logged;
    } cases[] = {{"9", settings::LEVEL_GAME, false},
                 {"11", settings::LEVEL_NORMAL, true},
                 {"-1", settings::LEVEL_NORMAL, true},
                 {"99999999999", settings::LEVEL_MOBILE, false},
                 {"junk", settings::LEVEL_MOBILE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case gets a fresh folder, so nothing stored or read for one case can reach the
        // next.
        SettingsFolder own;
        own.write("ostrivane_global.xml", std::string("<settings><global><settings_level>") + c.stored +
                                              "</settings_level></global></settings>");
        QuorvinSettings root(own.path());
        root.Load();
        testing::internal::CaptureStdout();
        root.SelectStoredSettingsLevel();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(root.GetCurrentSettingsLevel(), c.expected);
        EXPECT_EQ(log.find("is outside 0 to 10, using level 1") != std::string::npos, c.logged) << log;
        EXPECT_TRUE(root.GetGeneralLevel());
        // The chosen level is written back to the item, so a bad text such as "junk" or "11" is
        // replaced by "0" or "1".
        EXPECT_EQ(root.GetGlobal()->GetItemContent("settings_level"), std::to_string(c.expected));
    }
}

TEST_F(QuorvinSettingsTest, UnknownLevelTypeIsAnsweredWithTheNormalLevel) {
    QuorvinSettings root(folder.path());
    root.Load();
    testing::internal::CaptureStdout();
    // Both calls must return the same object, not just equal settings: a change made through the
    // unknown number lands in the normal level.
    EXPECT_EQ(root.GetGeneralLevel(42), root.GetGeneralLevel(1));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("no quality level 42"));
    EXPECT_FALSE(settings::IsVirtualQualityLevel(42));
    for (int type = 0; type < settings::LEVELS_COUNT; ++type)
        EXPECT_EQ(settings::IsVirtualQualityLevel(type), type >= 5 && type <= 8) << type;
}

TEST_F(QuorvinSettingsTest, DamagedGlobalFileIsKeptAndTheProgramGoesOnWithDefaults) {
    WriteSingleLevels();
    // The closing tags of global and settings are missing, so the text cannot be parsed, although
    // the items in it look complete.
    const std::string damaged = "<settings><global><user_name>abc</user_name><savetofile>no</savetofile>";
    folder.write("ostrivane_global.xml", damaged);
    QuorvinSettings root(folder.path());
    testing::internal::CaptureStdout();
    root.Load();
    root.SelectStoredSettingsLevel();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_THAT(log, HasSubstr("cannot parse " + folder.file("ostrivane_global.xml")));
    EXPECT_THAT(log, HasSubstr("damaged file kept as " + folder.file("ostrivane_global.xml.broken")));
    EXPECT_EQ(folder.read("ostrivane_global.xml.broken"), damaged);
    EXPECT_EQ(root.GetCurrentSettingsLevel(), settings::LEVEL_MOBILE) << "an empty stored level counts as 0";
    // The damaged text says "no", yet the fallback of true is returned. This shows that no item is
    // salvaged from a file that fails to parse.
    EXPECT_TRUE(root.GetGlobal()->GetItemValue("savetofile", true));
    EXPECT_EQ(root.GetGeneralLevel(1)->Widget_width(), 640) << "the other files are unaffected";
    // Saving creates a new global file under the usual name and must leave the kept copy alone, as
    // it is the only remaining record of the old settings.
    root.Save();
    EXPECT_TRUE(folder.exists("ostrivane_global.xml"));
    EXPECT_EQ(folder.read("ostrivane_global.xml.broken"), damaged);
}

TEST_F(QuorvinSettingsTest, ShippedDefaultFilesLoadCompleteAndCurrent) {
    const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
    const QStringList files = shipped.entryList({QStringLiteral("*.xml")}, QDir::Files);
    // One global file plus one for each of the levels 0 to 10 makes 12. A new level needs its file
    // in the resources and a new count here.
    ASSERT_EQ(files.size(), 12) << files.join(' ').toStdString();
    for (const QString& name : files)
        ASSERT_TRUE(
            QFile::copy(shipped.filePath(name), QString::fromStdString(folder.file(name.toStdString()))));

    QuorvinSettings root(folder.path());
    testing::internal::CaptureStdout();
    root.Load();
    root.SelectStoredSettingsLevel();
    // Silence means that no shipped file was missing, damaged or out of range, as each of these
    // would be reported.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(root.CheckXmlVersions("20.2.39"));
    EXPECT_EQ(root.GetCurrentSettingsLevel(), settings::LEVEL_NORMAL);
    EXPECT_THAT(root.GetMultiQualityProfiles(5), ElementsAre(2, 0));
    EXPECT_THAT(root.GetMultiQualityProfiles(8), ElementsAre(4, 3, 2, 0));
    for (int type = 0; type < settings::LEVELS_COUNT; ++type) {
        SCOPED_TRACE(settings::LEVELS_NAMES[type].name);
        EXPECT_GT(root.GetGeneralLevel(type)->Widget_width(), 0);
        EXPECT_GE(root.GetGeneralLevel(type)->Frames_per_second(), 2.0);
        EXPECT_GT(root.GetH264Level(type)->Video_bitrate(), 0);
        EXPECT_GT(root.GetGeneralLevel(type)->Audio_samples_per_seconds(), 0);
        // Combining writes the largest profile values into levels 5 to 8. They stay uncustomized
        // only if the shipped files already hold the same texts, so a changed preset must be
        // carried over into the multi-quality files that list it.
        EXPECT_FALSE(root.GetGeneralLevel(type)->IsCustomized()) << "the shipped values are already combined";
        EXPECT_FALSE(root.GetH264Level(type)->IsCustomized());
    }
}

namespace {

// The program's shipped default files, copied into `into`.
void CopyShippedFiles(const SettingsFolder& into) {
    const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
    for (const QString& name : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
        ASSERT_TRUE(
            QFile::copy(shipped.filePath(name), QString::fromStdString(into.file(name.toStdString()))));
}

} // namespace

TEST_F(QuorvinSettingsTest, ADamagedLevelFileComesBackAsItsShippedCopyForThisStartAndTheNext) {
    SettingsFolder shipped;
    CopyShippedFiles(shipped);
    CopyShippedFiles(folder);
    // Cutting the file after 400 characters leaves it without its closing tags, as an interrupted
    // write would.
    const std::string damaged = folder.read("level_normal.xml").substr(0, 400);
    folder.write("level_normal.xml", damaged);

    {
        // The second argument is the folder with the shipped files. The other tests that pass none
        // get empty defaults for a damaged file; with it, the shipped copy takes its place.
        QuorvinSettings root(folder.path(), shipped.path());
        testing::internal::CaptureStdout();
        root.Load();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_THAT(log, HasSubstr("damaged file kept as " + folder.file("level_normal.xml.broken") +
                                   ", using the shipped default settings"));
        EXPECT_EQ(folder.read("level_normal.xml.broken"), damaged);
        EXPECT_EQ(root.GetGeneralLevel(settings::LEVEL_NORMAL)->Widget_width(), 640);
        EXPECT_EQ(root.GetGeneralLevel(settings::LEVEL_NORMAL)->Widget_height(), 360);
        EXPECT_EQ(root.GetH264Level(settings::LEVEL_NORMAL)->Video_bitrate(), 700);
        // The call hands over the list of reset levels and empties it, which is why the second
        // call finds nothing.
        EXPECT_THAT(root.TakeResetLevels(), ElementsAre(settings::LEVEL_NORMAL));
        EXPECT_TRUE(root.TakeResetLevels().empty()) << "each reset is told once";
        // On disk at once, before any save.
        EXPECT_THAT(folder.read("level_normal.xml"), HasSubstr("<widget_width>640</widget_width>"));
    }
    // A later start reads the file again (the store keeps what it read, so the read is forced).
    QuorvinSettings later(folder.path(), shipped.path());
    testing::internal::CaptureStdout();
    later.ReLoad();
    // The restored file must load like any other: no message names it, and no level is reported as
    // reset.
    EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("level_normal.xml")));
    EXPECT_EQ(later.GetGeneralLevel(settings::LEVEL_NORMAL)->Widget_width(), 640);
    EXPECT_TRUE(later.TakeResetLevels().empty());
}

TEST_F(QuorvinSettingsTest, APictureSizeNoEncoderTakesIsRefusedAtLoadForTheShippedOne) {
    SettingsFolder shipped;
    CopyShippedFiles(shipped);
    struct Case {
        const char* item;
        const char* text;
        int width; // as loaded; the height is the shipped 360 in each case
        bool refused;
    } cases[] = {
        {"widget_width", "-640", 640, true},     {"widget_height", "99999999", 640, true},
        {"widget_width", "15", 640, true},       {"widget_width", "4097", 640, true},
        {"widget_width", "abc", 640, true},      {"widget_width", "800px", 640, true},
        {"widget_height", "", 640, true},        {"widget_width", "16", 16, false},
        {"widget_width", " 4096 ", 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " \"" + c.text + "\"");
        SettingsFolder own;
        CopyShippedFiles(own);
        std::string text = own.read("level_normal.xml");
        const std::string open = std::string("<") + c.item + ">";
        // Finds the text just behind the opening tag and replaces it up to the next "<". In
        // <widget_width>640</widget_width> only the 640 is exchanged. The item must be present in
        // the shipped file.
        const size_t from = text.find(open) + open.size();
        text.replace(from, text.find('<', from) - from, c.text);
        own.write("level_normal.xml", text);

        QuorvinSettings root(own.path(), shipped.path());
        testing::internal::CaptureStdout();
        root.Load();
        const std::string log = testing::internal::GetCapturedStdout();
        const std::string refusal = std::string(c.item) + " \"" + c.text + "\" in " +
                                    own.file("level_normal.xml") + " is not a whole number from 16 to 4096";
        EXPECT_EQ(log.find(refusal) != std::string::npos, c.refused) << log;
        EXPECT_EQ(root.GetGeneralLevel(settings::LEVEL_NORMAL)->Widget_width(), c.width);
        EXPECT_EQ(root.GetGeneralLevel(settings::LEVEL_NORMAL)->Widget_height(), 360);
        // Only the refused number is replaced. The file could be parsed, so the level does not
        // count as reset.
        EXPECT_TRUE(root.TakeResetLevels().empty()) << "a refused size resets no file";
    }
}
