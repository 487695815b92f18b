#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ToolkitFonts.h"

#include "Control/CommandCatalogue.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "settings/QuorvinSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "OffscreenWindowEnvironment.h"
#include "PrefsRig.h"

namespace {

// Registered while statics are initialised, so the QApplication exists before the first test
// builds a widget. GoogleTest takes ownership of the environment and deletes it; the pointer is
// kept just to give the initialiser a place to run, hence maybe_unused.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenWindowEnvironment("gui_preferences_logic_tests"));

// An encoder that answers the video questions with the real encoder's corrections and counts the
// values it is handed.
struct FakeEncoder : CommandTarget {
    explicit FakeEncoder(CommandTarget* parent) : CommandTarget(parent, "FakeEncoder") {}
    void ReceivePacket(Packet*, int) override {}
    // Both command kinds also go on to the base class, so being counted here does not take them
    // out of the normal route.
    void execCommand(Command* command) override {
        if (command->type() == TryToApplyVideoSettingsCmd::kTypeId) {
            auto* query = static_cast<TryToApplyVideoSettingsCmd*>(command);
            // CorrectVideoSettings changes its arguments in place. Working on copies keeps the
            // question's own fields as they were asked, and the corrected values go back through
            // the out fields: 642x361 is answered as 644x362.
            int width = query->width, height = query->height, bitrate = query->videoBitrate,
                keyFrames = query->keyFramesEvery;
            H264vSoftsEncoderCommander::CorrectVideoSettings(width, height, bitrate, keyFrames);
            query->outWidth = width;
            query->outHeight = height;
            query->outVideoBitrate = bitrate;
            query->outKeyFramesEvery = keyFrames;
            // Marks the question as answered, so the sender can tell the out fields from ones
            // nobody filled in.
            query->handled = true;
            ++questions;
        } else if (command->type() == ApplyVideoSettingsCmd::kTypeId) {
            // Stored by value, because the tests read the entries after the command has been
            // executed and its sender has returned.
            applied.push_back(*static_cast<ApplyVideoSettingsCmd*>(command));
        }
        CommandTarget::execCommand(command);
    }
    int questions = 0;
    std::vector<ApplyVideoSettingsCmd> applied;
};

// The rig with the fake encoder in the tree and the settings' files at hand.
struct SaveRig : PrefsRig {
    // The base rig is complete before the encoder joins the tree, so commands run while PrefsRig
    // is being built do not reach it. The records are cleared last, so the counts in a test start
    // from an already loaded window.
    explicit SaveRig(const std::function<void(PrefsRig&)>& beforeLoad = {}) : PrefsRig(beforeLoad) {
        root.addCommandTarget(&encoder);
        root.keepExecuted<UpdateQualityComboCmd>();
        root.clearRecords();
    }
    // A destructor's body runs before the members are destroyed, so the tree lets go of the
    // encoder while it still exists; the base rig and its root go after that.
    ~SaveRig() { root.removeCommandTarget(&encoder); }

    settings::QuorvinSettings& store() { return root.settings(); }
    // The folder and the name are joined without a separator, so the folder's text has to end in a
    // slash. A file that cannot be opened reads as empty bytes.
    QByteArray file(const char* name) const {
        QFile in(QString::fromStdString(root.folder()) + name);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Every settings file's bytes, to show that nothing was written.
    std::map<QString, QByteArray> files() const {
        // Keyed by file name, so comparing two of these maps finds an added or removed file as
        // well as changed bytes.
        std::map<QString, QByteArray> all;
        const QDir dir(QString::fromStdString(root.folder()));
        for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files))
            all[name] = file(name.toUtf8().constData());
        return all;
    }
    // Reads the store in memory, not the file. Tests that care about the disk use file() instead.
    std::string general(int level, const char* key) { return store().GetGeneralLevel(level)->GetItemContent(key); }
    std::string global(const char* key) { return store().GetGlobal()->GetItemContent(key); }
    // setText sends neither textEdited nor editingFinished. A test that needs the commander to
    // react must call the matching handler afterwards; one that skips it checks what Save makes of
    // the raw text.
    void type(QLineEdit* edit, const QString& text) { edit->setText(text); }
    void typeFps(const QString& text) { w->editVideoTargetFrameRate->lineEdit()->setText(text); }
    void save() { w->btnSave->click(); }

    FakeEncoder encoder{&root};
};

