/*
 * Drives the main dialog's quality, channel and device lists and its source buttons, and checks
 * what each choice leaves in the settings, on disk, in the log and on the command bus. A ListsRig
 * holds a recording root with the real settings, a scripted device list and the dialog. A test
 * prepares stored values, calls initialize(), then makes a choice by emitting the widget's signal,
 * clicking a button or calling the dialog's slot. Small command targets added to the root watch or
 * answer the commands that follow. They are removed again before they go out of scope, because the
 * root keeps pointers to them.
 */
#include "gui/main/MainDialogCommander.h"

#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/DeviceListModel.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/StyledComboBox.h"

#include "Control/ChannelInfo.h"
#include "Control/CommandCatalogue.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/sources/SourceFixtures.h"
#include "capture/CaptureManager.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "settings/QuorvinSettings.h"
#include "support/mainview/RecordingView.h"
#include "support/root/RecordingRoot.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The recording root with a certified mark, so the badge shows.
class MarkedRoot : public RecordingRoot {
public:
    // The mark only has to be a non-null image; the tests ask whether a row has a badge and do not
    // look at its pixels.
    MarkedRoot() : m_mark(8, 8, QImage::Format_ARGB32) { m_mark.fill(Qt::green); }
    // Returns a pointer to a member, so the mark lives as long as the root and no caller may
    // delete it. The argument is ignored: the same image serves both values.
    const QImage* certifiedMark(bool) override { return &m_mark; }

private:
    QImage m_mark;
};

// Stands in for the capture hardware. A test rewrites the public vector between two rebuilds of
// the list to make devices appear or vanish.
class ScriptedDevices : public CaptureManager {
public:
    // Assignment replaces whatever the caller's vector held, so an empty script gives an empty
    // list and not the previous one.
    void GetDeviceList(std::vector<CaptureDeviceInfo>& list) override { list = devices; }
    std::vector<CaptureDeviceInfo> devices;
};

// Builds one list entry. The type matters as well as the two flags: "HD CAM" instead of the
// default "WEB CAM" is what makes the device test expect a warning box when that entry is chosen.
CaptureDeviceInfo device(const char* name, const char* path, bool certified = false, bool card = false,
                         const char* type = "WEB CAM") {
    CaptureDeviceInfo info;
    info.name = name;
    info.devicePath = path;
    info.certified = certified;
    info.isCaptureCard = card;
    info.type = type;
    return info;
}

