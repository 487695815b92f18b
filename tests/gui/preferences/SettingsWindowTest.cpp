/*
 * Checks the preferences window and its commander against tables: which controls belong to which
 * page, what limits they carry, which are visible after a page switch, when the window repaints,
 * and which commander slot a control's signal reaches. Each test builds its own PrefsRig, which
 * leaves the window loaded but hidden; visibility tests call rig.show() first, because isVisible()
 * is false for a child of a hidden window. Controls are found by name through settingsControls(),
 * and slot runs are counted by an observer set on the commander.
 */
#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsControls.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/web/WebView.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/ToolkitFonts.h"

#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "settings/LanguageEntry.h"
#include "support/root/RecordingRoot.h"

#include "OffscreenWindowEnvironment.h"
#include "PrefsRig.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QCloseEvent>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Registers during static initialisation, before the tests start; GoogleTest takes ownership of
// the environment and deletes it.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenWindowEnvironment("gui_preferences_window_tests"));

// A missing name fails the test but still returns the first row, so callers get a valid reference
// and the run goes on; the table must not be empty.
const ControlSpec& spec(const char* name) {
    for (const ControlSpec& row : settingsControls()) {
        if (std::string_view(row.name) == name)
            return row;
    }
    ADD_FAILURE() << "no control " << name;
    return settingsControls()[0];
}

QWidget* control(const char* name, SettingsWindow& w) {
    return spec(name).control(w);
}

// Returns a set, so two moments compare by which widgets show and not by their order.
std::set<QWidget*> visibleOf(const std::vector<QWidget*>& widgets) {
    std::set<QWidget*> visible;
    for (QWidget* widget : widgets) {
        if (widget->isVisible())
            visible.insert(widget);
    }
    return visible;
}

// The controls shown on every page.
const char* const kEveryPage[] = {"btnClose", "btnAbout", "btnConfigure", "btnSave", "btnCancel"};

TEST(SettingsWindow, CatalogueFilesEveryControlInItsPageOrNowhere) {
    PrefsRig rig;
    SettingsWindow& w = *rig.w;
    EXPECT_EQ(w.size(), QSize(566, 447));
    EXPECT_EQ(w.webview, nullptr) << "the web engine starts with the channel page's first show";
    // Creates the web view, so it has to follow the null check above and precede the page lists,
    // which include w.webview.
    w.channelView();
    for (int page = 1; page <= 6; ++page) {
        SCOPED_TRACE(page);
        std::vector<QWidget*> expected;
        // Vectors are compared, so each page must list its controls in table order, not just hold
        // the same ones.
        for (const ControlSpec& row : settingsControls()) {
            if (row.page == page)
                expected.push_back(row.control(w));
        }
        if (page == 1)
            expected.push_back(w.webview); // the last of page 1
        EXPECT_EQ(w.pageWidgetList(page), expected);
    }
    EXPECT_EQ(w.neverShownWidgets().size(), 11u);
    // isHidden() and not isVisible(): the window is not shown yet, so isVisible() would be false
    // for every control and prove nothing.
    for (QWidget* widget : w.neverShownWidgets())
        EXPECT_TRUE(widget->isHidden());
    // Save Logs is on the video page, not the desktop page.
    EXPECT_EQ(spec("btnSaveLogs").page, 2);
    // The hot-key rows do not overlap: the tenth spans 316 to 332, below the ninth.
    EXPECT_EQ(w.editGreenBrackets->geometry(), QRect(141, 316, 115, 17));
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, so a strict less-than
    // means no shared row.
    EXPECT_LT(w.editMinimize->geometry().bottom(), w.editGreenBrackets->y());
}