// The file as it lies in the source tree, used to show that a level's file in the rig's folder is
// still byte for byte the one shipped.
QByteArray shipped(const char* name) {
    QFile in(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources/") + name);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// ---- loading ----

TEST(PreferencesLoading, ControlStatesOnASingleAndAMultiQualityLevel) {
    struct Row {
        int level;
        QString width;
        bool sizeEnabled;
        QString bitrate;
        bool bitrateEnabled, keyFramesEnabled, lockEnabled, audioBitrateEnabled;
        QString firstRate;
        QStringList audioBitrates;
    };
    // Level 1 is a single quality with its own numbers. Level 7 sends several qualities at once,
    // so no one width or bitrate fits: those fields show "--" and are disabled, and the audio
    // lists hold just "Auto".
    const Row rows[] = {
        {1, "640", true, "700", true, true, true, true, "22050",
         {"64", "80", "96", "112", "128", "160", "192", "224", "320"}},
        {7, "--", false, "--", false, false, false, false, "Auto", {"Auto"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        // The level is set before the window loads its controls, so the row checks a first load
        // and not a switch between levels.
        SaveRig rig([&](PrefsRig& r) { r.root.settings().SetCurrentSettingsLevel(row.level); });
        SettingsWindow& w = *rig.w;
        EXPECT_EQ(w.editOutputX->text(), row.width);
        EXPECT_EQ(w.editOutputY->isEnabled(), row.sizeEnabled);
        EXPECT_EQ(w.editVideoTargetBitrate->text(), row.bitrate);
        EXPECT_EQ(w.editVideoTargetBitrate->isEnabled(), row.bitrateEnabled);
        // The validator follows the same flag as the enabled state: a number field has one, while
        // a field showing "--" must do without, as that text is no number.
        EXPECT_EQ(w.editVideoTargetBitrate->validator() != nullptr, row.bitrateEnabled);
        EXPECT_EQ(w.editKeyframeInterval->isEnabled(), row.keyFramesEnabled);
        EXPECT_EQ(w.checkLockRatio->isEnabled(), row.lockEnabled);
        EXPECT_EQ(w.comboAudioTargetBitrate->isEnabled(), row.audioBitrateEnabled);
        EXPECT_EQ(w.comboSamplingRate->itemText(0), row.firstRate);
        EXPECT_EQ(itemsOf(w.comboAudioTargetBitrate), row.audioBitrates);
        EXPECT_TRUE(w.editVideoTargetFrameRate->isEnabled()) << "the frame rate stays editable";
        EXPECT_TRUE(w.comboAspectRatio->isEnabled());
    }
}

TEST(PreferencesLoading, StoredOddValuesAndTheirDefaults) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> global;
        int monitors;
        QStringList renderers;
        int renderer, orientation, language;
        QString background;
        bool secondMonitor;
    };
    // The stored orientation counts from 1 and the list from 0, so "2" selects index 1, while "5"
    // has no item and leaves index -1. A recorded OpenGL crash takes OpenGl out of the list, which
    // moves Software to index 0. An unknown language falls back to index 0, English.
    const Row rows[] = {
        {"shipped", {{"effect_render_mothod", ""}}, 1, {"OpenGl", "Software", "Simple"}, 0, 0, 0, "default", false},
        {"crashed OpenGL",
         {{"opengl_crash_fail", "true"}, {"effect_render_mothod", "3"}, {"orientation_3d", "5"},
          {"language_id", "ru"}},
         2,
         {"Software", "Simple"},
         0,
         -1,
         1,
         "c.png",
         true},
        {"simple, unknown language",
         {{"effect_render_mothod", "1"}, {"orientation_3d", "2"}, {"language_id", "xx"}},
         1,
         {"OpenGl", "Software", "Simple"},
         2,
         1,
         0,
         "default",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SaveRig rig([&](PrefsRig& r) {
            for (const auto& [key, value] : row.global)
                r.root.setGlobal(key, value);
            // The store gets a full path while the label is expected to show the file name alone,
            // so "/a/b/c.png" appears as "c.png".
            if (row.background != "default")
                r.root.settings().GetGlobal()->EffectBackGroundImagePath("/a/b/" + row.background.toStdString());
            r.monitors = row.monitors;
        });
        SettingsWindow& w = *rig.w;
        EXPECT_EQ(itemsOf(w.comboEffectRenderMethod), row.renderers);
        EXPECT_EQ(w.comboEffectRenderMethod->currentIndex(), row.renderer);
        EXPECT_EQ(w.combo3DOrientation->currentIndex(), row.orientation);
        EXPECT_EQ(w.comboLanguage->currentIndex(), row.language);
        EXPECT_EQ(itemsOf(w.comboLanguage), (QStringList{"English", "Russian"}));
        EXPECT_EQ(w.labelBackground->text(), row.background);
        EXPECT_EQ(w.checkStartCapture2ndMonitor->isEnabled(), row.secondMonitor);
    }
}

TEST(PreferencesLoading, DeviceRateShowsTheDevicesRateAndDefaultsAreCreated) {
    SaveRig rig([](PrefsRig& r) { r.root.setGlobal("device_rate", "true"); });
    // Nobody answers the device's rate: 30.
    EXPECT_EQ(rig.w->editVideoTargetFrameRate->currentText(), "30");
    // The box shows the device's rate and is locked, while the commander goes on holding the
    // level's own 25. Keeping the two apart is what lets the level's rate come back when the
    // device rate is switched off.
    EXPECT_FALSE(rig.w->editVideoTargetFrameRate->isEnabled());
    EXPECT_DOUBLE_EQ(rig.commander.frameRate, 25.0) << "the level's rate";
    EXPECT_EQ(rig.global("antilag_use"), "true");
    EXPECT_EQ(rig.global("orientation_3d"), "1");
    EXPECT_EQ(rig.global("effect_render_mothod"), "4");
}

// ---- the device list ----

TEST(PreferencesVideoPage, DeviceListRows) {
    // Two special devices: one of the HD type, which brings up a message box when loaded, and one
    // certified, which sorts ahead of names that come before it in the alphabet.
    CaptureDeviceInfo hd = webcam("DV", "/dev/video5");
    hd.type = CaptureDeviceInfo::HDCAM_TYPE;
    CaptureDeviceInfo certified = webcam("Zed", "/dev/video9");
    certified.certified = true;
    struct Row {
        const char* name;
        std::vector<CaptureDeviceInfo> devices;
        std::string stored;
        QStringList items;
        int selected;
        std::string storedAfter;
        int changes;
        int boxes;
    };
    // Numbers are given after sorting, so with Zed certified the order is Zed, Cam, Cam B, and the
    // stored "/b" is found at index 2. A stored device that is gone is replaced by the first one
    // present, or by "none" if there is none, and that counts as one change. A stored "none" is a
    // choice and is left alone. When two entries share a path, the first is selected.
    const Row rows[] = {
        {"sorted, certified first", {webcam("Cam B", "/b"), certified, webcam("Cam", "/c")}, "/b",
         {"1. Zed", "2. Cam", "3. Cam B", "No Camera"}, 2, "/b", 0, 0},
        {"no devices", {}, "/b", {"No Camera"}, 0, "none", 1, 0},
        {"none stored", {webcam("Cam", "/c")}, "none", {"1. Cam", "No Camera"}, 1, "none", 0, 0},
        {"stored device absent", {webcam("Cam", "/c"), webcam("Dam", "/d")}, "/gone", {"1. Cam", "2. Dam", "No Camera"},
         0, "/c", 1, 0},
        {"same device twice", {webcam("A", "/x"), webcam("B", "/x")}, "/x", {"1. A", "2. B", "No Camera"}, 0, "/x", 0, 0},
        {"HD camera", {hd}, "/dev/video5", {"1. DV", "No Camera"}, 0, "/dev/video5", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SaveRig rig;
        rig.devices->devices = row.devices;
        rig.root.setGlobal("capture_device", row.stored);
        // The rig has already loaded once with its own devices. The list and the stored device are
        // replaced first and the controls loaded again, so the change count covers this second
        // load alone.
        rig.commander.LoadControls();
        EXPECT_EQ(rig.sourceItems(), row.items);
        EXPECT_EQ(rig.w->comboVideoSource->currentIndex(), row.selected);
        EXPECT_EQ(rig.global("capture_device"), row.storedAfter);
        EXPECT_EQ(rig.root.executedCount(SelectedDeviceChangedCmd::kTypeId), row.changes);
        EXPECT_EQ(rig.boxes().size(), size_t(row.boxes));
        // "No Camera" is the last item and its index moves with the number of devices, so the test
        // asks the commander for it. Cropping is enabled just when a real device is selected.
        const bool camera = rig.w->comboVideoSource->currentIndex() != rig.commander.noCameraIndex;
        EXPECT_EQ(rig.w->btnVideoCropping->isEnabled(), camera);
    }
}

// The device choice takes effect at once (the device buttons work on it), and CANCEL, ✕ or Escape
// put back the device the window was opened with; SAVE keeps the choice.
TEST(PreferencesVideoPage, CancelPutsBackTheDeviceChosenByMouseOrKey) {
    enum class Choice { Mouse, DownKey };
    enum class Leave { Cancel, Cross, Escape, Save };
    struct Row {
        const char* name;
        Choice choice;
        Leave leave;
        std::string storedAfter;
    };
    const Row rows[] = {
        {"mouse, CANCEL", Choice::Mouse, Leave::Cancel, "/dev/video0"},
        {"Down on the focused list, Escape", Choice::DownKey, Leave::Escape, "/dev/video0"},
        {"mouse, close cross", Choice::Mouse, Leave::Cross, "/dev/video0"},
        {"mouse, SAVE", Choice::Mouse, Leave::Save, "/dev/video1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SaveRig rig;
        rig.root.setGlobal("capture_device", "/dev/video0");
        rig.show();
        rig.w->btnTabVideo->click();
        QComboBox* source = rig.w->comboVideoSource;
        ASSERT_EQ(source->currentText(), "1. Cam A");
        // Opening the window and its video page may run commands too; dropping the records here
        // leaves the count below to the choice and its undoing.
        rig.root.clearRecords();
        // setCurrentIndex does not send activated, which Qt keeps for the user's choices, so the
        // mouse case emits it by hand. The Down key on a focused combo box sends it by itself.
        if (row.choice == Choice::Mouse) {
            source->setCurrentIndex(1);
            emit source->activated(1);
        } else {
            source->setFocus();
            QTest::keyClick(source, Qt::Key_Down);
        }
        ASSERT_EQ(rig.global("capture_device"), "/dev/video1") << "the choice takes effect at once";
        switch (row.leave) {
        case Leave::Cancel: rig.w->btnCancel->click(); break;
        case Leave::Cross: rig.w->btnClose->click(); break;
        case Leave::Escape: QTest::keyClick(rig.w, Qt::Key_Escape); break;
        case Leave::Save: rig.save(); break;
        }
        EXPECT_EQ(rig.global("capture_device"), row.storedAfter);
        // Choosing the second camera is one change. Leaving without Save puts the first one back,
        // which is told as a second change, so listeners do not stay on the abandoned device.
        EXPECT_EQ(rig.root.executedCount(SelectedDeviceChangedCmd::kTypeId), row.leave == Leave::Save ? 1 : 2)
            << "each change of the device is told";
        // Loading again stands in for the next opening: the list must select what the store holds
        // now, index 0 after a cancel and index 1 after a save.
        rig.commander.LoadControls();
        EXPECT_EQ(source->currentIndex(), row.leave == Leave::Save ? 1 : 0) << "the next opening shows it";
    }
}

TEST(PreferencesVideoPage, SizeEditsKeepTheAspect) {
    SaveRig rig;
    SettingsWindow& w = *rig.w;
    // Unlocked: the size picks the aspect item.
    w.checkLockRatio->setChecked(false);
    // The match has some tolerance: 850x480 is 1.771 and 848x480 is 1.767, and both count as 16:9,
    // which is 1.778. A shape near no listed ratio becomes a custom item with two decimals, as
    // 1000x500 gives 2.00:1.
    for (const auto& [width, height, item] : std::vector<std::tuple<int, int, QString>>{
             {848, 480, "16:9"}, {850, 480, "16:9"}, {640, 480, "4:3"}, {1000, 500, "Custom (2.00:1)"}}) {
        rig.type(w.editOutputX, QString::number(width));
        rig.type(w.editOutputY, QString::number(height));
        rig.commander.oneditOutputYEdited();
        EXPECT_EQ(w.comboAspectRatio->currentText(), item) << width << "x" << height;
    }
    // Locked 16:9: the other side follows, inside the limits.
    w.checkLockRatio->setChecked(true);
    w.comboAspectRatio->setCurrentIndex(1);
    rig.commander.oncomboAspectRatioActivated(1);
    // A plain 16:9 would make 848 wide 477 high, yet 480 is expected, the same pair that the
    // unlocked case above names 16:9.
    rig.type(w.editOutputX, "848");
    rig.commander.oneditOutputXEdited();
    EXPECT_EQ(w.editOutputY->text(), "480");
    // A height of 1000 would need a width of about 1778, beyond the limit of 1600. The width stops
    // at 1600 and the edited height is pulled down to 900 to keep the ratio.
    rig.type(w.editOutputY, "1000");
    rig.commander.oneditOutputYEdited();
    EXPECT_EQ(w.editOutputX->text(), "1600");
    EXPECT_EQ(w.editOutputY->text(), "900");
    // An empty field counts as too small and is raised to 32. The new text is selected, so the
    // user's next key replaces it.
    rig.type(w.editOutputX, "");
    rig.commander.oneditOutputXEdited();
    EXPECT_EQ(w.editOutputX->text(), "32");
    EXPECT_EQ(w.editOutputX->selectedText(), "32");
    // Picking 16:9 sets the height even unlocked.
    w.checkLockRatio->setChecked(false);
    // The ratio handler is called directly, with no edit finished on the size fields: 640 * 9 / 16
    // = 360.
    rig.type(w.editOutputX, "640");
    rig.commander.oncomboAspectRatioActivated(1);
    EXPECT_EQ(w.editOutputY->text(), "360");
}

TEST(PreferencesVideoPage, FrameRateAndDeviceRate) {
    SaveRig rig;
    SettingsWindow& w = *rig.w;
    // 75 is above the upper limit of 60, so finishing the edit writes 60 back and selects it for
    // retyping.
    rig.typeFps("75");
    rig.commander.oneditVideoTargetFrameRateEdited();
    EXPECT_EQ(w.editVideoTargetFrameRate->currentText(), "60");
    EXPECT_EQ(w.editVideoTargetFrameRate->lineEdit()->selectedText(), "60");
    rig.typeFps("29.97");
    rig.commander.oneditVideoTargetFrameRateEdited();
    EXPECT_DOUBLE_EQ(rig.commander.frameRate, 29.97);
    // Ticking the device rate shows 30, as no device answers, but must not overwrite the 29.97
    // held by the commander. Unticking shows that value again.
    w.checkDeviceRate->setChecked(true);
    rig.commander.oncheckDeviceRatePressed();
    EXPECT_EQ(w.editVideoTargetFrameRate->currentText(), "30");
    EXPECT_FALSE(w.editVideoTargetFrameRate->isEnabled());
    w.checkDeviceRate->setChecked(false);
    rig.commander.oncheckDeviceRatePressed();
    EXPECT_EQ(w.editVideoTargetFrameRate->currentText(), "29.97");
}

TEST(PreferencesVideoPage, CopySourceWithoutAnAnsweringDevice) {
    SaveRig rig;
    // The button is available with the ratio unlocked, and the handler has to run for it to become
    // enabled. With no device to answer, the click must end in one message and leave the width at
    // its loaded 640.
    rig.w->checkLockRatio->setChecked(false);
    rig.commander.oncheckLockRatioPressed();
    ASSERT_TRUE(rig.w->btnCopySource->isEnabled());
    rig.w->btnCopySource->click();
    EXPECT_EQ(rig.boxes(), (std::vector<std::string>{"Error opening camera: Your camera might be locked\nby another program."}));
    EXPECT_EQ(rig.w->editOutputX->text(), "640");
}

// ---- the audio page ----

TEST(PreferencesAudioPage, BitrateFollowsRateAndChannels) {
    // The value is written without marking the level as customised, so the later check on that
    // mark sees just what the window did. 320 is a bitrate that stereo offers and mono does not.
    SaveRig rig([](PrefsRig& r) { r.root.settings().GetGeneralLevel()->SetItemContentNoCustomize("audio_bitrate", "320"); });
    SettingsWindow& w = *rig.w;
    EXPECT_EQ(w.comboAudioTargetBitrate->currentText(), "320");
    w.comboAudioChannels->setCurrentIndex(1); // mono
    rig.commander.oncomboAudioChannelsActivated(1);
    EXPECT_EQ(itemsOf(w.comboAudioTargetBitrate).size(), 8);
    EXPECT_EQ(w.comboAudioTargetBitrate->currentText(), "32") << "320 is not offered for mono";
    // The channel count goes into the store as soon as it is picked, without turning the preset
    // into a customised level. Cancel therefore has to write the loaded count back; closing alone
    // would leave mono stored.
    EXPECT_EQ(rig.general(1, "audio_num_channels"), "1") << "written at once";
    EXPECT_FALSE(rig.store().IsCurrentLevelCustomizied());
    w.btnCancel->click();
    EXPECT_EQ(rig.general(1, "audio_num_channels"), "2") << "Cancel puts the loaded count back";
    EXPECT_EQ(rig.root.postedCount(ShowAudioMixerCmd::kTypeId), 1);
}

TEST(PreferencesAudioPage, AStoredRateTheListLacksIsKept) {
    // 11025 is not among the rates offered for a single level. The load adds it at the front of
    // the list, so the box can show the stored value and an untouched Save finds nothing changed
    // and stays on the preset.
    SaveRig rig([](PrefsRig& r) {
        auto general = r.root.settings().GetGeneralLevel();
        general->SetItemContentNoCustomize("audio_samples_per_seconds", "11025");
        general->SetItemContentNoCustomize("audio_bitrate", "24");
    });
    SettingsWindow& w = *rig.w;
    EXPECT_EQ(itemsOf(w.comboSamplingRate), (QStringList{"11025", "22050", "44100", "48000"}));
    EXPECT_EQ(w.comboSamplingRate->currentText(), "11025");
    EXPECT_EQ(w.comboAudioTargetBitrate->currentText(), "24");
    rig.save();
    EXPECT_EQ(rig.store().GetCurrentSettingsLevel(), settings::LEVEL_NORMAL) << "nothing changed";
    EXPECT_EQ(rig.general(1, "audio_samples_per_seconds"), "11025");
    EXPECT_EQ(rig.general(1, "audio_bitrate"), "24");

    // A rate with no bitrate list leaves the stored bitrate alone.
    SaveRig odd([](PrefsRig& r) {
        // 8000 with three channels has no bitrates to offer, so the list is empty and has no
        // current text. Save must then keep the stored 96 and not write an empty value. The level
        // is asked for after the save, so the check holds whichever level is current by then.
        auto general = r.root.settings().GetGeneralLevel();
        general->SetItemContentNoCustomize("audio_samples_per_seconds", "8000");
        general->SetItemContentNoCustomize("audio_num_channels", "3");
    });
    EXPECT_EQ(odd.w->comboAudioTargetBitrate->count(), 0);
    odd.save();
    EXPECT_EQ(odd.general(odd.store().GetCurrentSettingsLevel(), "audio_bitrate"), "96");
}

TEST(PreferencesAudioPage, MasterVolumeIsStoredAtOnceAndCancelUndoesIt) {
    SaveRig rig;
    const std::string loaded = rig.global("AudioMasterVolume");
    // The box is set to the opposite of whatever was loaded, so the test does not depend on the
    // default in the settings files.
    rig.w->checkAudioMaster->setChecked(loaded != "true");
    rig.commander.oncheckAudioMasterPressed();
    EXPECT_EQ(rig.global("AudioMasterVolume"), loaded != "true" ? "true" : "false");
    rig.w->btnCancel->click();
    EXPECT_EQ(rig.global("AudioMasterVolume"), loaded) << "Cancel puts the loaded value back";
}

// The grabber's answer to the mixer's capture request.
struct FakeGrabber : CommandTarget {
    explicit FakeGrabber(CommandTarget* parent) : CommandTarget(parent, "FakeGrabber") {}
    void ReceivePacket(Packet*, int) override {}
    void execCommand(Command* command) override {
        if (command->type() == AudioGrabberStartForSettingCmd::kTypeId) {
            ++starts;
            // The answer travels back inside the command, so the sender can read it once
            // execCommand returns. Setting starting to false plays a capture that fails.
            static_cast<AudioGrabberStartForSettingCmd*>(command)->started = starting;
        }
        CommandTarget::execCommand(command);
    }
    int starts = 0;
    bool starting = true;
};

TEST(PreferencesAudioPage, MixerButtonOnlyBeforeABroadcast) {
    struct Row {
        const char* name;
        int state;
        bool grabberStarts;
        int clicks;
        int starts, mixers, stateAfter;
        size_t boxes;
    };
    // A click at state 0 starts the capture, posts the mixer and leaves state 5, so a second click
    // finds a state other than 0 and does nothing. During a broadcast, state 2, the grabber is not
    // even asked. If the capture fails, the state stays 0, no mixer is posted and one box is
    // shown.
    const Row rows[] = {
        {"idle", 0, true, 1, 1, 1, 5, 0},
        {"second click", 0, true, 2, 1, 1, 5, 0},
        {"broadcasting", 2, true, 1, 0, 0, 2, 0},
        {"capture does not start", 0, false, 1, 1, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SaveRig rig;
        FakeGrabber grabber(&rig.root);
        rig.root.addCommandTarget(&grabber);
        grabber.starting = row.grabberStarts;
        rig.root.setBroadcastState(row.state);
        for (int i = 0; i < row.clicks; ++i)
            rig.w->btnAudioMixerSpawner->click();
        EXPECT_EQ(grabber.starts, row.starts);
        EXPECT_EQ(rig.root.postedCount(ShowAudioMixerCmd::kTypeId), row.mixers);
        EXPECT_EQ(rig.root.broadcastState(), row.stateAfter);
        EXPECT_EQ(rig.boxes().size(), row.boxes);
        if (row.mixers) {
            const auto mixer = rig.root.postedOf<ShowAudioMixerCmd>().front();
            // The mixer opened from here must stop the capture when it closes, since the button
            // started it, and must not save on hiding, since saving belongs to this window's own
            // Save and Cancel.
            EXPECT_TRUE(mixer.show && mixer.stopGrabberOnClose && !mixer.saveOnHide);
            EXPECT_EQ(mixer.parent, rig.w);
        }
        // The grabber is a local declared after the rig, so it is destroyed first. It has to leave
        // the tree before the loop body ends, or the root would hold a pointer to a dead object.
        rig.root.removeCommandTarget(&grabber);
    }
}

// ---- general and desktop pages ----

TEST(PreferencesPages, GoLiveDependantsAndConfigureAddress) {
    SaveRig rig;
    SettingsWindow& w = *rig.w;
    for (bool automatic : {true, false}) {
        // Ticked first, so that the handler's clearing can be seen. The three dependent boxes are
        // cleared whichever way go-live is switched; just their enabled state follows it.
        w.checkOnDemand->setChecked(true);
        w.checkGoLiveAutomatically->setChecked(automatic);
        rig.commander.oncheckGoLiveAutomaticallyPressed();
        for (CheckBox* box : {w.checkOnDemand, w.checkAutoPilot, w.checkChannelPage}) {
            EXPECT_FALSE(box->isChecked());
            EXPECT_EQ(box->isEnabled(), automatic);
        }
    }
    // The channel name is percent-encoded: a space becomes %20 and & becomes %26, which would
    // otherwise end the name parameter. An empty name still opens the page, with an empty
    // parameter. The opener is made to fail for the second click alone, so one error box is
    // expected for two addresses.
    rig.root.setGlobal("account_host", "https://accounts.example.net");
    rig.root.setGlobal("rtmp_quorvin_channel", "My show & more");
    w.btnConfigure->click();
    rig.root.setGlobal("rtmp_quorvin_channel", "");
    rig.openerAnswer = false;
    w.btnConfigure->click();
    EXPECT_EQ(rig.opened, (std::vector<std::string>{
                              "https://accounts.example.net/myaccount/configurechannel?name=My%20show%20%26%20more",
                              "https://accounts.example.net/myaccount/configurechannel?name="}));
    EXPECT_EQ(rig.boxes(), (std::vector<std::string>{"Error: Unable to open web page"}));
}

// The keyboard toggles every box as the mouse does: Space runs the box's handler with the new
// state, so what a handler stores at once and the boxes it enables follow what the box shows, and
// Save stores each box as shown. The go-live box comes first: it enables the three after it.
TEST(PreferencesKeyboard, EachBoxToggledBySpaceIsStoredAsItShows) {
    SaveRig rig;
    rig.show();
    SettingsWindow& w = *rig.w;
    // Starts with go-live off and its three dependants disabled. Space on the first row must then
    // enable them through the handler, or the isEnabled assertion stops the test at the second
    // row. The row order matters for this reason.
    w.checkGoLiveAutomatically->setChecked(false);
    rig.commander.oncheckGoLiveAutomaticallyPressed();
    const struct {
        CheckBox* SettingsWindow::*box;
        const char* key;
    } rows[] = {
        {&SettingsWindow::checkGoLiveAutomatically, "autolive"},
        {&SettingsWindow::checkOnDemand, "vod"},
        {&SettingsWindow::checkAutoPilot, "autopilot"},
        {&SettingsWindow::checkChannelPage, "autorecord"},
        {&SettingsWindow::checkAntiLag, "antilag_use"},
        {&SettingsWindow::checkAutoCrop, "camera_auto_crop"},
        {&SettingsWindow::checkAllowSpiking, "allow_skiping"},
        {&SettingsWindow::checkShowColorCorrection, "show_color_correction_window"},
        {&SettingsWindow::checkCameraAudio, "AudioMuteCam"},
        {&SettingsWindow::checkScreenAudio, "AudioMuteScreen"},
        {&SettingsWindow::checkAudioMaster, "AudioMasterVolume"},
        {&SettingsWindow::checkShowMouse, "g_recordcursor"},
        {&SettingsWindow::checkHighlightMouse, "g_highlightcursor"},
        {&SettingsWindow::checkMinimizeWindow, "minimizeOnStart"},
        {&SettingsWindow::checkRecordOnlyHighest, "record_only_highest"},
        {&SettingsWindow::checkQualitySuggestion, "neverresolutionscreen"},
        {&SettingsWindow::checkLanguage, "language_selection"},
        {&SettingsWindow::checkRestartStream, "restart_stream"},
        {&SettingsWindow::check3DLive, "enable_3d_streaming"},
    };
    std::map<std::string, bool> shown;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        CheckBox& box = *(w.*row.box);
        ASSERT_TRUE(box.isEnabled());
        const bool before = box.isChecked();
        QTest::keyClick(&box, Qt::Key_Space);
        EXPECT_NE(box.isChecked(), before);
        // Noted right after the key press and compared again after Save, so a box that a later
        // handler changes behind the user's back would show up as a mismatch.
        shown[row.key] = box.isChecked();
    }
    EXPECT_EQ(rig.global("AudioMasterVolume"), shown["AudioMasterVolume"] ? "true" : "false")
        << "stored at once";
    for (CheckBox* dependant : {w.checkOnDemand, w.checkAutoPilot, w.checkChannelPage})
        EXPECT_EQ(dependant->isEnabled(), shown["autolive"]);
    rig.save();
    for (const auto& row : rows)
        EXPECT_EQ(rig.global(row.key), shown[row.key] ? "true" : "false") << row.key;
}

// The language is chosen at the start: a save that changes it says so once, a save that keeps it
// says nothing.
TEST(PreferencesSave, AnotherLanguageSaysItAppliesAtTheNextStart) {
    SaveRig rig;
    SettingsWindow& w = *rig.w;
    const std::string note = "Language: The language you chose applies\nthe next time Ostrivane starts.";
    struct Step {
        const char* what;
        bool chosen;
        int language;
        bool noted;
    };
    // The tick and the list together make up the choice. In the last step the list stays at index
    // 0, but unticking the box still changes how the language is chosen, so the note is due.
    const Step steps[] = {
        {"nothing changed", false, 0, false},
        {"Russian chosen", true, 1, true},
        {"saved again as it is", true, 1, false},
        {"English chosen", true, 0, true},
        {"the choice left to the system", false, 0, true},
    };
    size_t boxes = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        w.checkLanguage->setChecked(step.chosen);
        w.comboLanguage->setCurrentIndex(step.language);
        rig.save();
        const std::vector<std::string> shown = rig.boxes();
        // The rig's boxes add up over the steps, so each step compares the growth: one more if a
        // note is due, none otherwise. The assertion also guards the back() below against an empty
        // list.
        ASSERT_EQ(shown.size(), boxes + (step.noted ? 1 : 0));
        if (step.noted) {
            EXPECT_EQ(shown.back(), note);
        }
        boxes = shown.size();
    }
    EXPECT_EQ(rig.global("language_id"), "eng");
}

// Escape in the window is CANCEL: the main window alone is asked for and nothing toggled is stored.
TEST(PreferencesKeyboard, EscapeIsCancel) {
    SaveRig rig;
    // Asked for before the window is shown, as the test needs the command's windows field and not
    // just a count.
    rig.root.keepExecuted<ShowWindowsCmd>();
    rig.show();
    const std::string before = rig.global("restart_stream");
    QTest::keyClick(rig.w->checkRestartStream, Qt::Key_Space);
    QTest::keyClick(rig.w, Qt::Key_Escape);
    EXPECT_EQ(rig.root.logCount("CANCEL"), 1);
    const auto shown = rig.root.executed<ShowWindowsCmd>();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().windows, 0x04);
    EXPECT_EQ(rig.global("restart_stream"), before);
}

TEST(PreferencesPages, RecordingFolderIsProbedWithoutTouchingUserFiles) {
    SaveRig rig;
    const QString folder = QString::fromStdString(rig.root.folder());
    // A plain file cannot have anything below it, so "plain_file/below" is refused even when the
    // tests run as a user who may write everywhere.
    QFile regular(folder + "plain_file");
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    // A file of the user's with a likely probe name. The write test must neither overwrite nor
    // delete it, so its content is read back at the end.
    QFile users(folder + "test_file.tmp");
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("mine");
    users.close();
    const QString unwritable = folder + "plain_file/below";
    // Two answers are queued: the refused folder, then a good one without its trailing slash. The
    // refusal gives one warning and opens the chooser again, hence two asks for a single click.
    rig.choosers->folders = {unwritable, folder.chopped(1)};
    rig.w->btnChooseRecordingLocation->click();
    ASSERT_EQ(rig.choosers->folderAsks.size(), 2u);
    EXPECT_EQ(rig.choosers->folderAsks[0].title, "Choose recording folder");
    EXPECT_EQ(rig.choosers->folderAsks[0].start, folder.toStdString().c_str()) << "the stored or movies folder";
    EXPECT_EQ(rig.choosers->folderAsks[1].start, unwritable) << "opened again at the refused folder";
    EXPECT_EQ(rig.choosers->warnings, (std::vector<std::string>{"Choose recording folder: No writing access"}));
    EXPECT_EQ(rig.store().GetGlobal()->VideoSaveFolder(), folder.chopped(1).toStdString());
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    EXPECT_EQ(users.readAll(), "mine");
    // The probe must clean up after itself; hidden files are searched too, so one with a leading
    // dot would also be found.
    EXPECT_EQ(QDir(folder).entryList({"*write_probe*"}, QDir::Files | QDir::Hidden).size(), 0);
    // Cancelled: nothing changes.
    rig.w->btnChooseRecordingLocation->click();
    EXPECT_EQ(rig.store().GetGlobal()->VideoSaveFolder(), folder.chopped(1).toStdString());
}

// The background's Load opens at the user's pictures folder, or at home where there is none, never
// at the program's working folder.
TEST(PreferencesPages, BackgroundLoadOpensThePicturesFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME is moved to an empty folder so the result does not depend on the machine.
    // XDG_CONFIG_HOME moves with it, because Qt reads the user's folder names from there and a
    // real configuration could point Pictures elsewhere.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    SaveRig rig;
    rig.w->btnLoadBackground->click();
    // Created between the two clicks: the first must fall back to home and the second must find
    // the folder, so the place has to be looked up at each click and not once at the start.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    rig.w->btnLoadBackground->click();
    // The environment belongs to the whole process and later tests share it, so the old values go
    // back before the recorded asks are checked.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_EQ(rig.choosers->fileAsks.size(), 2u);
    EXPECT_EQ(rig.choosers->fileAsks[0].title, "Open Image");
    EXPECT_EQ(rig.choosers->fileAsks[0].start, home.path()) << "no pictures folder: home";
    EXPECT_EQ(rig.choosers->fileAsks[1].start, home.path() + QStringLiteral("/Pictures"));
}

TEST(PreferencesPages, BackgroundLoadAndRemoveReachTheSettingsAtSave) {
    SaveRig rig;
    // One answer is queued, so the first Load gets a picture and the Load after Remove is a
    // cancelled one, which must leave the label at "default".
    rig.choosers->files = {"/pictures/holiday/beach.png"};
    rig.w->btnLoadBackground->click();
    EXPECT_EQ(rig.w->labelBackground->text(), "beach.png");
    EXPECT_EQ(rig.global("effect_background_image_path"), "") << "stored only at Save";
    rig.save();
    EXPECT_EQ(rig.store().GetGlobal()->EffectBackGroundImagePath(), "/pictures/holiday/beach.png");
    rig.w->btnRemoveBackground->click();
    EXPECT_EQ(rig.w->labelBackground->text(), "default");
    rig.w->btnLoadBackground->click(); // cancelled
    EXPECT_EQ(rig.w->labelBackground->text(), "default");
    rig.save();
    EXPECT_EQ(rig.store().GetGlobal()->EffectBackGroundImagePath(), "");
}

TEST(PreferencesPages, HighlightSizeAndLogArchive) {
    SaveRig rig;
    SettingsWindow& w = *rig.w;
    const QSize natural = w.highlightCursorImage().size();
    // The field is a percentage of the cursor picture's natural size, so 50 halves both sides. 0
    // would leave no picture; it is raised to 1 and selected for retyping.
    rig.type(w.editHighlightMouse, "50");
    rig.commander.oneditHighlightMouseChanged();
    EXPECT_EQ(w.highlightOverlayImage().size(), natural / 2);
    rig.type(w.editHighlightMouse, "0");
    rig.commander.oneditHighlightMouseChanged();
    EXPECT_EQ(w.editHighlightMouse->text(), "1");
    EXPECT_EQ(w.editHighlightMouse->selectedText(), "1");

    w.btnSaveLogs->click();
    rig.logSaverAnswer = false;
    w.btnSaveLogs->click();
    EXPECT_EQ(rig.logSaves, 2);
    EXPECT_EQ(rig.boxes(), (std::vector<std::string>{"Save Logs: Your logs has been saved to the desktop as\n\"OstrivaneLogs.zip\".",
                                                     "Error: Unable to save the logs"}));
    // The saved logs are good news; the failure keeps the warning.
    const std::vector<MessageBoxCmd> boxes = rig.root.executed<MessageBoxCmd>();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].information);
    EXPECT_FALSE(boxes[1].information);
}

// ---- saving ----

TEST(PreferencesSave, ABitrateChangeOfAPresetMovesToTheCustomLevel) {
    SaveRig rig;
    ASSERT_EQ(rig.store().GetCurrentSettingsLevel(), settings::LEVEL_NORMAL);
    rig.type(rig.w->editVideoTargetBitrate, "1200");
    rig.save();
    EXPECT_EQ(rig.store().GetCurrentSettingsLevel(), settings::LEVEL_CUSTOM);
    EXPECT_EQ(rig.global("settings_level"), "10");
    EXPECT_TRUE(rig.file("level_custom.xml").contains("<video_bitrate>1200</video_bitrate>"));
    // Changing a preset must not alter the preset's own file. The edited values go to the custom
    // level, number 10, and the normal level can be chosen again as it was shipped.
    EXPECT_EQ(rig.file("level_normal.xml"), shipped("level_normal.xml"));
    EXPECT_EQ(rig.root.executedCount(UpdateQualityComboCmd::kTypeId), 1);
    const auto shows = rig.root.executed<ShowWindowsCmd>();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].windows, 0x04);
    // Save asks the encoder once and then hands it the result once. No broadcast is running here,
    // so the values are applied straight away.
    EXPECT_EQ(rig.encoder.questions, 1);
    ASSERT_EQ(rig.encoder.applied.size(), 1u);
    EXPECT_EQ(rig.encoder.applied[0].videoBitrate, 1200);
}