// The commander under the root, with the real encoder commander beside it answering 38 and 39, a
// scripted device list and a count of the settings' saves. Not initialised.
struct ListsRig {
    // Puts the scripted devices and the settings in place before any test can call initialize(),
    // since the dialog fills its lists there. Stored values such as the current level or the
    // capture device must likewise be set between building the rig and initialize() when the first
    // fill is to see them.
    ListsRig() {
        root.setCaptureManager(devices);
        root.setGlobal("site_host", "https://www.example.net");
        root.addCommandTarget(&encoder);
        root.addCommandTarget(dialog.get());
        // The hook captures this and is not removed, which works because the settings belong to
        // the root and end with the rig.
        root.settings().addSaveHook([this] { ++saves; }, [] {});
    }
    // Takes both targets out while they still exist; the members are destroyed only after this
    // body has run.
    ~ListsRig() {
        root.removeCommandTarget(dialog.get());
        root.removeCommandTarget(&encoder);
    }
    MainWindow& main() { return *dialog->mainWindow(); }
    // The cast is unchecked and relies on both views of the main window being RecordingView
    // objects, whose recorded loads the tests count.
    RecordingView& ad() { return *static_cast<RecordingView*>(main().adView); }
    RecordingView& page() { return *static_cast<RecordingView*>(main().mainView); }
    std::string global(const char* key) { return root.settings().GetGlobal()->GetItemContent(key); }
    QStringList rows(const QComboBox& combo) {
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i)
            texts << combo.itemText(i);
        return texts;
    }
    // Tells whether a file was replaced: a save that puts a new file in the old one's place
    // changes the inode number, while a file left alone keeps it. A file that cannot be examined
    // gives 0.
    ino_t inode(const char* file) {
        struct stat status {};
        return ::stat((root.folder() + file).c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // Reads what a save really wrote, past the settings held in memory. A file that cannot be
    // opened gives an empty string, so a search for a line in it fails.
    std::string onDisk(const char* file) {
        QFile in(QString::fromStdString(root.folder() + file));
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    }

    // Declared first so that it is built before, and destroyed after, the encoder and the dialog,
    // which both take its address.
    MarkedRoot root;
    std::shared_ptr<ScriptedDevices> devices = std::make_shared<ScriptedDevices>();
    H264vSoftsEncoderCommander encoder{&root, "H264vSoftsEncoderCommander"};
    std::unique_ptr<MainDialogCommander> dialog =
        std::make_unique<MainDialogCommander>(&root, "MainDialogCommander");
    int saves = 0;
};

// Makes a valid account channel. The pro flag is what the channel test uses to get an icon on a
// row.
ChannelInfo channel(const char* name, bool pro = false) {
    ChannelInfo info;
    info.shortName = name;
    info.isPro = pro;
    info.valid = true;
    return info;
}

// Notes the ids of the commands that reach it.
struct SeenIds : CommandTarget {
    explicit SeenIds(CommandTarget* parent) : CommandTarget(parent, "SeenIds") {}
    // Keeps the order of arrival and notes ids only, so a test can compare a whole sequence as
    // well as look for one command.
    void execCommand(Command* command) override { ids.push_back(command->type()); }
    std::vector<int> ids;
};

// Checks the rows after initialize(), then changes a bitrate and the level and checks that
// UpdateQualityComboCmd refills the list from the settings.
TEST(MainDialogLists, TheQualityListShowsSevenLevelsWithTheirBitratesAndFitsItsPopup) {
    ListsRig rig;
    // Chosen because this level has no row, so the first fill must fall back to row 0. It is set
    // before initialize(), which does that fill.
    rig.root.settings().SetCurrentSettingsLevel(settings::LEVEL_MEDIUM);
    rig.dialog->initialize();
    QComboBoxRightIcon& combo = *rig.main().comboQuality;
    struct Row {
        const char* text;
        int level;
    };
    // The shipped levels' audio plus video bitrates; a multi-quality level sums its profiles.
    const Row rows[] = {
        {"Mobile Quality (282Kbps)", 0},        {"Normal Quality (796Kbps)", 1},
        {"Medium + Mobile (1610Kbps)", 5},      {"High + Medium + Mobile (4238Kbps)", 6},
        {"HD + Medium + Mobile (6270Kbps)", 7}, {"HD + High + Medium + Mobile (8898Kbps)", 8},
        {"Custom Quality (796Kbps)", 10},
    };
    // Must stop the test on a mismatch, because the loop below indexes rows with the combo's own
    // count.
    ASSERT_EQ(combo.count(), int(std::size(rows)));
    // The popup has a minimum text width of 120. With a widest text of 100 pixels the view is 120
    // + 16 = 136 wide; with one of 250 it is 266.
    int widest = 120;
    // Measured in the font the open popup shows.
    combo.showPopup();
    const QFontMetrics metrics(combo.view()->font());
    for (int i = 0; i < combo.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(combo.itemText(i).toStdString(), rows[i].text);
        EXPECT_EQ(combo.itemData(i).toInt(), rows[i].level);
        EXPECT_TRUE(combo.itemIcon(i).isNull());
        widest = std::max(widest, metrics.horizontalAdvance(combo.itemText(i)));
    }
    // Level 2 has no row of its own.
    EXPECT_EQ(combo.currentIndex(), 0);
    // The 16 pixels are added after the maximum is taken, so they also apply when the minimum
    // width wins.
    EXPECT_EQ(combo.view()->width(), widest + 16);

    // A garbled and a missing bitrate count 0; the current level selects its row.
    auto general = rig.root.settings().GetGeneralLevel(settings::LEVEL_NORMAL);
    // "64k" is not a number as a whole, so the audio share counts 0 instead of 64. The row falls
    // from 796 to 700, the video share alone; the 96 that went was the audio bitrate.
    general->SetItemContent("audio_bitrate", "64k");
    rig.root.settings().SetCurrentSettingsLevel(settings::LEVEL_CUSTOM);
    UpdateQualityComboCmd update;
    rig.root.execCommand(&update);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Normal Quality (700Kbps)"));
    // The custom level has the number 10 but stands in row 6, so the selection has to be looked up
    // by item data and not by level number.
    EXPECT_EQ(combo.currentIndex(), 6);
}

// Follows one choice through the whole chain: the level is saved, command 38 asks the encoder, its
// answer is written into the level, and command 39 applies it. The second half repeats the choice
// with no encoder on the root.
TEST(MainDialogLists, AQualityChoiceIsSavedThenAskedThenWrittenBackThenApplied) {
    ListsRig rig;
    rig.dialog->initialize();
    // Notes, as each command reaches it, what the level holds at that moment.
    struct Watcher : CommandTarget {
        Watcher(CommandTarget* parent, settings::QuorvinSettings& store)
            : CommandTarget(parent, "Watcher"), store(store) {}
        // Lets only the asking and the applying command through, so seen holds exactly the steps
        // whose order is being checked.
        void execCommand(Command* command) override {
            if (command->type() != TryToApplyVideoSettingsCmd::kTypeId &&
                command->type() != ApplyVideoSettingsCmd::kTypeId)
                return;
            // Called without an argument, this gives the current level, so the sizes noted also
            // show that the new level was already selected when each command arrived.
            auto general = store.GetGeneralLevel();
            seen.push_back(std::to_string(command->type()) + " " + general->GetItemContent("widget_width") +
                           "x" + general->GetItemContent("widget_height") +
                           (general->IsCustomized() ? " customised" : ""));
            // Copies the size out at once, because the command need not outlive this call.
            if (auto* apply = dynamic_cast<ApplyVideoSettingsCmd*>(command))
                applied = {apply->width, apply->height};
        }
        settings::QuorvinSettings& store;
        std::vector<std::string> seen;
        std::pair<int, int> applied;
    } watcher(&rig.root, rig.root.settings());
    rig.root.addCommandTarget(&watcher);

    // Saves once before the choice, so that the files exist and the text and inode taken next are
    // a baseline.
    rig.root.settings().Save();
    const std::string before = rig.onDisk("ostrivane_global.xml");
    const ino_t untouched = rig.inode("level_hd.xml");
    ASSERT_NE(before.find("<settings_level>1</settings_level>"), std::string::npos);
    const int medium = rig.main().comboQuality->findData(int(settings::LEVEL_MEDIUM_MOBILE));
    // Emits the signal as a user's choice would, but leaves the combo's current row alone. The
    // dialog therefore has to take the row from the signal's argument.
    rig.main().comboQuality->activated(medium);

    std::string after = rig.onDisk("ostrivane_global.xml");
    const std::string line = "<settings_level>5</settings_level>";
    ASSERT_NE(after.find(line), std::string::npos);
    // Puts the old level back into the new text. If the result equals the text from before, the
    // level line was the one change in the global file.
    after.replace(after.find(line), line.size(), "<settings_level>1</settings_level>");
    EXPECT_EQ(after, before);
    // Only what changed was written.
    EXPECT_EQ(rig.inode("level_hd.xml"), untouched);
    EXPECT_EQ(rig.root.settings().GetCurrentSettingsLevel(), settings::LEVEL_MEDIUM_MOBILE);
    // The encoder's answer (a width of a multiple of 4) is in the level before the apply is built.
    EXPECT_EQ(watcher.seen, (std::vector<std::string>{"38 854x480", "39 856x480"}));
    // 854 leaves a remainder of 2 when divided by 4, so the encoder answers 856. The apply command
    // must carry that answer and not the size that was asked.
    EXPECT_EQ(watcher.applied, std::make_pair(856, 480));
    EXPECT_EQ(rig.root.executedCount(TryToApplyVideoSettingsCmd::kTypeId), 1);
    EXPECT_EQ(rig.root.executedCount(ApplyVideoSettingsCmd::kTypeId), 1);
    EXPECT_EQ(rig.root.logCount("Settings modify (856x480)"), 1);
    EXPECT_EQ(rig.root.logCount("Combo quality selected"), 1);
    // The written-back size waits for the next save.
    EXPECT_NE(rig.onDisk("level_high_mob.xml").find("<widget_width>854</widget_width>"), std::string::npos);
    // The watcher is local to the test, and the steps below send the same commands again.
    rig.root.removeCommandTarget(&watcher);

    // Nobody answers: the size stays, and that is logged.
    rig.root.removeCommandTarget(&rig.encoder);
    // 426 is not a multiple of 4 either, so an answering encoder would have changed it. Finding
    // 426 afterwards shows that nothing was written back.
    rig.root.settings().GetGeneralLevel(settings::LEVEL_MOBILE)->SetItemContent("widget_width", "426");
    rig.main().comboQuality->activated(rig.main().comboQuality->findData(int(settings::LEVEL_MOBILE)));
    EXPECT_EQ(rig.root.settings().GetGeneralLevel(settings::LEVEL_MOBILE)->GetItemContent("widget_width"),
              "426");
    EXPECT_EQ(rig.root.logCount("no encoder answered the video settings"), 1);
    // Put back so that the rig's destructor finds the same targets it added.
    rig.root.addCommandTarget(&rig.encoder);
}

// Sends the account's channels to the dialog in different situations and checks the rows, the
// selection, the stored values and the number of saves. One rig serves every case, so each sets
// all three stored values anew.
TEST(MainDialogLists, TheChannelListFollowsTheAccountAndTheStoredChoice) {
    ListsRig rig;
    rig.dialog->initialize();
    rig.root.setGlobal("show_preview_only_mode", "true");
    const QString preview = rig.dialog->previewOnlyText();
    struct Row {
        const char* name;
        std::vector<const char*> channels;
        // Whether the preview row is offered at all; previewOnly below is whether it was the
        // stored choice.
        bool offerPreview;
        const char* previewOnly;
        const char* stored;
        QStringList rows;
        int selected;
        const char* storedAfter;
        const char* previewOnlyAfter;
        // Saves the refill itself may cause. Of these cases only the replaced stored channel
        // expects one; the preview mode switched on because no channel exists is stored without a
        // save.
        int saves;
    };
    // The preview row goes in after the first channel, so "a" and "b" become a, preview, b and the
    // stored "b" is found in row 2. A stored channel that is missing falls back to row 0, and its
    // name is written over the old one.
    const Row rows[] = {
        {"a, preview, b", {"a", "b"}, true, "false", "b", {"a", preview, "b"}, 2, "b", "false", 0},
        {"preview chosen", {"a", "b"}, true, "true", "b", {"a", preview, "b"}, 1, "b", "true", 0},
        {"no account channel", {}, false, "false", "b", {}, -1, "b", "false", 0},
        {"the preview alone", {}, true, "false", "b", {preview}, 0, "b", "true", 0},
        {"a stored channel the account lacks",
         {"a&b #1", "c"},
         false,
         "false",
         "gone",
         {"a&b #1", "c"},
         0,
         "a&b #1",
         "false",
         1},
        {"duplicates: the last wins",
         {"x", "\xC3\xBC", "x"},
         false,
         "false",
         "x",
         {"x", "\xC3\xBC", "x"},
         2,
         "x",
         "false",
         0},
    };
    MainWindow& main = rig.main();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rig.root.setGlobal("show_preview_only_mode", row.offerPreview ? "true" : "false");
        rig.root.setGlobal("rtmp_preview_only", row.previewOnly);
        rig.root.setGlobal("rtmp_quorvin_channel", row.stored);
        std::vector<ChannelInfo> channels;
        // The size is 1 when the second channel is added, so just that one is pro and row 1 is the
        // row expected to have an icon.
        for (const char* name : row.channels)
            channels.push_back(channel(name, channels.size() == 1));
        ChannelsInfoCmd info;
        // The command holds a pointer to this local vector, which must therefore outlive
        // execCommand().
        info.channels = &channels;
        // Cleared after the settings are prepared, so that the count covers the refill alone.
        rig.saves = 0;
        rig.root.execCommand(&info);
        EXPECT_EQ(rig.rows(*main.comboChannel), row.rows);
        EXPECT_EQ(main.comboChannel->currentIndex(), row.selected);
        EXPECT_EQ(rig.global("rtmp_quorvin_channel"), row.storedAfter);
        EXPECT_EQ(rig.global("rtmp_preview_only"), row.previewOnlyAfter);
        EXPECT_EQ(rig.saves, row.saves);
        // With no row at all there is nothing to broadcast to, so the list, the broadcast button
        // and the three tab buttons are disabled together. The preview row alone is enough to
        // enable them.
        const bool any = !row.rows.isEmpty();
        for (QWidget* control :
             std::initializer_list<QWidget*>{main.comboChannel, main.btnBroadcast, main.btnTabChat,
                                             main.btnTabPlayer, main.btnTabPromote})
            EXPECT_EQ(control->isEnabled(), any) << control->objectName().toStdString();
        // Skips the cases with a preview row, where row 1 would be the preview and not the second
        // channel.
        if (row.channels.size() > 1 && !row.offerPreview) {
            EXPECT_TRUE(main.comboChannel->itemIcon(0).isNull());
            EXPECT_FALSE(main.comboChannel->itemIcon(1).isNull());
        }
    }
}

