/*
 * Checks the audio mixer's window, its lines and the commander that opens it against a fake
 * grabber, which records the commands it gets as text starting with a number such as 69. The rigs
 * build on one another: the base registers the grabber and its devices, one derived rig builds a
 * window directly, and the other opens it through commands on the root. A test moves a widget or
 * executes a command, then compares the recorded text and the widgets' state. Channels have to be
 * added before the window is initialised, and recorded commands cleared before the step under
 * test. Closed windows go away through Qt's deferred deletion, so the commander's tests flush it
 * before they expect no window.
 */
#include "gui/adjust/AudioMixerCommander.h"
#include "gui/adjust/AudioMixerLine.h"
#include "gui/adjust/AudioMixerWindow.h"
#include "gui/adjust/ScrollWidgetContents.h"

#include "SavedSetting.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/UvMeter.h"

#include "Control/CommandCatalogue.h"
#include "support/root/FakeAudioGrabber.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using Lines = std::vector<std::string>;

// A root with the fake grabber: two microphones and the speaker's audio.
struct MixerRig {
    MixerRig() {
        root.addCommandTarget(&grabber);
        grabber.addDevice("Microphone A", "mic-a");
        grabber.addDevice("Microphone B", "mic-b");
        // The window reports this device as its speakerDeviceId, and the tests pick it when they
        // need a device no line shows yet.
        grabber.addDevice("Speaker's audio", "speaker", 103);
    }
    ~MixerRig() { root.removeCommandTarget(&grabber); }
    // Declared before the grabber, which is given its address: members are destroyed in reverse
    // order, so the root outlives the grabber.
    RecordingRoot root;
    FakeAudioGrabber grabber{&root};
};

// A window built on the rig, with lines for the grabber's channels.
struct WindowRig : MixerRig {
    // Sources are numbered from 0 in list order, so by default mic-a is source 0 and mic-b source
    // 1, both at unity volume. The channels have to be in the grabber before InitAudioDevices,
    // which makes the lines from them.
    explicit WindowRig(std::vector<std::pair<std::string, bool>> channels = {{"mic-a", false}, {"mic-b", false}}) {
        int source = 0;
        for (const auto& [device, muted] : channels)
            grabber.addChannel(device, source++, 1.0, muted);
        window = std::make_unique<AudioMixerWindow>(&root);
        window->InitAudioDevices(false);
        // Drops what the setup itself sent, so that a test can compare the whole record with the
        // commands its own steps cause.
        grabber.clear();
    }
    // Chooses a device on a line as a user would. Changing the index from code does not emit
    // QComboBox's activated signal, so the selection handler is called directly. The device id is
    // looked up in the items' data; an unlisted one would give index -1 and clear the selection.
    void pick(int line, const std::string& device) {
        QComboBox* combo = window->audioLines[size_t(line)]->comboSource;
        combo->setCurrentIndex(combo->findData(QString::fromStdString(device)));
        window->audioLines[size_t(line)]->oncomboSourceItemSelected(combo->currentIndex());
    }
    // Belongs to the derived rig, so it is destroyed before the base takes the grabber off the
    // root; the window never outlives the root it points to.
    std::unique_ptr<AudioMixerWindow> window;
};

// The scale has two linear halves that meet at position 512, which is unity. Below it the gain is
// position / 512, so 256 gives 0.5; above it the rest of the way to M, about 7.943 or +18 dB, is
// spread over another 512 steps.
TEST(AudioMixerWindow, VolumeMapping) {
    const double M = AudioMixerWindow::maxAudioGain();
    EXPECT_NEAR(M, std::pow(10.0, 18.0 / 20), 1e-9);
    MixerRig rig;
    AudioMixerWindow window(&rig.root);
    struct ToVolume {
        int position;
        double gain;
    } positions[] = {{0, 0.0}, {256, 0.5}, {511, 0.998046875}, {512, 1.0}, {1023, 1 + (M - 1) * 511 / 512}};
    for (const ToVolume& c : positions)
        EXPECT_DOUBLE_EQ(window.PosToVolume(c.position), c.gain) << c.position;
    // The way back rounds to the nearest position: 0.001 * 512 = 0.512 becomes 1, 0.999 * 512 =
    // 511.488 becomes 511, and gain 2 gives 512 + 512 / 6.943 = 585.7, so 586. NaN falls back to
    // unity.
    struct ToPosition {
        double gain;
        int position;
    } gains[] = {{0.0, 0}, {0.001, 1}, {0.5, 256}, {0.999, 511}, {1.0, 512}, {2.0, 586}, {M, 1024}, {NAN, 512}};
    for (const ToPosition& c : gains)
        EXPECT_EQ(window.VolumeToPos(c.gain), c.position) << c.gain;
    EXPECT_GT(window.VolumeToPos(1e300), 1024) << "far above the range, still no overflow";
}