TEST(PreferencesSave, FrameRateOnlyStaysInThePresetAndTheEditorsValueIsStored) {
    SaveRig rig;
    // Picked from the list, never "finished": what the editor shows is what is saved.
    rig.w->editVideoTargetFrameRate->setCurrentIndex(rig.w->editVideoTargetFrameRate->findText("30"));
    rig.save();
    EXPECT_EQ(rig.store().GetCurrentSettingsLevel(), settings::LEVEL_NORMAL);
    // Rates are stored in thousandths, so 30 is written as 30000. Unlike a bitrate or a width, a
    // new frame rate does not move the preset to the custom level.
    EXPECT_TRUE(rig.file("level_normal.xml").contains("<frames_per_second>30000</frames_per_second>"));
    EXPECT_EQ(rig.file("level_custom.xml"), shipped("level_custom.xml"));
}

TEST(PreferencesSave, WithTheDeviceRateTheEditorIsNeitherCheckedNorStored) {
    SaveRig rig([](PrefsRig& r) { r.root.setGlobal("device_rate", "true"); });
    // 240 is far outside the 2 to 60 that Save normally accepts. With the device rate ticked the
    // text is the device's and not the user's, so it must neither block the save nor replace the
    // level's 25000.
    rig.typeFps("240"); // what an odd device might report
    rig.save();
    EXPECT_EQ(rig.boxes(), std::vector<std::string>{});
    EXPECT_EQ(rig.general(1, "frames_per_second"), "25000") << "the level keeps its rate";
    EXPECT_EQ(rig.global("device_rate"), "true");
}