// Picks each kind of row in turn and checks what is stored, that it is saved once, and that the
// promotion page and the main page each load once more.
TEST(MainDialogLists, AChannelChoiceStoresItSavesAndReloadsBothPages) {
    ListsRig rig;
    rig.dialog->initialize();
    rig.root.setGlobal("show_preview_only_mode", "true");
    rig.root.setGlobal("rtmp_quorvin_channel", "a");
    std::vector<ChannelInfo> channels{channel("a"), channel("b")};
    ChannelsInfoCmd info;
    info.channels = &channels;
    rig.root.execCommand(&info);
    MainWindow& main = rig.main();
    struct Step {
        int row;
        bool game;
        const char* channel;
        const char* previewOnly;
    };
    // The rows are a, preview, b. The second step starts with "b" stored and picks the preview,
    // and the stored channel becomes "a": the preview choice stores the first channel along with
    // the mode.
    const Step steps[] = {{2, false, "b", "false"}, {1, true, "a", "true"}, {0, false, "a", "false"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.row);
        // The source buttons may be exclusive: the screen button takes the check from the game one.
        main.btnGame->setChecked(step.game);
        if (!step.game)
            main.btnScreen->setChecked(true);
        ASSERT_EQ(main.btnGame->isChecked(), step.game);
        const size_t ads = rig.ad().loads.size();
        const size_t pages = rig.page().loads.size();
        // Taken before the choice, since the counts run on through the steps. The channel name
        // goes to the game only while the game button is checked.
        const int games = rig.root.executedCount(SendChannelNameToGameCmd::kTypeId);
        rig.saves = 0;
        // A user's choice moves the row and then emits activated; setCurrentIndex() alone does not
        // emit it, so the test does both.
        main.comboChannel->setCurrentIndex(step.row);
        main.comboChannel->activated(step.row);
        EXPECT_EQ(rig.global("rtmp_quorvin_channel"), step.channel);
        EXPECT_EQ(rig.global("rtmp_preview_only"), step.previewOnly);
        EXPECT_EQ(rig.saves, 1);
        EXPECT_EQ(rig.ad().loads.size(), ads + 1);
        EXPECT_EQ(rig.page().loads.size(), pages + 1);
        EXPECT_EQ(rig.root.executedCount(SendChannelNameToGameCmd::kTypeId), games + (step.game ? 1 : 0));
    }
    // The preview row alone: only the mode is stored.
    channels.clear();
    // The command still points at the same vector, now empty, so the refill leaves the preview row
    // alone.
    rig.root.execCommand(&info);
    // That refill has already switched the mode on, as it does when no channel exists. Switching
    // it off again makes sure the choice below is what sets it.
    rig.root.setGlobal("rtmp_preview_only", "false");
    main.comboChannel->activated(0);
    // There is no channel row to take a name from, so the stored name stays as it was.
    EXPECT_EQ(rig.global("rtmp_quorvin_channel"), "a");
    EXPECT_EQ(rig.global("rtmp_preview_only"), "true");
}