TEST(SettingsWindow, ControlsCarryTheirLimitsAndItems) {
    PrefsRig rig;
    SettingsWindow& w = *rig.w;
    QLineEdit* rate = w.editVideoTargetFrameRate->lineEdit();
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->maxLength(), 5);
    QStringList rates;
    for (int i = 0; i < w.editVideoTargetFrameRate->count(); ++i)
        rates << w.editVideoTargetFrameRate->itemText(i);
    EXPECT_EQ(rates, (QStringList{"25", "29.97", "30", "50", "59.94", "60"}));

    struct Case {
        const char* name;
        const QValidator* validator;
        const char* text;
        QValidator::State state;
    };
    // Invalid text cannot be typed, while Intermediate text can stand in the field as unfinished
    // input. The pairs 1.5 and 2.0, 0 and 1, and 300 and 301 lie on either side of a limit.
    const Case cases[] = {
        {"rate 2.0", rate->validator(), "2.0", QValidator::Acceptable},
        {"rate 60", rate->validator(), "60", QValidator::Acceptable},
        {"rate 29.97", rate->validator(), "29.97", QValidator::Acceptable},
        {"rate three decimals", rate->validator(), "29.971", QValidator::Invalid},
        {"rate 1.5", rate->validator(), "1.5", QValidator::Intermediate},
        {"key frames 1", w.editKeyframeInterval->validator(), "1", QValidator::Acceptable},
        {"key frames 300", w.editKeyframeInterval->validator(), "300", QValidator::Acceptable},
        {"key frames 0", w.editKeyframeInterval->validator(), "0", QValidator::Intermediate},
        {"key frames 301", w.editKeyframeInterval->validator(), "301", QValidator::Intermediate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.validator, nullptr);
        // validate() takes both arguments by non-const reference and may change them, so each case
        // gets fresh copies.
        QString text = QString::fromLatin1(c.text);
        int position = 0;
        EXPECT_EQ(c.validator->validate(text, position), c.state);
    }
    EXPECT_EQ(w.editKeyframeInterval->maxLength(), 3);
    EXPECT_EQ(w.editVideoTargetBitrate->maxLength(), 5);
    // The commander's load attaches the bitrate validator on a single level.
    EXPECT_EQ(w.editVideoTargetBitrate->validator(), &w.bitrateValidator);

    ASSERT_EQ(w.combo3DOrientation->count(), 4);
    // The stored value is the row plus one: row 0 carries 1 and row 3 carries 4.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.combo3DOrientation->itemData(i).toInt(), i + 1);
    EXPECT_EQ(w.combo3DOrientation->maxVisibleItems(), 4);
    ASSERT_EQ(w.comboLanguage->count(), settings::g_language_list_size);
    for (int i = 0; i < settings::g_language_list_size; ++i)
        EXPECT_EQ(w.comboLanguage->itemText(i), settings::g_language_list[i].name);
    EXPECT_EQ(w.checkAutoMix->toolTip().count(QLatin1Char('\n')), 2);
}

TEST(SettingsWindow, HiddenControlsNeverShowAndTheBottomButtonsAlwaysDo) {
    PrefsRig rig;
    SettingsWindow& w = *rig.w;
    rig.show();
    // The page runs from 1 to 6 and wraps: round 5 gives 6, round 6 gives 1 and round 49 gives 2.
    // Repeated visits catch a control left behind by an earlier switch.
    for (int round = 0; round < 50; ++round) {
        const int page = 1 + round % 6;
        w.switchToPage(page);
        SCOPED_TRACE(page);
        EXPECT_TRUE(visibleOf(w.neverShownWidgets()).empty());
        for (const char* name : kEveryPage)
            EXPECT_TRUE(control(name, *rig.w)->isVisible()) << name;
        for (int other = 1; other <= 6; ++other) {
            // The chosen page shows its whole list and the others nothing. Comparing a set's size
            // with a list's also fails if a page lists one widget twice.
            const auto shown = visibleOf(w.pageWidgetList(other));
            EXPECT_EQ(shown.size(), other == page ? w.pageWidgetList(other).size() : 0u) << "page " << other;
        }
    }
    int tabsShown = 0;
    for (EmbeddedButton* tab : {w.btnTabGeneral, w.btnTabVideo, w.btnTabAudio, w.btnTabDesktop, w.btnTabHotkeys})
        tabsShown += tab->isVisible();
    EXPECT_EQ(tabsShown, 5);
    EXPECT_FALSE(w.btnTab3DLive->isVisible());
    // Without a parent the tab is no child of the window, so showing the window cannot bring it
    // up.
    EXPECT_EQ(w.btnTab3DLive->parent(), nullptr);
}