TEST(PreferencesSave, TheEncodersAnswerIsStored) {
    SaveRig rig;
    // Unlocked, so the two typed sides stand as they are and reach the encoder as 642x361, a size
    // it has to correct.
    rig.w->checkLockRatio->setChecked(false);
    rig.type(rig.w->editOutputX, "642");
    rig.type(rig.w->editOutputY, "361");
    rig.save();
    ASSERT_EQ(rig.store().GetCurrentSettingsLevel(), settings::LEVEL_CUSTOM) << "a changed width customises";
    // The store, the file and the stages must agree on the corrected size. If Save stored the
    // typed 642, the settings would differ from what the encoder really uses.
    EXPECT_EQ(rig.general(10, "widget_width"), "644");
    EXPECT_EQ(rig.general(10, "widget_height"), "362");
    ASSERT_EQ(rig.encoder.applied.size(), 1u);
    EXPECT_EQ(rig.encoder.applied[0].width, 644);
    EXPECT_TRUE(rig.file("level_custom.xml").contains("<widget_width>644</widget_width>"));
}

TEST(PreferencesSave, AnAspectChoiceReshapesEverySingleLevel) {
    SaveRig rig;
    // Index 0 is 4:3. Each level keeps its own width and gets a new height: 640 gives 480, 424
    // gives 318, and 960 belongs to a width of 1280. The change reaches levels other than the
    // current one.
    rig.w->comboAspectRatio->setCurrentIndex(0);
    rig.commander.oncomboAspectRatioActivated(0);
    rig.save();
    EXPECT_EQ(rig.general(1, "widget_height"), "480");
    EXPECT_EQ(rig.general(0, "widget_height"), "318") << "424 at 4:3";
    EXPECT_EQ(rig.general(3, "widget_height"), "960");
}