// A device row's badge, or null.
bool hasBadge(ComboBox& combo, int row) {
    return !combo.model()->data(combo.model()->index(row), DeviceListModel::BadgeRole).isNull();
}

// Checks the order and the badges first, then a series of choices, with the list's width, the
// stored path, the change command and the warning box for each.
TEST(MainDialogLists, TheDeviceListPutsCertifiedDevicesFirstAndFollowsTheChosenDevice) {
    ListsRig rig;
    // The certified "b" goes first. The others follow by name with capitals before small letters,
    // which gives C, HDV, a; neither the card flag nor the type moves a row.
    rig.devices->devices = {device("a", "/dev/a"), device("b", "/dev/b", true),
                            device("C", "/dev/C", false, true),
                            device("HDV", "/dev/hdv", false, false, "HD CAM")};
    rig.root.setGlobal("capture_device", "none");
    rig.dialog->initialize();
    ComboBox& combo = *rig.main().comboVideoSource;
    QStringList texts;
    QString id;
    for (int row = 0; row < combo.model()->rowCount(); ++row) {
        QString text;
        combo.getItem(row, text, id);
        texts << text;
        EXPECT_EQ(hasBadge(combo, row), row == 0) << row;
    }
    EXPECT_EQ(texts, (QStringList{"1. b", "2. C", "3. HDV", "4. a", "No Camera"}));
    EXPECT_EQ(rig.dialog->noCameraRow, 4);
    // "none" keeps "No Camera" with devices present, at a camera's width.
    EXPECT_EQ(combo.currentRow(), 4);
    // 329 is the full width. A capture card narrows the list to 214, which frees 115 pixels for
    // the Input Source button.
    EXPECT_EQ(combo.m_listWidth, 329);
    EXPECT_EQ(combo.toolTip(), QStringLiteral("No Camera"));
    // The stored value already matched the selected row, so filling the list is no change of
    // device.
    EXPECT_EQ(rig.root.executedCount(SelectedDeviceChangedCmd::kTypeId), 0);

    struct Choice {
        int row;
        const char* stored;
        int width;
        bool certified;
        int changes; // SelectedDeviceChangedCmd sent
        int boxes;   // warning boxes posted
    };
    // The third choice repeats the second: the stored path is the same, so no change command goes
    // out, yet the promotion page is still loaded.
    const Choice choices[] = {
        {1, "/dev/C", 214, false, 1, 0},   {0, "/dev/b", 329, true, 1, 0}, {0, "/dev/b", 329, true, 0, 0},
        {2, "/dev/hdv", 329, false, 1, 1}, {4, "none", 329, false, 1, 0},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.row);
        const int changes = rig.root.executedCount(SelectedDeviceChangedCmd::kTypeId);
        const size_t boxes = rig.root.postedOf<MessageBoxCmd>().size();
        const size_t ads = rig.ad().loads.size();
        combo.setCurrentRow(choice.row);
        // Called directly, because setCurrentRow() stands for the selection and this slot for the
        // reaction to it.
        rig.dialog->oncomboVideoSourceOccured();
        EXPECT_EQ(rig.global("capture_device"), choice.stored);
        EXPECT_EQ(combo.m_listWidth, choice.width);
        EXPECT_EQ(rig.root.executedCount(SelectedDeviceChangedCmd::kTypeId), changes + choice.changes);
        const auto posted = rig.root.postedOf<MessageBoxCmd>();
        // Stops the test on a wrong count, so that back() below has a box to return.
        ASSERT_EQ(posted.size(), boxes + size_t(choice.boxes));
        if (choice.boxes) {
            EXPECT_EQ(posted.back().boxType, MessageBoxCmd::Ok);
        }
        // The promotion page follows the certified flag.
        ASSERT_EQ(rig.ad().loads.size(), ads + 1);
        EXPECT_EQ(rig.ad().loads.back().query().contains(QStringLiteral("noncertified=false")),
                  choice.certified);
    }
}