TEST(AudioMixerWindow, MonoModeAndMasterHighlight) {
    MixerRig rig;
    AudioMixerWindow window(&rig.root);
    EXPECT_EQ(window.size(), QSize(946, 455));
    // The mode is clamped to 0..3 before it is stored, so -5 becomes 0 and 9 becomes 3, and this
    // happens even when mono is off. The right meter and the mode's combo box take turns: one is
    // hidden whenever the other shows.
    struct Case {
        bool monoOnly;
        int mode, stored;
    } cases[] = {{true, 2, 2}, {false, -5, 0}, {true, 9, 3}};
    for (const Case& c : cases) {
        window.SetMonoMode(c.monoOnly, c.mode);
        EXPECT_EQ(window.monoMode, c.stored);
        EXPECT_EQ(window.comboMonoMode->currentIndex(), c.stored);
        // The window has not been shown yet, so isVisible() would be false for both widgets;
        // isVisibleTo() tells whether they would appear along with it.
        EXPECT_EQ(window.uvMeterRight->isVisibleTo(&window), !c.monoOnly);
        EXPECT_EQ(window.comboMonoMode->isVisibleTo(&window), c.monoOnly);
    }
    // The highlight grows upwards from a fixed bottom edge at y 325: 127 + 198, 226 + 99 and 325 +
    // 0 all end there. Half the slider's travel gives half the full height.
    struct Highlight {
        int position;
        QRect rect;
    } highlights[] = {{1023, QRect(857, 127, 42, 198)}, {512, QRect(857, 226, 42, 99)}, {0, QRect(857, 325, 42, 0)}};
    for (const Highlight& h : highlights) {
        window.sliderVolume->setValue(h.position);
        window.UpdateMasterSliderHl();
        EXPECT_EQ(window.labelSliderHl->geometry(), h.rect) << h.position;
    }
    // Escape is sent once while the window is hidden and once while it is shown; it must stay open
    // after the second.
    QTest::keyClick(&window, Qt::Key_Escape);
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
}

// The height is 65 pixels for each line plus one more, but at least 304. Three lines would need 4
// * 65 = 260 and stay at 304, four need 5 * 65 = 325, and ten need 11 * 65 = 715.
TEST(AudioMixerWindow, ListBackgroundGrowsWithTheLines) {
    ScrollWidgetContents contents;
    struct Case {
        int lines, height;
    } cases[] = {{0, 304}, {3, 304}, {4, 325}, {5, 390}, {10, 715}};
    for (const Case& c : cases) {
        contents.setBackgroundImage(QStringLiteral(":/res/transp/AudioMixWnd/scroll_area.png"), c.lines);
        EXPECT_EQ(contents.height(), c.height) << c.lines;
    }
}

