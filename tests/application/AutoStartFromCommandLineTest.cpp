/*
 * Runs command-line options against a private copy of the shipped settings and checks what they
 * change during a run and what is left afterwards. Each test builds its own settings store, wraps
 * option strings as an argument vector and constructs the options object, whose constructor
 * applies them. Its destruction ends the run and puts back the temporary values, so checks inside
 * the scope see the run and checks after it see what stays stored.
 */
#include "application/AutoStartFromCommandLine.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"

#include "Arguments.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A resources folder with the shipped settings files, loaded once and saved so that later
// comparisons see only what the options changed.
class CommandLineSettings {
public:
    CommandLineSettings() {
        const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
        for (const QString& name : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::copy(shipped.filePath(name), m_dir.path() + '/' + name);
        // Built here rather than in an initializer list because m_dir is declared after root, so
        // its path exists only once the constructor body runs.
        root = std::make_unique<settings::QuorvinSettings>(m_dir.path().toStdString() + "/");
        root->Load();
        root->SelectStoredSettingsLevel();
        // These values differ from what the options later set: preview goes from true to false and
        // the channel from mine to studio, so a passing check proves a change.
        global().SetItemContent("rtmp_preview_only", "true");
        global().SetItemContent("autolive", "false"); // the option turns it on for one run
        global().SetItemContent("NoAudioWarning", "true");
        global().SetItemContent("rtmp_quorvin_channel", "mine");
        root->Save();
    }

    settings::GlobalSettings& global() { return *root->GetGlobal(); }
    // Reads from disk, not from the settings in memory, so comparisons cover what was really
    // written back. A file that cannot be opened gives an empty array.
    QByteArray globalFile() const {
        QFile file(m_dir.path() + "/ostrivane_global.xml");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool restoreRecordExists() const { return QFile::exists(m_dir.path() + "/.options_restore"); }

    std::unique_ptr<settings::QuorvinSettings> root;

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(AutoStartFromCommandLine, OptionsApplyForTheRunAndUnchosenSettingsStayUntouched) {
    CommandLineSettings store;
    const QByteArray before = store.globalFile();
    {
        // Option names match in any letter case, and -autogolive works without a value.
        Arguments args({"-channel=studio", "-QUALITY=3", "-autogolive", "-restart"});
        AutoStartFromCommandLine options(args.argc(), args.argv(), store.root.get());
        ASSERT_TRUE(options.isApplied());
        EXPECT_EQ(store.global().GetItemContent("rtmp_quorvin_channel"), "studio");
        EXPECT_EQ(store.global().GetItemContent("rtmp_preview_only"), "false");
        // The quality given is not the level itself: quality 3 selects level 6.
        EXPECT_EQ(store.root->GetCurrentSettingsLevel(), 6);
        EXPECT_EQ(store.global().GetItemContent("autolive"), "true");
        EXPECT_EQ(store.global().GetItemContent("NoAudioWarning"), "true"); // no option for it
        EXPECT_TRUE(store.restoreRecordExists()) << "kept for a run that never reaches its end";
    }
    // The closing brace above destroyed the options object, which triggers the restore; these
    // checks must stay outside that scope.
    EXPECT_EQ(store.globalFile(), before); // exactly as before the run
    EXPECT_FALSE(store.restoreRecordExists());
    EXPECT_EQ(store.root->GetCurrentSettingsLevel(), 1);
}

TEST(AutoStartFromCommandLine, UserNameAndPasswordStayStored) {
    CommandLineSettings store;
    {
        Arguments args({"-username=alice", "-password=s3cret", "-disablenoaudiowarning=false"});
        AutoStartFromCommandLine options(args.argc(), args.argv(), store.root.get());
        EXPECT_EQ(store.global().User_name(), "alice");
        EXPECT_EQ(store.global().Password(), "s3cret");
        EXPECT_EQ(store.global().GetItemContent("remember_user"), "true");
        // The value is stored as given, not inverted, despite the "disable" in the option's name.
        EXPECT_EQ(store.global().GetItemContent("NoAudioWarning"), "false");
    }
    EXPECT_EQ(store.global().User_name(), "alice");
    EXPECT_EQ(store.global().Password(), "s3cret");
    EXPECT_EQ(store.global().GetItemContent("remember_user"), "true");
    EXPECT_EQ(store.global().GetItemContent("NoAudioWarning"), "true");
    EXPECT_EQ(store.global().GetItemContent("autolive"), "false");
    EXPECT_FALSE(store.globalFile().contains("s3cret")); // stored scrambled
}

TEST(AutoStartFromCommandLine, NoRecognisedOptionChangesNothing) {
    CommandLineSettings store;
    const QByteArray before = store.globalFile();
    // -restart alone does not count as applied, nor does -autogolive once it carries a value. All
    // three lists share one store, so the file comparison after the loop covers them together.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"-restart"}, {"-autogolive=yes", "--verbose"}}) {
        Arguments args(arguments);
        AutoStartFromCommandLine options(args.argc(), args.argv(), store.root.get());
        EXPECT_FALSE(options.isApplied());
    }
    EXPECT_EQ(store.globalFile(), before);
}

// A quality that is no number, or none that fits, gets level 1 and says so, as one out of range does.
TEST(AutoStartFromCommandLine, AQualityThatIsNoNumberGetsLevelOneWithALine) {
    // No digits, twenty digits that overflow even 64 bits, and an empty value.
    for (const char* option : {"-Quality=abc", "-Quality=99999999999999999999", "-Quality="}) {
        SCOPED_TRACE(option);
        CommandLineSettings store;
        // Starting from level 0 makes the expected 1 attributable to the option.
        store.root->SetCurrentSettingsLevel(0);
        // Capture must begin before the options object exists, since its constructor prints the
        // line.
        testing::internal::CaptureStdout();
        Arguments args({option});
        AutoStartFromCommandLine options(args.argc(), args.argv(), store.root.get());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(store.root->GetCurrentSettingsLevel(), 1);
        EXPECT_NE(log.find(std::string(option) + " is not a quality (0 to 6); level 1 is used"), std::string::npos)
            << log;
    }
}