// Input Source stands beside the narrowed list whenever a capture card is the selected input, over
// the list's closed face, and a click on it runs the device configuration; a camera hides it.
TEST(MainDialogLists, InputSourceShowsWhileACardIsSelectedAndOpensTheDeviceConfiguration) {
    ListsRig rig;
    rig.devices->devices = {device("cam", "/dev/cam"), device("card", "/dev/card", false, true)};
    rig.root.setGlobal("capture_device", "/dev/card");
    rig.dialog->initialize();
    MainWindow& main = rig.main();
    // The button's visibility depends on the page, and isVisible() is false for any child of a
    // window that is not shown, so both come before the first check.
    main.currentPage = MainWindow::PageBroadcast;
    main.show();
    Button& input = *main.btnInputSources;
    // isVisible() alone stays true for a covered button. childAt() returns the topmost child at
    // the button's centre, so this also fails when the list lies over it.
    const auto reachable = [&] {
        return input.isVisible() && main.childAt(input.geometry().center()) == &input;
    };
    EXPECT_TRUE(reachable());
    SeenIds seen(&rig.root);
    rig.root.addCommandTarget(&seen);
    QTest::mouseClick(&input, Qt::LeftButton);
    rig.root.removeCommandTarget(&seen);
    // Looks for the one command only, because the click may send others around it.
    EXPECT_NE(std::find(seen.ids.begin(), seen.ids.end(), ShowDeviceConfigCmd::kTypeId), seen.ids.end());

    ComboBox& combo = *main.comboVideoSource;
    const struct {
        int row;
        bool shown;
    } choices[] = {{0, false}, {1, true}, {2, false}};
    // By name "cam" comes before "card", so row 0 is the camera, row 1 the card and row 2 "No
    // Camera".
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.row);
        combo.setCurrentRow(choice.row);
        rig.dialog->oncomboVideoSourceOccured();
        EXPECT_EQ(reachable(), choice.shown);
    }
    // Another page hides it; back on the broadcast page it follows the selection again.
    combo.setCurrentRow(1);
    rig.dialog->oncomboVideoSourceOccured();
    main.switchToPage(MainWindow::PageChat);
    EXPECT_FALSE(input.isVisible());
    main.switchToPage(MainWindow::PageBroadcast);
    EXPECT_TRUE(reachable());
}