TEST(PreferencesSave, RefusedSavesWriteNothing) {
    struct Row {
        const char* name;
        std::function<void(SaveRig&)> edit;
        std::vector<std::string> boxes;
    };
    // Range errors are gathered into one warning, a line per failed field, and text that is no
    // number counts as out of range. The values sit just outside the limits: key frames 0 against
    // 1, width 63 against 64. Hot keys have boxes of their own.
    const Row rows[] = {
        {"ranges",
         [](SaveRig& r) {
             r.typeFps("1.5");
             r.type(r.w->editVideoTargetBitrate, "20");
         },
         {"Warning: Target frame rate should be in range 2-60\r\nBitrate should be in range 32-10000\r\n"}},
        {"every range",
         [](SaveRig& r) {
             r.typeFps("x");
             r.type(r.w->editKeyframeInterval, "0");
             r.type(r.w->editOutputX, "63");
         },
         {"Warning: Target frame rate should be in range 2-60\r\nKeyframe interval should be in range 1-300\r\n"
          "Resolution should be in range 64x64 - 1600x1200\r\n"}},
        {"empty third hot key", [](SaveRig& r) { r.w->editZoomIn->clear(); }, {"Error: Empty hotkey"}},
        {"duplicate hot keys",
         [](SaveRig& r) {
             r.w->editZoomOut->setHotKeyData({uint32_t(Qt::ControlModifier), 5, 0, 5});
             r.w->editCapture->setHotKeyData({uint32_t(Qt::ControlModifier), 5, 0, 5});
         },
         {"Warning: Hotkeys is duplicate"}},
        {"a debug key",
         [](SaveRig& r) {
             // No second field is given this combination, yet it is refused as a duplicate:
             // Ctrl+Alt+Shift with this key is already taken by the program itself.
             r.w->editCamera->setHotKeyData(
                 {uint32_t(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), 2, 0, 2});
         },
         {"Warning: Hotkeys is duplicate"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SaveRig rig;
        const auto before = rig.files();
        // A valid change made next to the faulty one. It must not slip into the store, which shows
        // that the checks are finished before the first value is written.
        rig.w->checkOnDemand->setChecked(!rig.w->checkOnDemand->isChecked());
        const std::string vod = rig.global("vod");
        row.edit(rig);
        rig.save();
        EXPECT_EQ(rig.boxes(), row.boxes);
        EXPECT_EQ(rig.files(), before);
        EXPECT_EQ(rig.global("vod"), vod) << "nothing written in memory either";
        // The encoder is not asked either: a refused save ends before the question, so
        // out-of-range numbers do not reach it.
        EXPECT_EQ(rig.encoder.questions, 0);
        EXPECT_EQ(rig.root.executedCount(ShowWindowsCmd::kTypeId), 0) << "the window stays open";
    }
}

TEST(PreferencesSave, DisabledSaveToFileAndDisabledHotKeys) {
    SaveRig rig;
    // Ticked and then disabled: a disabled box is stored as off, whatever its tick shows.
    rig.w->checkSaveVideoToFile->setChecked(true);
    rig.w->checkSaveVideoToFile->setEnabled(false);
    // Two disabled shortcuts are no duplicates.
    rig.w->editZoomIn->setHotKeyData({0, -1, 0, 4});
    rig.w->editZoomOut->setHotKeyData({0, -1, 0, 5});
    rig.save();
    EXPECT_EQ(rig.boxes(), std::vector<std::string>{});
    EXPECT_EQ(rig.global("savetofile"), "false");
    const auto keys = rig.store().GetGlobal()->Shortcuts();
    EXPECT_EQ(keys[2].keyCode, -1);
    EXPECT_EQ(keys[2].defaultKeyCode, 4);
}

TEST(PreferencesSave, MultiQualityLevelGivesTheRateToItsProfilesOnly) {
    SaveRig rig([](PrefsRig& r) { r.root.settings().SetCurrentSettingsLevel(settings::LEVEL_HD_MEDIUM_MOBILE); });
    const std::string width = rig.general(settings::LEVEL_HD, "widget_width");
    // 0 is outside the key frame range and would refuse the save on a single level. The field is
    // disabled on a multi-quality level, so its content is not checked.
    rig.type(rig.w->editKeyframeInterval, "0");
    rig.typeFps("20");
    rig.save();
    EXPECT_EQ(rig.boxes(), std::vector<std::string>{}) << "only the frame rate is checked";
    // The rate is written to the profiles the level is made of, 20 as 20000. Their sizes stay as
    // they were, and the level does not move to the custom one.
    for (settings::SettingsLevelType profile : rig.store().GetMultiQualityProfiles(settings::LEVEL_HD_MEDIUM_MOBILE))
        EXPECT_EQ(rig.general(profile, "frames_per_second"), "20000") << profile;
    EXPECT_EQ(rig.general(settings::LEVEL_HD, "widget_width"), width);
    EXPECT_EQ(rig.store().GetCurrentSettingsLevel(), settings::LEVEL_HD_MEDIUM_MOBILE);
}

TEST(PreferencesSave, DuringABroadcastTheStagesGetTheValuesAfterTheStop) {
    SaveRig rig;
    rig.root.setBroadcastState(2);
    rig.type(rig.w->editVideoTargetBitrate, "900");
    rig.save();
    // During a broadcast the encoder is still asked for its corrections, since the stored values
    // need them, but nothing is applied to the running stages.
    EXPECT_EQ(rig.encoder.questions, 1);
    EXPECT_TRUE(rig.encoder.applied.empty());
    EXPECT_TRUE(rig.file("level_custom.xml").contains("<video_bitrate>900</video_bitrate>")) << "stored at once";
    // The state goes back to 0 before the stop command is run, so the commander finds the
    // broadcast already over when it hands out the waiting values.
    rig.root.setBroadcastState(0);
    StopBroadcastCmd stop;
    rig.root.execCommand(&stop);
    // The second stop shows that the waiting values are handed over once and then forgotten: the
    // list must still hold a single entry.
    rig.root.execCommand(&stop);
    ASSERT_EQ(rig.encoder.applied.size(), 1u);
    EXPECT_EQ(rig.encoder.applied[0].videoBitrate, 900);
}

} // namespace