TEST(SettingsWindow, PageSwitchesRepaintOnlyWhenThePageChanges) {
    PrefsRig rig;
    SettingsWindow& w = *rig.w;
    rig.show();
    ASSERT_EQ(w.currentPage, 1);
    EXPECT_TRUE(w.webview->isVisible());
    EXPECT_TRUE(w.checkGoLiveAutomatically->isVisible());

    w.switchToPage(2);
    QApplication::processEvents();
    EXPECT_FALSE(w.webview->isVisible());
    for (QWidget* box : w.pageWidgetList(1))
        EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(w.editOutputX->isVisible());

    // Taken after processEvents(), so paints still pending from the page change are not counted
    // against the repeated switch.
    const int painted = w.paintCount();
    const auto shown = visibleOf(w.pageWidgetList(2));
    w.switchToPage(2);
    QApplication::processEvents();
    EXPECT_EQ(w.paintCount(), painted);
    EXPECT_EQ(visibleOf(w.pageWidgetList(2)), shown);

    // Page 0 has no effect on the controls: showing it repaints the window, but the visible set
    // and currentPage stay as they were.
    w.showPage(0);
    QApplication::processEvents();
    EXPECT_GT(w.paintCount(), painted);
    EXPECT_EQ(visibleOf(w.pageWidgetList(2)), shown);
    EXPECT_EQ(w.currentPage, 2);
    w.hidePage(0);
    EXPECT_EQ(visibleOf(w.pageWidgetList(2)), shown);

    const int before = w.paintCount();
    // repaint() paints at once, so no event loop turn is needed. A strip 18 pixels high leaves the
    // count alone and one of 19 raises it by one, so the limit lies between them.
    w.repaint(QRect(0, 0, 10, 18));
    EXPECT_EQ(w.paintCount(), before);
    w.repaint(QRect(0, 0, 10, 19));
    EXPECT_EQ(w.paintCount(), before + 1);

    // A later show keeps the page the user left.
    w.hide();
    EXPECT_FALSE(w.isShown);
    rig.show();
    EXPECT_TRUE(w.isShown);
    EXPECT_EQ(w.currentPage, 2);
    EXPECT_TRUE(w.editOutputX->isVisible());
}