// The camera stage as the audio grabber asks it: the stored device.
class StoredDevice : public CommandTarget {
public:
    StoredDevice(CommandTarget* root, ListsRig& rig) : CommandTarget(root, "CameraCommander"), rig(rig) {}
    // Fills in the listed device whose path is the stored one. When none matches, the command's
    // info is left as it came.
    void execCommand(Command* command) override {
        if (auto* info = dynamic_cast<GetSettingDeviceInfoCmd*>(command)) {
            for (const CaptureDeviceInfo& known : rig.devices->devices) {
                if (known.devicePath == rig.global("capture_device"))
                    info->info = known;
            }
        }
    }
    ListsRig& rig;
};

// Starts with a stored path that is not in the list, then removes devices in two steps. Each
// rebuild must select a row that exists and store its path.
TEST(MainDialogLists, AVanishedDeviceSelectsTheFirstAndTheAudioGrabberFollows) {
    ListsRig rig;
    FakeDeviceBackend backend;
    StoredDevice camera(&rig.root, rig);
    rig.root.addCommandTarget(&camera);
    AudioGrabberCommander grabber(&rig.root, "AudioGrabberCommander");
    AudioGrabberCommander::Environment environment;
    // A fixed clock and, below, a runLater that drops its function keep timers out of the test:
    // nothing the grabber defers will ever run here.
    environment.now = [] { return 1000.0; };
    // The last field ties an input to a device path. The second entry has the path of Cam A, so
    // the grabber must find its camera at index 1.
    environment.systemInputs = [](std::vector<AudioDeviceEntry>& list) {
        list.push_back({"Line In", 101, "Line In|Line In", "line"});
        list.push_back({"Cam A audio", 101, "Cam A audio|Cam A audio", "/dev/video0"});
    };
    environment.defaultInputName = [] { return std::string(); };
    environment.runLater = [](int, std::function<void()>) {};
    grabber.setEnvironment(std::move(environment));
    rig.root.addCommandTarget(&grabber);
    // The grabber is on the root and initialised before the dialog, so it is there to hear the
    // change command that initialize() sends.
    grabber.initialize();

    rig.devices->devices = {device("Cam A", "/dev/video0"), device("Cam B", "/dev/video1")};
    rig.root.setGlobal("capture_device", "/dev/video9");
    rig.dialog->initialize();
    EXPECT_EQ(rig.main().comboVideoSource->currentRow(), 0);
    EXPECT_EQ(rig.main().comboVideoSource->toolTip(), QStringLiteral("Cam A"));
    EXPECT_EQ(rig.global("capture_device"), "/dev/video0");
    EXPECT_EQ(rig.dialog->devicePathToSelect(), "/dev/video0");
    EXPECT_EQ(rig.root.executedCount(SelectedDeviceChangedCmd::kTypeId), 1);
    EXPECT_EQ(grabber.cameraIndex(), 1);

    // The device goes between the list and the choice: the rebuild takes the remaining one.
    rig.devices->devices = {device("Cam B", "/dev/video1")};
    // The stored /dev/video0 is no longer listed, so the rebuild behaves as at the start: first
    // row, new path stored, one more change command.
    rig.dialog->UpdateVideoSourceCombo();
    EXPECT_EQ(rig.global("capture_device"), "/dev/video1");
    EXPECT_EQ(rig.root.executedCount(SelectedDeviceChangedCmd::kTypeId), 2);
    // No device at all: "No Camera".
    rig.devices->devices.clear();
    rig.dialog->UpdateVideoSourceCombo();
    EXPECT_EQ(rig.main().comboVideoSource->currentRow(), 0);
    EXPECT_EQ(rig.dialog->noCameraRow, 0);
    EXPECT_EQ(rig.global("capture_device"), "none");
    rig.root.removeCommandTarget(&grabber);
    rig.root.removeCommandTarget(&camera);
}

