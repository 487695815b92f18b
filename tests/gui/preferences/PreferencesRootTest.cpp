// The preferences saved inside the program's own root, offscreen: the window shown as the GUI root
// shows it, the real encoders answering the video questions and the real rescaler taking the new
// size, the real stop sequence handing over what a save during a broadcast held back.

#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/main/UICommander.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EmbeddedButton.h"

#include "Commanders/ProcessorCommander.h"
#include "Commanders/RescalerCommander.h"
#include "Control/CommandCatalogue.h"
#include "application/GlobalCommander.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"

#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The preferences window holds a web view, whose engine frees some objects through a base pointer
// of another size and leaves allocations of unloaded modules at exit.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

QByteArray fileBytes(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The whole root, initialised. The web engine of the preferences' view cannot start again in a
// process once its application has ended, so the tests share one root and each uses sizes of its own.
struct RootPrefs {
    RootPrefs() {
        root.initialize();
        prefs = root.m_uiCommander->settingsCommander();
        w = prefs->settingsWindow;
    }
    // Shows the preferences as the program does, through ShowWindowsCmd; the double's record starts
    // afresh.
    void showPreferences() {
        ShowWindowsCmd show;
        show.windows = 0x10;
        root.execCommand(&show);
        bench.processEvents();
        bench.window().clear();
    }
    QByteArray file(const char* name) const { return fileBytes(QString::fromStdString(bench.folder()) + name); }
    // Lock Ratio off, the two sides and the bitrate typed, then SAVE.
    void saveSize(const char* width, const char* height, const char* bitrate) {
        w->btnTabVideo->click();
        w->checkLockRatio->setChecked(false);
        w->editOutputX->setText(QString::fromLatin1(width));
        w->editOutputY->setText(QString::fromLatin1(height));
        w->editVideoTargetBitrate->setText(QString::fromLatin1(bitrate));
        w->btnSave->click();
        bench.processEvents();
    }
    int logged(const std::string& text) const {
        const std::vector<std::string> lines = bench.logMessages();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    int rescaledWidth() const { return root.m_processorCommander->rescaler().pictureWidth(); }

    RootTestBench bench;
    GlobalCommander& root = bench.root();
    SettingsCommander* prefs = nullptr;
    SettingsWindow* w = nullptr;
};

class PreferencesInTheRoot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_rig = new RootPrefs; }
    static void TearDownTestSuite() {
        delete s_rig;
        s_rig = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(s_rig->w, nullptr);
        s_rig->showPreferences();
        ASSERT_TRUE(s_rig->w->isVisible());
    }
    static RootPrefs* s_rig;
};

RootPrefs* PreferencesInTheRoot::s_rig = nullptr;

TEST_F(PreferencesInTheRoot, ASaveWhileIdleReachesTheEncodersAndTheRescalerAndIsStoredAsAnswered) {
    RootPrefs& rig = *s_rig;
    ASSERT_NE(rig.rescaledWidth(), 644);
    // From the shipped level 1 or, after the other test, from the custom level.
    rig.saveSize("642", "361", "1200");

    EXPECT_FALSE(rig.w->isVisible()) << "SAVE hides the preferences";
    EXPECT_GE(rig.logged("Settings modify (644x362) 1200kb"), 1) << "the real encoder answered";
    EXPECT_EQ(rig.rescaledWidth(), 644);
    EXPECT_EQ(rig.bench.window().count(TryToApplyVideoSettingsCmd::kTypeId), 1);
    EXPECT_EQ(rig.bench.window().count(ApplyVideoSettingsCmd::kTypeId), 1);
    EXPECT_EQ(rig.bench.window().count(UpdateQualityComboCmd::kTypeId), 1);
    ASSERT_FALSE(rig.bench.window().windowMasks().empty());
    EXPECT_EQ(rig.bench.window().windowMasks().back(), 0x04);

    const QByteArray custom = rig.file("level_custom.xml");
    EXPECT_TRUE(custom.contains("<widget_width>644</widget_width>")) << custom.toStdString();
    EXPECT_TRUE(custom.contains("<widget_height>362</widget_height>"));
    EXPECT_TRUE(custom.contains("<video_bitrate>1200</video_bitrate>"));
    EXPECT_EQ(rig.file("level_normal.xml"), fileBytes(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources/level_normal.xml")));
    EXPECT_TRUE(rig.file("ostrivane_global.xml").contains("<settings_level>10</settings_level>"));
}

TEST_F(PreferencesInTheRoot, ASaveDuringABroadcastIsStoredAtOnceAndAppliedByTheStop) {
    RootPrefs& rig = *s_rig;
    const int before = rig.rescaledWidth();
    ASSERT_NE(before, 704);
    rig.root.m_broadcastState = 2; // broadcasting
    rig.saveSize("702", "395", "900");

    EXPECT_EQ(rig.bench.window().count(TryToApplyVideoSettingsCmd::kTypeId), 1);
    EXPECT_EQ(rig.bench.window().count(ApplyVideoSettingsCmd::kTypeId), 0);
    EXPECT_EQ(rig.rescaledWidth(), before) << "no stage changes size under a running encoder";
    EXPECT_TRUE(rig.file("level_custom.xml").contains("<widget_width>704</widget_width>"));
    EXPECT_TRUE(rig.file("level_custom.xml").contains("<widget_height>396</widget_height>"));

    // The root's own end of a stop: stopping, then finished, which sends StopBroadcastCmd.
    rig.root.m_broadcastState = 3;
    StopBroadcastFinishedCmd finished;
    rig.root.execCommand(&finished);
    rig.bench.processEvents();
    EXPECT_EQ(rig.root.m_broadcastState.load(), 0);
    EXPECT_EQ(rig.bench.window().count(StopBroadcastCmd::kTypeId), 1);
    EXPECT_EQ(rig.bench.window().count(ApplyVideoSettingsCmd::kTypeId), 1);
    EXPECT_EQ(rig.rescaledWidth(), 704);
    EXPECT_EQ(rig.logged("the saved video settings are applied now"), 1);
}

} // namespace