TEST(AudioMixerLine, ReadOutAndChannels) {
    // The text is 20 * log10(gain) to one decimal: gain 2 is 6.02 dB and reads +6.0. Gains above
    // unity carry a plus sign, unity has none, and zero, whose logarithm is infinite, has its own
    // text.
    struct Case {
        double gain;
        const char* text;
    } cases[] = {{1.0, "0.0"}, {0.0, "-inf"}, {2.0, "+6.0"}, {0.5, "-6.0"}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioMixerLine::dbText(c.gain), c.text) << c.gain;

    WindowRig rig({{"mic-a", false}});
    AudioMixerLine* line = rig.window->audioLines[0];
    EXPECT_EQ(line->labelIndex->text(), "1") << "lines are numbered from 1";
    EXPECT_EQ(line->checkMute->toolTip(), "Mute");
    // The right meter appears with more than one channel, while the right overload button needs
    // exactly two, so three channels show the meter without its button.
    line->CheckChannels(1);
    EXPECT_FALSE(line->uvMeterRight->isVisibleTo(rig.window->scrollContents));
    line->CheckChannels(3);
    EXPECT_TRUE(line->uvMeterRight->isVisibleTo(rig.window->scrollContents));
    EXPECT_FALSE(line->btnOvrRight->isVisibleTo(rig.window->scrollContents)) << "only exactly two channels";
    // A volume set from code leaves the line's stored gain alone, whereas moving the slider goes
    // through its change handler and stores PosToVolume of the new position.
    line->setVolume(0, false);
    EXPECT_EQ(line->volume, 1.0) << "set by the window, not the user";
    line->sliderVolume->setValue(1023);
    EXPECT_EQ(line->volume, rig.window->PosToVolume(1023));
}

TEST(AudioMixerWindow, BuildsOneLinePerListedChannel) {
    MixerRig rig;
    // Lines follow the order of the grabber's channels, not their source ids, so source 3 comes
    // first. The channel named gone has no matching device and gets no line, which also leaves its
    // id 1 free: the lines hold 3 and 0, and the lowest unused id is 1.
    rig.grabber.addChannel("mic-b", 3, 0.5, true);
    rig.grabber.addChannel("gone", 1);
    rig.grabber.addChannel("mic-a", 0);
    AudioMixerWindow window(&rig.root);
    window.InitAudioDevices(false);
    ASSERT_EQ(window.audioLines.size(), 2u);
    EXPECT_EQ(window.GetAudioDeviceId(0), "mic-b");
    EXPECT_EQ(window.getSourceId(0), 3);
    EXPECT_EQ(window.audioLines[0]->sliderVolume->value(), 256);
    EXPECT_TRUE(window.audioLines[0]->checkMute->isChecked());
    EXPECT_EQ(window.audioLines[0]->comboSource->itemText(2), "3. Speaker's audio");
    EXPECT_EQ(window.speakerDeviceId, "speaker");
    EXPECT_EQ(window.getFreeSourceId(), 1);
    EXPECT_EQ(window.audioLines[1]->top, 65);
    // An index outside the list, too high or negative, yields an empty device id or source -1 and
    // does not touch the list.
    EXPECT_EQ(window.GetAudioDeviceId(7), "");
    EXPECT_EQ(window.getSourceId(-1), -1);
}

TEST(AudioMixerWindow, FreeSourceIds) {
    // The result is the lowest id from 0 up that no line uses, so gaps are filled before the range
    // grows. All channels here share mic-a and still get a line each; if just the first were kept,
    // {0, 1, 3} would give 1.
    struct Case {
        std::vector<int> ids;
        int free;
    } cases[] = {{{0, 1, 3}, 2}, {{1, 2}, 0}, {{}, 0}};
    for (const Case& c : cases) {
        MixerRig rig;
        for (int id : c.ids)
            rig.grabber.addChannel("mic-a", id);
        AudioMixerWindow window(&rig.root);
        window.InitAudioDevices(false);
        EXPECT_EQ(window.getFreeSourceId(), c.free);
    }
}

TEST(AudioMixerWindow, PickingADeviceAnotherLineShowsKeepsThePreviousOne) {
    WindowRig rig;
    rig.pick(1, "mic-a");
    EXPECT_EQ(rig.window->GetAudioDeviceId(1), "mic-b");
    EXPECT_EQ(rig.grabber.commands(), Lines{}) << "nothing is sent";
    ASSERT_NE(rig.window->messageWindow, nullptr);
    EXPECT_EQ(rig.window->messageWindow->textLabel->text(), "This audio device already exists!");

    rig.pick(1, "speaker");
    const Lines sent = rig.grabber.commands();
    ASSERT_GE(sent.size(), 4u);
    // The line keeps source id 1 when its device changes. The old source is therefore removed
    // first, then added again under the same id with the new device, and after that given its
    // volume and mono setting.
    EXPECT_EQ(sent[0], "68 source=1 device= save=1");
    EXPECT_EQ(sent[1], "67 source=1 device=speaker volume=1.000 mute=0");
    EXPECT_EQ(sent[2], "69 source=1 volume=1.000 mute=0 apply=0 save=1");
    EXPECT_EQ(sent[3], "70 source=1 mono=0");
    EXPECT_EQ(rig.root.postedCount(AudioMixerSetVolumeCmd::kTypeId), 1);
    // The restart prefers the speaker's audio.
    EXPECT_EQ(sent[4], "68 source=1 device= save=0");
}