// The pixels of the preview plate that differ between two grabs, as a bounding box.
QRect changedInPlate(const QImage& a, const QImage& b) {
    // Covers x 398 to 527 and y 98 to 197; right() and bottom() are inclusive, hence the <= in the
    // loops.
    const QRect plate(566 - 168, 98, 130, 100);
    // Starts empty and grows by union with each differing pixel, so equal images return an empty
    // rectangle.
    QRect changed;
    for (int y = plate.top(); y <= plate.bottom(); ++y)
        for (int x = plate.left(); x <= plate.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

TEST(SettingsWindow, DesktopOverlaysAppearOnlyOnTheDesktopPage) {
    PrefsRig rig;
    SettingsWindow& w = *rig.w;
    rig.show();
    // Same order as places below, since one index is used for both. The first place starts at x
    // 566 - 76 - 15 = 475 and y 140 - 15 = 125.
    CheckBox* boxes[] = {w.checkHighlightMouse, w.checkShowMouse, w.checkShowPreview};
    // Each overlay centred on its anchor at its own size (30 x 30, 14 x 14 and 36 x 27 here).
    const QRect places[] = {QRect(566 - 76 - 15, 140 - 15, 30, 30), QRect(566 - 72 - 7, 149 - 7, 14, 14),
                            QRect(566 - 148 - 18, 187 - 13, 36, 27)};
    // Bit i of the mask checks box i: 1 is the highlight box alone, 7 is all three. Boxes whose
    // bit is clear are unchecked, so no state is left from the previous grab.
    auto grabWith = [&](int mask) {
        for (int i = 0; i < 3; ++i)
            boxes[i]->setChecked(mask & (1 << i));
        return w.grab().toImage();
    };
    w.switchToPage(4);
    const QImage none = grabWith(0);
    // The first two places overlap, so each overlay is drawn alone before all three are drawn
    // together.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect changed = changedInPlate(none, grabWith(1 << i));
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_TRUE(places[i].contains(changed)) << "drawn alone, nothing else changes";
    }
    const QRect all = changedInPlate(none, grabWith(7));
    for (const QRect& place : places)
        EXPECT_TRUE(all.intersects(place));
    EXPECT_TRUE((places[0] | places[1] | places[2]).contains(all));

    w.switchToPage(2);
    EXPECT_TRUE(changedInPlate(grabWith(0), grabWith(7)).isEmpty()) << "no overlay off the desktop page";
}

// The 65 connected controls by the last word of their slot: "on" + the control's name + the word.
const std::vector<std::pair<std::string, std::vector<std::string>>> kWiring = {
    {"Activated",
     {"comboVideoSource", "comboAudioTargetBitrate", "comboAudioChannels", "comboSamplingRate", "comboAspectRatio"}},
    {"Clicked",
     {"btnChooseRecordingLocation", "btnVideoSettings", "btnVideoCropping", "btnVideoInputs", "btnSaveLogs",
      "btnLoadBackground", "btnRemoveBackground", "btnClearCache", "btnTabGeneral", "btnTabVideo", "btnTabAudio",
      "btnTabDesktop", "btnTabHotkeys", "btnTab3DLive", "btnClose", "btnAbout", "btnConfigure", "btnSave",
      "btnCancel", "btnCopySource", "btnAudioMixerSpawner"}},
    {"Pressed",
     {"checkGoLiveAutomatically", "checkOnDemand", "checkAutoPilot", "checkChannelPage", "checkIphoneStream",
      "checkLockRatio", "checkDeviceRate", "checkShowMouse", "checkShowPreview", "checkShowPreviewInWin",
      "checkHighlightMouse", "checkUseHardwareAcceleration", "checkSaveVideoToFile", "checkLanguage",
      "checkQualitySuggestion", "checkMinimizeWindow", "checkCameraAudio", "checkScreenAudio", "checkAutoMix",
      "checkAudioMaster", "check3DLive"}},
    {"Edited",
     {"editOutputX", "editOutputY", "editVideoTargetFrameRate", "editVideoTargetBitrate", "editKeyframeInterval"}},
    {"Changed",
     {"editHighlightMouse", "editUvCalibration", "editRestartStreamInterval", "editBroadcastStart",
      "editBroadcastStop", "editZoomIn", "editZoomOut", "editCamera", "edit3DMix", "edit2DMix", "editCapture",
      "editMinimize", "editGreenBrackets"}},
};

// Tabs are looked up in the window's own members, other names in the control table. rfind with
// position 0 is a prefix test, and at() throws for a tab name that is not in the map.
QWidget* tabOrControl(PrefsRig& rig, const std::string& name) {
    if (name.rfind("btnTab", 0) == 0) {
        SettingsWindow& w = *rig.w;
        const std::map<std::string, QWidget*> tabs = {
            {"btnTabGeneral", w.btnTabGeneral}, {"btnTabVideo", w.btnTabVideo},     {"btnTabAudio", w.btnTabAudio},
            {"btnTabDesktop", w.btnTabDesktop}, {"btnTabHotkeys", w.btnTabHotkeys}, {"btnTab3DLive", w.btnTab3DLive}};
        return tabs.at(name);
    }
    return control(name.c_str(), *rig.w);
}

// Fires the control's connected signal once, as the toolkit would.
void fire(QWidget* widget, const std::string& word) {
    if (word == "Activated")
        static_cast<QComboBox*>(widget)->activated(0);
    else if (word == "Clicked")
        static_cast<QAbstractButton*>(widget)->clicked(false);
    else if (word == "Pressed")
        static_cast<QAbstractButton*>(widget)->pressed();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->lineEdit()->editingFinished();
    else if (word == "Edited" && qobject_cast<Edit*>(widget))
        static_cast<QLineEdit*>(widget)->textEdited(QStringLiteral("1"));
    else
        static_cast<QLineEdit*>(widget)->editingFinished();
}

TEST(SettingsCommander, EachConnectedControlReachesItsSlotOnce) {
    PrefsRig rig;
    rig.show();
    std::map<std::string, int> ran;
    // Set after show(), which clicks the General tab and would add to the counts.
    rig.commander.setSlotObserver([&](const char* slot) { ++ran[slot]; });
    int connected = 0;
    for (const auto& [word, names] : kWiring) {
        for (const std::string& name : names) {
            fire(tabOrControl(rig, name), word);
            ++connected;
        }
    }
    EXPECT_EQ(connected, 65);
    // Checked before the loop below, because ran[...] inserts a missing name and would change the
    // size. Together with that loop it shows that no slot outside the table ran.
    EXPECT_EQ(ran.size(), 65u);
    for (const auto& [word, names] : kWiring) {
        for (const std::string& name : names)
            EXPECT_EQ(ran["on" + name + word], 1) << name;
    }
    for (const char* loose : {"oncheckAeroAlwaysPressed", "oncheckAeroNeverPressed", "oncheckAeroAskPressed",
                              "oncheckVBRPressed"})
        EXPECT_EQ(ran.count(loose), 0u) << loose;
}

TEST(SettingsCommander, OneClickOnATabRunsItsSlotOnce) {
    PrefsRig rig;
    rig.show();
    std::map<std::string, int> ran;
    rig.commander.setSlotObserver([&](const char* slot) { ++ran[slot]; });
    // A press and a release, unlike fire(), so a slot connected to more than one of the button's
    // signals would count twice. Comparing the whole map also rules out any other slot.
    QTest::mouseClick(rig.w->btnTabAudio, Qt::LeftButton);
    EXPECT_EQ(ran, (std::map<std::string, int>{{"onbtnTabAudioClicked", 1}}));
    EXPECT_EQ(rig.w->currentPage, 3);
    EXPECT_TRUE(rig.w->btnTabAudio->isChecked());
}

TEST(SettingsCommander, InitialisesHiddenAndAnnouncesItselfAsThePreferencesCommander) {
    PrefsRig rig;
    EXPECT_EQ(rig.commander.m_commander_id, 38);
    ASSERT_NE(rig.w, nullptr);
    EXPECT_FALSE(rig.w->isVisible());
    const auto tests = rig.root.executed<TestCmd>();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].commander, &rig.commander);
    EXPECT_EQ(tests[0].role, 2);
    EXPECT_EQ(rig.root.executedCount(ShowInitializingProgressCmd::kTypeId), 1);
    // The first load fills the device list, certified first then by name, "No Camera" last.
    EXPECT_EQ(rig.sourceItems(), (QStringList{"1. Cam A", "2. Cam B", "No Camera"}));
    EXPECT_EQ(rig.commander.noCameraIndex, 2);
    // No disk cache, cookie or history keeps the page's URL.
    EXPECT_TRUE(rig.w->channelView()->page()->profile()->isOffTheRecord());
}