// Checks the screen, camera and input source buttons through real clicks, which run the dialog's
// handlers.
TEST(MainDialogLists, TheSourceButtonsStoreTheirChoices) {
    ListsRig rig;
    rig.dialog->initialize();
    MainWindow& main = rig.main();
    rig.root.setGlobal("capture_game", "true");
    SeenIds seen(&rig.root);
    rig.root.addCommandTarget(&seen);
    main.btnScreen->click();
    rig.root.removeCommandTarget(&seen);
    // Compares the whole list, so an extra command or a changed order fails as well.
    EXPECT_EQ(seen.ids, (std::vector<int>{DisableGameModeCmd::kTypeId, StartRepaintTimerCmd::kTypeId}));
    EXPECT_NE(rig.onDisk("ostrivane_global.xml").find("<capture_game>false</capture_game>"),
              std::string::npos);

    for (bool checked : {true, false}) {
        // click() toggles, so the button is first set to the opposite state; the click then ends
        // in the state under test.
        main.btnCamera->setChecked(!checked);
        main.btnCamera->click();
        EXPECT_EQ(rig.global("capture_webcam"), checked ? "true" : "false");
    }

    // The device dialog runs modally with the menus off; an accepted one stores the device rate.
    struct DeviceDialog : CommandTarget {
        DeviceDialog(CommandTarget* parent, MainWindow& main) : CommandTarget(parent, "Dialog"), main(main) {}
        void execCommand(Command* command) override {
            if (auto* show = dynamic_cast<ShowDeviceConfigCmd*>(command)) {
                // True if either entry is still enabled. It is set to true again before each
                // click, so a dialog that is never reached fails the check too.
                menusDuring = main.actPreferences->isEnabled() || main.actAbout->isEnabled();
                show->accepted = accept;
            }
        }
        MainWindow& main;
        bool accept = false;
        bool menusDuring = true;
    } dialog(&rig.root, main);
    rig.root.addCommandTarget(&dialog);
    rig.root.setGlobal("device_rate", "false");
    // The refusal has to come first: the accepted pass leaves "true" stored, and a refusal after
    // it could not show "false".
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        dialog.accept = accept;
        dialog.menusDuring = true;
        main.btnInputSources->click();
        EXPECT_FALSE(dialog.menusDuring);
        EXPECT_TRUE(main.actPreferences->isEnabled());
        EXPECT_TRUE(main.actGoLive->isEnabled());
        EXPECT_EQ(rig.global("device_rate"), accept ? "true" : "false");
    }
    rig.root.removeCommandTarget(&dialog);
}

} // namespace