TEST(AudioMixerWindow, TheLastSourceCannotBeDeleted) {
    {
        WindowRig one({{"mic-a", false}});
        one.window->audioLines[0]->btnDelete->click();
        EXPECT_EQ(one.window->audioLines.size(), 1u);
        ASSERT_NE(one.window->messageWindow, nullptr);
        EXPECT_TRUE(one.window->messageWindow->textLabel->text().startsWith("You cannot delete all audio sources."));
    }
    {
        WindowRig empty({{"mic-a", false}});
        empty.window->btnNewSource->click();
        ASSERT_EQ(empty.window->audioLines.size(), 2u);
        empty.window->audioLines[0]->btnDelete->click();
        EXPECT_EQ(empty.window->audioLines.size(), 2u) << "the other line shows no device";
        empty.window->audioLines[1]->btnDelete->click();
        EXPECT_EQ(empty.window->audioLines.size(), 1u) << "the empty line may go";
    }
    WindowRig three({{"mic-a", false}, {"mic-b", false}, {"speaker", false}});
    // Deleting the first line moves the others up: their tops become 0 and 65 again, and the
    // numbers shown are renewed to match the new positions.
    three.window->audioLines[0]->btnDelete->click();
    ASSERT_EQ(three.window->audioLines.size(), 2u);
    EXPECT_EQ(three.grabber.commands(68), Lines{"68 source=0 device= save=1"});
    EXPECT_EQ(three.window->audioLines[0]->top, 0);
    EXPECT_EQ(three.window->audioLines[1]->top, 65);
    EXPECT_EQ(three.window->audioLines[1]->labelIndex->text(), "2");
}