TEST(SettingsCommander, DeviceEventsRebuildTheSourceListOnlyWhileShown) {
    PrefsRig rig;
    DeviceStateEventCmd plugged;
    plugged.path = "/dev/video2";
    plugged.state = 0;

    // The fake's list changes before the event is sent, since the event carries only a path and a
    // state, not the name that the list shows.
    rig.devices->devices.push_back(webcam("Cam C", "/dev/video2"));
    rig.root.execCommand(&plugged);
    EXPECT_EQ(rig.sourceItems(), (QStringList{"1. Cam A", "2. Cam B", "No Camera"})) << "hidden: nothing changes";

    rig.show();
    rig.root.execCommand(&plugged);
    EXPECT_EQ(rig.sourceItems(), (QStringList{"1. Cam A", "2. Cam B", "3. Cam C", "No Camera"}));
    EXPECT_EQ(rig.w->comboVideoSource->currentText(), QStringLiteral("3. Cam C"));

    rig.devices->devices.erase(rig.devices->devices.begin()); // Cam B unplugged
    DeviceStateEventCmd changed;
    changed.path = "/dev/video1";
    changed.state = 2;
    // The fake has lost Cam B already, so the old list proves that state 2 starts no rebuild.
    rig.root.execCommand(&changed);
    EXPECT_EQ(rig.sourceItems(), (QStringList{"1. Cam A", "2. Cam B", "3. Cam C", "No Camera"})) << "state 2: untouched";

    DeviceStateEventCmd unplugged;
    unplugged.path = "/dev/video1";
    unplugged.state = 1;
    rig.root.execCommand(&unplugged);
    EXPECT_EQ(rig.sourceItems(), (QStringList{"1. Cam A", "2. Cam C", "No Camera"}));
    // Cam C moves from row 2 to row 1 and its number from 3 to 2, so the selection has to follow
    // the device; the old row or text would miss it.
    EXPECT_EQ(rig.w->comboVideoSource->currentText(), QStringLiteral("2. Cam C")) << "the chosen device stays";
}

TEST(SettingsCommander, QuitClosesTheWindowShownOrHidden) {
    PrefsRig rig;
    QuitCmd quit;
    // The first quit meets a window that was never shown, the second an open one.
    rig.root.execCommand(&quit);
    EXPECT_FALSE(rig.w->isVisible());
    rig.show();
    ASSERT_TRUE(rig.w->isVisible());
    rig.root.execCommand(&quit);
    EXPECT_FALSE(rig.w->isVisible());
    EXPECT_FALSE(rig.w->isShown);
}

TEST(SettingsCommander, TheWindowManagersCloseActsAsTheCloseButton) {
    PrefsRig rig;
    rig.show();
    std::map<std::string, int> ran;
    rig.commander.setSlotObserver([&](const char* slot) { ++ran[slot]; });
    QCloseEvent close;
    QApplication::sendEvent(rig.w, &close);
    // Refused, so that Qt does not close the window on its own and the Close button's slot stays
    // in charge.
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(ran["onbtnCloseClicked"], 1);
    const auto shows = rig.root.executed<ShowWindowsCmd>();
    ASSERT_FALSE(shows.empty());
    // The last command counts, since earlier steps may have sent others; the ASSERT above keeps
    // back() off an empty list.
    EXPECT_EQ(shows.back().windows, 0x04);
}

} // namespace