// Three new lines on top of the first make four, the count at which the list's background first
// outgrows its minimum height. Deleting index 3 brings it back to three lines and the bar goes.
TEST(AudioMixerWindow, ScrollBarFromTheFourthLine) {
    WindowRig rig({{"mic-a", false}});
    for (int i = 0; i < 3; ++i)
        rig.window->btnNewSource->click();
    EXPECT_EQ(rig.window->scrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    rig.window->DeleteAudioLine(3);
    EXPECT_EQ(rig.window->scrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(AudioMixerWindow, VolumeMuteAndAutomaticMix) {
    WindowRig rig({{"mic-a", false}, {"mic-b", true}});
    // The automatic mix is switched off before the record is cleared; otherwise the first change
    // would switch it off itself and put an extra command 159 ahead of the expected one.
    rig.window->checkAutoMix->setChecked(false);
    rig.grabber.clear();
    rig.window->audioLines[0]->sliderVolume->setValue(256);
    EXPECT_EQ(rig.grabber.commands(), (Lines{"69 source=0 volume=0.500 mute=0 apply=1 save=1"})) << "volume saves";
    rig.grabber.clear();
    rig.window->audioLines[0]->checkMute->setChecked(true);
    EXPECT_EQ(rig.grabber.commands(), (Lines{"69 source=0 volume=0.500 mute=1 apply=1 save=0"})) << "mute does not";

    rig.grabber.clear();
    // Both lines are muted at this point, source 0 by the step above and source 1 from the rig, so
    // two volume commands are expected for each. The switch itself, command 159, is sent last.
    rig.window->checkAutoMix->setChecked(true);
    const Lines on = rig.grabber.commands();
    EXPECT_EQ(std::count_if(on.begin(), on.end(), [](const std::string& s) { return s.rfind("69 source=0", 0) == 0; }),
              2) << "twice for the muted line";
    EXPECT_EQ(std::count_if(on.begin(), on.end(), [](const std::string& s) { return s.rfind("69 source=1", 0) == 0; }),
              2);
    EXPECT_EQ(on.back(), "159 auto=1 apply=0");

    // A mute during the automatic mix switches it off first.
    rig.grabber.clear();
    // Checking a box that is already checked signals nothing, so this step relies on the automatic
    // mix having cleared the mute that the line started with.
    rig.window->audioLines[1]->checkMute->setChecked(true);
    const Lines interrupted = rig.grabber.commands();
    ASSERT_GE(interrupted.size(), 2u);
    EXPECT_EQ(interrupted[0], "159 auto=0 apply=0");
    EXPECT_EQ(interrupted.back(), "69 source=1 volume=1.000 mute=1 apply=1 save=0");

    // A mute set by the program reaches the window without ending the automatic mix.
    rig.window->checkAutoMix->setChecked(true);
    rig.grabber.clear();
    rig.window->audioLines[0]->setVolume(512, true);
    EXPECT_TRUE(rig.window->checkAutoMix->isChecked());
    EXPECT_EQ(rig.grabber.commands(69), (Lines{"69 source=0 volume=1.000 mute=1 apply=1 save=0"}));
}

// ---- The commander

struct CommanderRig : MixerRig {
    CommanderRig() {
        grabber.addChannel("mic-a", 0);
        grabber.addChannel("mic-b", 1);
        root.addCommandTarget(&commander);
        commander.initialize();
    }
    // The window is closed and its deferred deletion run while the commander, the grabber and the
    // root are all still in place, so that whatever the window sends on its way out finds its
    // receivers.
    ~CommanderRig() {
        commander.closeWindow();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.removeCommandTarget(&commander);
    }
    void show(bool stopGrabberOnClose = false) {
        ShowAudioMixerCmd request;
        request.show = true;
        request.stopGrabberOnClose = stopGrabberOnClose;
        root.execCommand(&request);
    }
    // Runs the pending deleteLater() calls at once. Qt otherwise holds them until control returns
    // to an event loop, which these tests do not run.
    void flushDeletes() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    AudioMixerCommander commander{&root};
};

TEST(AudioMixerCommander, OneWindowForTwoOpens) {
    CommanderRig rig;
    rig.show();
    AudioMixerWindow* first = rig.commander.openWindow();
    rig.show();
    EXPECT_EQ(rig.commander.openWindow(), first);
    // Two opens leave two commands of type 72, although there is just one window.
    EXPECT_EQ(rig.grabber.commands(72).size(), 2u);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->audioLines.size(), 2u);
    EXPECT_EQ(first->labelDb->text(), "0.0") << "a missing AudioVolume is unity";
    EXPECT_EQ(rig.grabber.commands(71).front(), "71 gain=1.000 mute=0.0");
}

TEST(AudioMixerCommander, SavesOnlyOnTheCloseButtonAndAWindowManagerClose) {
    struct Case {
        const char* name;
        std::function<void(CommanderRig&)> close;
        bool saved;
    } cases[] = {
        {"close button", [](CommanderRig& rig) { rig.commander.openWindow()->btnClose->click(); }, true},
        {"window manager", [](CommanderRig& rig) { rig.commander.openWindow()->close(); }, true},
        {"quit",
         [](CommanderRig& rig) {
             QuitCmd quit;
             rig.root.execCommand(&quit);
         },
         false},
        {"hide without saving",
         [](CommanderRig& rig) {
             // The show flag keeps its default, which asks for the window to be hidden.
             ShowAudioMixerCmd hide;
             rig.root.execCommand(&hide);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommanderRig rig;
        rig.show();
        // Position 256 is gain 0.5, and the setting holds the gain times 100000, hence 50000 after
        // a saving close. Moving the slider does not save by itself, so the other two ways of
        // closing leave 100000.
        rig.commander.openWindow()->sliderVolume->setValue(256);
        c.close(rig);
        rig.flushDeletes();
        EXPECT_EQ(rig.commander.openWindow(), nullptr);
        EXPECT_FALSE(rig.commander.isWindowShown());
        EXPECT_EQ(savedGlobalItem(rig.root, "AudioVolume"), c.saved ? "50000" : "100000") << "the shipped level stays";
        rig.show();
        EXPECT_NE(rig.commander.openWindow(), nullptr) << "the next open shows a window";
    }
}

TEST(AudioMixerCommander, AWindowFromThePreferencesStopsTheirCaptureOnce) {
    CommanderRig rig;
    // The request to stop the capture belongs to this opening alone. The second opening comes
    // without it, so closing that one must not post the stop command again and the count stays at
    // 1.
    rig.show(true);
    rig.commander.openWindow()->btnClose->click();
    rig.flushDeletes();
    rig.show();
    rig.commander.closeWindow();
    EXPECT_EQ(rig.root.postedCount(AudioGrabberStopForSettingCmd::kTypeId), 1);
}

TEST(AudioMixerCommander, MasterMetersAndLineMeters) {
    CommanderRig rig;
    AudioMixerUvMeterValueCmd early;
    early.sourceId = 0x10000;
    rig.root.execCommand(&early); // no window: dropped
    rig.show();
    AudioMixerWindow* window = rig.commander.openWindow();
    AudioMixerUvMeterValueCmd master;
    // Source id 0x10000 addresses the master meters, while other ids go to the line with that
    // source. Just the second channel is overloaded here, so the right button lights and the left
    // stays off.
    master.sourceId = 0x10000;
    master.level0 = -6;
    master.level1 = -12;
    master.overload1 = true;
    rig.root.execCommand(&master);
    EXPECT_TRUE(window->btnOvrRight->isEnabled());
    EXPECT_FALSE(window->btnOvrLeft->isEnabled());
    AudioMixerUvMeterValueCmd line;
    line.sourceId = 1;
    line.channels = 1;
    // A level that is not a number must not stop the rest of the command: the overload flag and
    // the channel count still reach the line.
    line.level0 = NAN;
    line.overload0 = true;
    rig.root.execCommand(&line);
    EXPECT_TRUE(window->audioLines[1]->btnOvrLeft->isEnabled());
    EXPECT_EQ(window->audioLines[1]->channels, 1);
}

// The master meters sit inside opaque frames: what the window shows in a meter's place must be the
// meter itself, not the frame drawn over it.
TEST(AudioMixerCommander, MasterMetersAreVisibleInTheirFrames) {
    CommanderRig rig;
    rig.show();
    AudioMixerWindow* window = rig.commander.openWindow();
    AudioMixerUvMeterValueCmd master;
    master.sourceId = 0x10000;
    master.level0 = master.level1 = -6;
    master.peak0 = master.peak1 = -3;
    rig.root.execCommand(&master);
    for (UvMeter* meter : {window->uvMeterLeft, window->uvMeterRight}) {
        // Both grabs are converted to one format because QImage counts images of different formats
        // as unequal, whatever their pixels.
        const QImage own = meter->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage shown = window->grab(meter->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(shown == own) << "meter at x " << meter->x() << " shows " << std::hex
                                  << shown.pixel(5, shown.height() - 20) << " for " << own.pixel(5, own.height() - 20);
    }
}

TEST(AudioMixerCommander, VanishedDevicesAreRemoved) {
    CommanderRig rig;
    rig.grabber.addDevice("Camera mic", "cam", 102);
    rig.grabber.addChannel("cam", 2);
    rig.show();
    ASSERT_EQ(rig.commander.openWindow()->audioLines.size(), 3u);
    // The two devices that vanish belong to neighbouring lines, 1 and 2, so a loop that stepped
    // past the next line after a removal would miss one. Each is removed by its device name with
    // source -1, and command 158 follows once for both.
    rig.grabber.removeDevice("mic-b");
    rig.grabber.removeDevice("cam");
    rig.grabber.clear();
    AudioMixUpdateCmd update;
    rig.root.execCommand(&update);
    const Lines removed = rig.grabber.commands(68);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), "68 source=-1 device=mic-b save=0"), 1);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), "68 source=-1 device=cam save=0"), 1);
    EXPECT_EQ(rig.grabber.commands(158).size(), 1u);
    ASSERT_EQ(rig.commander.openWindow()->audioLines.size(), 1u);
    EXPECT_EQ(rig.commander.openWindow()->GetAudioDeviceId(0), "mic-a");
}

TEST(AudioMixerCommander, ApplyResetsEverySource) {
    CommanderRig rig;
    rig.show();
    AudioMixSetCmd ignored;
    rig.root.execCommand(&ignored);
    rig.grabber.clear();
    AudioMixSetCmd apply;
    apply.apply = true;
    apply.autoMix = false;
    rig.root.execCommand(&apply);
    // Source -1 stands for all sources, so this single command resets them to unity unmuted; 512
    // is the slider position for that gain.
    EXPECT_EQ(rig.grabber.commands(69).front(), "69 source=-1 volume=1.000 mute=0 apply=0 save=0");
    for (AudioMixerLine* line : rig.commander.openWindow()->audioLines)
        EXPECT_EQ(line->sliderVolume->value(), 512);
}

TEST(AudioMixerCommander, ClosedByItsOwnButtonManyTimes) {
    CommanderRig rig;
    for (int i = 0; i < 100; ++i) {
        rig.show();
        AudioMixerWindow* window = rig.commander.openWindow();
        ASSERT_NE(window, nullptr);
        // A real click closes the window from inside its own button's event handling, so the
        // window may not be destroyed until that handler has returned. The flush afterwards does
        // it, and the loop repeats the full cycle.
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
        rig.flushDeletes();
        ASSERT_EQ(rig.commander.openWindow(), nullptr);
    }
}

} // namespace

namespace {

// Device notices from an audio thread while the GUI thread opens and closes the mixer.
TEST(AudioMixerCommander, DeviceNoticesFromAnotherThreadWhileOpeningAndClosing) {
    CommanderRig rig;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 2) {
                EnableAudioDeviceMixerCmd enable;
                // In this branch i % 2 is 1, so both kinds of notice name source 1, which has a
                // line.
                enable.sourceId = i % 2;
                rig.root.execCommand(&enable);
            } else {
                DisableAudioDeviceMixerCmd disable;
                disable.sourceId = 1;
                rig.root.execCommand(&disable);
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i) {
        rig.show();
        QCoreApplication::processEvents();
        // Just sources 0 and 1 have lines, so the levels for 2 to 7 have to be dropped without
        // harm.
        for (int source = 0; source < 8; ++source) {
            AudioMixerUvMeterValueCmd levels;
            levels.sourceId = source;
            levels.channels = 2;
            rig.root.execCommand(&levels);
        }
        rig.commander.openWindow()->btnClose->click();
        // Events run between the close and the deletion, so notices already queued by the audio
        // thread can arrive while the window is closed but still exists.
        QCoreApplication::processEvents();
        rig.flushDeletes();
    }
    stop = true;
    // The thread uses the rig by reference and has to end before the rig does. After the join no
    // new notice can come, so one more pass over the events handles those still queued.
    audio.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.commander.openWindow(), nullptr);

    // Notices from another thread reach the lines of an open window once its events run.
    rig.show();
    AudioMixerWindow* window = rig.commander.openWindow();
    ASSERT_NE(window, nullptr);
    // Sends one notice from a thread of its own. Joining first makes sure the command has been
    // executed there before the GUI thread runs its events, and it keeps the captured references
    // valid.
    const auto notice = [&](bool enable, int sourceId) {
        std::thread([&] {
            if (enable) {
                EnableAudioDeviceMixerCmd command;
                command.sourceId = sourceId;
                rig.root.execCommand(&command);
            } else {
                DisableAudioDeviceMixerCmd command;
                command.sourceId = sourceId;
                rig.root.execCommand(&command);
            }
        }).join();
        QCoreApplication::processEvents();
    };
    AudioMixerLine* line = window->getAudioLineBySourceId(1);
    ASSERT_NE(line, nullptr);
    notice(false, 1);
    EXPECT_FALSE(line->checkMute->isEnabled());
    notice(true, 1);
    EXPECT_TRUE(line->checkMute->isEnabled());
}

} // namespace
