/*
 * Drives the device configuration window, and then the commander that runs it, against a recording
 * card and a recording capture front end. Both write into one log, so a test can compare the exact
 * order of calls across them: stopping the card, switching it, starting it again and, at the end,
 * storing or restoring its configuration. The window tests press rows and buttons directly. The
 * commander tests send a command that blocks in a modal dialog, so what happens meanwhile is
 * queued on a zero timer beforehand. The last tests replace the commander's clock to check the
 * pace of the preview.
 */
#include "gui/preferences/DeviceConfInputItemWidget.h"
#include "gui/preferences/DeviceConfigCard.h"
#include "gui/preferences/DeviceConfigDevices.h"
#include "gui/preferences/DeviceConfigWnd.h"
#include "gui/preferences/DeviceConfigWndCommander.h"
#include "gui/preferences/CamPropertiesWindow.h"

#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EventHandler.h"
#include "gui/widgets/Label.h"

#include "NamedMediaType.h"

#include "Control/CommandCatalogue.h"
#include "Control/VideoFrame.h"
#include "settings/GlobalSettings.h"
#include "support/root/RecordingRoot.h"

#include <QComboBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A card with SDI, HDMI and component video and embedded and analog audio that writes every call
// into its log.
class RecordingCard : public DeviceConfigCard {
public:
    // Inputs 1 and 2 have media types and input 3 has none, which the test of an input without
    // types relies on. The current type is the first of input 1, the input that is active at the
    // start.
    RecordingCard() {
        video = {{1, "SDI", SVideoInputInfo::SDI}, {2, "HDMI", SVideoInputInfo::HDMI},
                 {3, "Component", SVideoInputInfo::Component}};
        audio = {{10, "Embedded", SAudioInputInfo::Embedded}, {11, "Analog", SAudioInputInfo::Analog}};
        types[1] = {std::make_shared<NamedMediaType>("UYVY", "1920x1080i 25.00fps"),
                    std::make_shared<NamedMediaType>("UYVY", "720x576i 25.00fps")};
        types[2] = {std::make_shared<NamedMediaType>("UYVY", "1280x720p 50.00fps"),
                    std::make_shared<NamedMediaType>("UYVY", "1920x1080p 25.00fps"),
                    std::make_shared<NamedMediaType>("V210", "1920x1080p 25.00fps")};
        current = types[1][0];
    }
    std::string GetName() override { return name; }
    std::string deviceName() override { return name; }
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override { inputs = video; }
    // The call is logged before the failure is decided, so a refused activation appears in the log
    // too, while activeVideo keeps its old value.
    bool ActivateVideoInput(int64_t id) override {
        log.push_back("ActivateVideo " + std::to_string(id));
        if (id == failingVideo)
            return false;
        activeVideo = id;
        return true;
    }
    int64_t GetActiveVideoInput() override { return activeVideo; }
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override { inputs = audio; }
    bool ActivateAudioInput(int64_t id) override {
        log.push_back("ActivateAudio " + std::to_string(id));
        activeAudio = id;
        return true;
    }
    int64_t GetActiveAudioInput() override { return activeAudio; }
    // operator[] adds an empty list for an input that has no entry, such as 3, so the window
    // receives no types and not an error.
    void GetVideoInputMediaTypes(int64_t id, Types& out) override { out = types[id]; }
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return current; }
    // The type is dereferenced for the log line, so a null type must not be passed.
    void SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override {
        log.push_back("SetMediaType " + type->GetSrcFormatName() + " " + type->GetName());
        current = type;
    }
    void StartMonitoring() override { log.push_back("Start"); }
    void StopMonitoring() override { log.push_back("Stop"); }
    void RenderAudioToSpeakers(bool on) override { log.push_back(on ? "Speakers on" : "Speakers off"); }
    void EnableAudioGrabbing() override { log.push_back("Audio on"); }
    void DisableAudioGrabbing() override { log.push_back("Audio off"); }
    // Getters leave no trace in the log; it holds only calls that act on the card. That lets a
    // test demand an empty log after the window has merely read the card.
    void GetSDIChannels(int& left, int& right) override {
        left = sdiLeft;
        right = sdiRight;
    }
    void SetSDIChannels(int left, int right) override {
        log.push_back("SetSDIChannels " + std::to_string(left) + " " + std::to_string(right));
        sdiLeft = left;
        sdiRight = right;
    }

    std::string name = "Simulated Card";
    std::vector<SVideoInputInfo> video;
    std::vector<SAudioInputInfo> audio;
    std::map<int64_t, Types> types;
    std::shared_ptr<MediaTypeBase> current;
    int64_t activeVideo = 1;
    int64_t activeAudio = 10;
    // No input has the id -1, so activation succeeds until a test puts a real id here.
    int64_t failingVideo = -1;
    // 0 and 0 mean that no channels are stored, which the window shows as Left 1 and Right 2.
    int sdiLeft = 0;
    int sdiRight = 0;
    std::vector<std::string> log;
};

// setCurrentIndex does not emit activated, the signal Qt sends for a user's pick, so it is emitted
// by hand to make the change count as a choice.
void choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    combo->activated(index);
}

using Log = std::vector<std::string>;

// The window is filled in the constructor's body, after both members exist. Rows are fetched anew
// on each call, so a test that sets the device again does not hold pointers to rows of an earlier
// fill.
struct WndRig {
    WndRig() { window.SetCaptureDevice(card); }
    DeviceConfInputItemWidget* video(int i) { return window.videoRows().at(i); }
    DeviceConfInputItemWidget* audio(int i) { return window.audioRows().at(i); }

    std::shared_ptr<RecordingCard> card = std::make_shared<RecordingCard>();
    DeviceConfigWnd window;
};

TEST(DeviceConfigWnd, ListsTheCardsInputsWithTheActiveOnesSelected) {
    WndRig rig;
    EXPECT_EQ(rig.window.size(), QSize(720, 624));
    EXPECT_EQ(rig.window.labelTitle->text(), QStringLiteral("Simulated Card Configuration"));
    ASSERT_EQ(rig.window.videoRows().size(), 3u);
    std::vector<int> tops;
    for (DeviceConfInputItemWidget* row : rig.window.videoRows())
        tops.push_back(row->y());
    // Rows are placed 81 pixels apart.
    EXPECT_EQ(tops, (std::vector<int>{0, 81, 162}));
    EXPECT_TRUE(rig.video(0)->IsSelected());
    EXPECT_FALSE(rig.video(1)->IsSelected());
    EXPECT_EQ(rig.window.labelVideoInput->text(), QStringLiteral("SDI"));
    // This compares pointers: the row answers with the card's own object and not with an equal
    // one.
    EXPECT_EQ(rig.video(0)->GetMediaType(), rig.card->current);
    EXPECT_EQ(rig.window.labelAudioInput->text(), QStringLiteral("Embedded"));
    // Nothing stored: Left 1, Right 2.
    EXPECT_EQ(rig.audio(0)->comboLeft->currentText(), QStringLiteral("1"));
    EXPECT_EQ(rig.audio(0)->comboRight->currentText(), QStringLiteral("2"));
    EXPECT_TRUE(rig.card->log.empty()) << "filling the lists touches nothing on the card";

    // Three more rows make six, and 6 * 81 = 486 is the height the list must grow to in order to
    // scroll over all of them.
    for (int i = 0; i < 3; ++i)
        rig.window.AddVideoInput(SVideoInputInfo{20 + i, "extra", SVideoInputInfo::SDI}, false);
    EXPECT_EQ(rig.window.videoListContents()->height(), 486);
}

// The lamp's colour at its centre: green lit, grey unlit.
bool lampLit(const DeviceConfInputItemWidget* row) {
    // Looks at a single pixel in the middle of the pixmap. Green has to lead both red and blue by
    // more than 60, so a grey lamp, whose channels are nearly equal, does not count as lit.
    const QImage lamp = row->labelImage->pixmap().toImage();
    const QRgb centre = lamp.pixel(lamp.width() / 2, lamp.height() / 2);
    return qGreen(centre) > qRed(centre) + 60 && qGreen(centre) > qBlue(centre) + 60;
}

TEST(DeviceConfigWnd, TheLitLampIsTheSelectedRowsAndSaysSoInItsTip) {
    WndRig rig;
    const auto lit = [](const std::vector<DeviceConfInputItemWidget*>& rows) {
        std::vector<bool> on;
        for (const DeviceConfInputItemWidget* row : rows)
            on.push_back(lampLit(row));
        return on;
    };
    EXPECT_EQ(lit(rig.window.videoRows()), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(lit(rig.window.audioRows()), (std::vector<bool>{true, false}));
    // Video and audio are selected independently: each press moves the lamp within its own list
    // and leaves exactly one lit there.
    QTest::mousePress(rig.video(1), Qt::LeftButton);
    QTest::mousePress(rig.audio(1), Qt::LeftButton);
    EXPECT_EQ(lit(rig.window.videoRows()), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(lit(rig.window.audioRows()), (std::vector<bool>{false, true}));
    EXPECT_TRUE(rig.video(0)->labelImage->toolTip().contains(QStringLiteral("lit lamp")));
}

TEST(DeviceConfigWnd, EachChoiceGoesToTheCardAndRestartsIt) {
    struct Case {
        const char* name;
        std::function<void(WndRig&)> act;
        Log log;
    };
    // Each expected log is the complete list of calls in order. The card is stopped and its
    // speakers turned off before an input is switched, and it is started again last, also when the
    // switch fails; channel numbers follow after the start.
    const Case cases[] = {
        {"HDMI with a 1080 format",
         [](WndRig& r) {
             // The row is not selected yet, so this choice stays in the row. The press then sends
             // input and format together: index 1 of HDMI's UYVY sizes is 1920x1080p.
             choose(r.video(1)->comboMediaType, 1);
             QTest::mousePress(r.video(1), Qt::LeftButton);
         },
         {"Stop", "Speakers off", "ActivateVideo 2", "SetMediaType UYVY 1920x1080p 25.00fps", "Speakers on",
          "Audio on", "Start"}},
        {"a failing activation",
         [](WndRig& r) {
             // The selection stays with SDI and the input label is emptied. The card is started
             // again without a SetMediaType or an "Audio on".
             r.card->failingVideo = 3;
             QTest::mousePress(r.video(2), Qt::LeftButton);
             EXPECT_FALSE(r.video(2)->IsSelected());
             EXPECT_TRUE(r.video(0)->IsSelected());
             EXPECT_TRUE(r.window.labelVideoInput->text().isEmpty());
         },
         {"Stop", "Speakers off", "ActivateVideo 3", "Speakers on", "Start"}},
        {"an input without media types goes back to the one the card had",
         [](WndRig& r) { QTest::mousePress(r.video(2), Qt::LeftButton); },
         {"Stop", "Speakers off", "ActivateVideo 3", "ActivateVideo 1", "Speakers on", "Start"}},
        {"embedded audio with Right 4",
         [](WndRig& r) { choose(r.audio(0)->comboRight, 3); },
         {"Stop", "Speakers off", "ActivateAudio 10", "Speakers on", "Audio on", "Start", "SetSDIChannels 1 4"}},
        {"analog audio",
         [](WndRig& r) { QTest::mousePress(r.audio(1), Qt::LeftButton); },
         {"Stop", "Speakers off", "ActivateAudio 11", "Speakers on", "Audio on", "Start", "SetSDIChannels 0 0"}},
        {"a size on an unselected row", [](WndRig& r) { choose(r.video(1)->comboMediaType, 2); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case gives an empty log and the card's initial inputs; filling the
        // window adds no lines of its own.
        WndRig rig;
        c.act(rig);
        EXPECT_EQ(rig.card->log, c.log);
    }
}

TEST(DeviceConfigWnd, TheProRecordersRowsAreDisabled) {
    WndRig rig;
    // The name is compared when the device is set, so the card is renamed first and then handed to
    // the window again, which rebuilds the rows.
    rig.card->name = DeviceConfigWnd::kDisabledCardName;
    rig.window.SetCaptureDevice(rig.card);
    for (const auto* rows : {&rig.window.videoRows(), &rig.window.audioRows()})
        for (DeviceConfInputItemWidget* row : *rows)
            EXPECT_FALSE(row->isEnabled());
}

TEST(DeviceConfigWnd, WithoutAnActiveInputTheListsSaySo) {
    WndRig rig;
    // The two lists differ here: without an active video input there are no video rows at all,
    // while an audio id that matches no input keeps both rows, shows "***" and makes activeAudio
    // 0.
    rig.card->activeVideo = -1;
    rig.card->activeAudio = 99;
    rig.window.SetCaptureDevice(rig.card);
    EXPECT_TRUE(rig.window.videoRows().empty());
    EXPECT_EQ(rig.window.audioRows().size(), 2u);
    EXPECT_EQ(rig.window.labelAudioInput->text(), QStringLiteral("***"));
    EXPECT_EQ(rig.window.activeAudio(), 0);
}

TEST(DeviceConfigWnd, ThePreviewFitsItsBox) {
    struct Case {
        int width, height;
        QRect place;
    };
    // The box is 84 by 64 at (255, 72). A 1920x1080 picture takes the full width and 84 * 1080 /
    // 1920 = 47 rows, with 9 rows free above and 8 below. 720x576 takes the full height and 80
    // columns, so it starts 2 to the right. An unknown size of 0 by 0 and the square 640x640 both
    // fill the whole box.
    const Case cases[] = {
        {1920, 1080, QRect(255, 81, 84, 47)}, {720, 576, QRect(257, 72, 80, 64)}, {480, 640, QRect(273, 72, 48, 64)},
        {0, 0, QRect(255, 72, 84, 64)},       {640, 640, QRect(255, 72, 84, 64)},
    };
    DeviceConfigWnd window;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        window.SetPreviewAspect(c.width, c.height);
        EXPECT_EQ(window.preview->geometry(), c.place);
    }
}

TEST(DeviceConfigWnd, EscapeIsCancelAndACloseFromOutsideIsTheCloseButton) {
    DeviceConfigWnd window;
    // No commander is attached here, so the test itself wires the cancel button to end the dialog
    // with kCancel. Nothing is wired to the close button, yet closing the window from outside must
    // still give kClose.
    struct Ender {
        void cancel() { window->done(DeviceConfigWnd::kCancel); }
        DeviceConfigWnd* window;
    } ender{&window};
    EventHandler<Ender> cancel{&ender, &Ender::cancel};
    window.btnCancel->setPressedEvent(&cancel);
    QTimer::singleShot(0, &window, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
    EXPECT_EQ(window.exec(), DeviceConfigWnd::kCancel);
    QTimer::singleShot(0, &window, [&] { window.close(); });
    EXPECT_EQ(window.exec(), DeviceConfigWnd::kClose);
}

// The capture front end over the recording card: its own calls go into the card's log.
class RecordingDevices : public DeviceConfigDevices {
public:
    explicit RecordingDevices(std::shared_ptr<RecordingCard> card) : m_card(std::move(card)) {}
    // The attempt is logged even for an unknown path, so a test can see that nothing else was
    // called after a refusal.
    bool SelectDevice(const std::string& path) override {
        note("Select " + path);
        return path == knownPath;
    }
    bool UnserializeDeviceConfig(const std::string& config) override {
        note("Unserialize " + config);
        return true;
    }
    std::string SerializeDeviceConfig() override {
        note("Serialize");
        return serialized;
    }
    // Only whether a target was given is logged, which is enough to check that the allocators are
    // set before a run starts the card and taken away after it.
    void SetVideoAllocator(CommandTarget* target) override { note(target ? "VideoAllocator set" : "VideoAllocator none"); }
    void SetAudioAllocator(CommandTarget* target) override { note(target ? "AudioAllocator set" : "AudioAllocator none"); }
    void SetAudioVolume(int volume, bool mute) override {
        note("Volume " + std::to_string(volume) + (mute ? " muted" : ""));
    }
    // With 1920 by 1080 the preview has to sit at (255, 81) with 84 by 47 pixels, which the FINISH
    // test checks.
    void GetResolution(long& width, long& height) override {
        width = 1920;
        height = 1080;
    }
    // A null card is what sends the commander down the camera road in place of the card window.
    std::shared_ptr<DeviceConfigCard> card() override { return isCard ? m_card : nullptr; }
    void GetMediaTypes(Types& types) override { types = cameraTypes; }
    // Without a current type the camera dialog starts at the first entry of its lists.
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return nullptr; }
    void SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override { note("Camera format " + type->GetName()); }
    void GetSelectedDevice(CaptureDeviceInfo& info) override { info.name = "Camera"; }
    void ShowConfigurationPanel(const CaptureDeviceInfo& info) override { note("Settings dialog " + info.name); }

    // Front end and card share the card's log, so the order between calls to the one and calls to
    // the other can be checked as well.
    void note(const std::string& line) { m_card->log.push_back(line); }

    std::string knownPath = "card:1";
    std::string serialized = "chunk-B";
    bool isCard = true;
    Types cameraTypes;

private:
    std::shared_ptr<RecordingCard> m_card;
};

// Answers which device the video source uses, as the camera stage does.
struct DeviceAnswer : CommandTarget {
    explicit DeviceAnswer(CommandTarget* parent) : CommandTarget(parent, "CameraCommander") {}
    void execCommand(Command* command) override {
        if (command->type() == GetSettingDeviceInfoCmd::kTypeId)
            static_cast<GetSettingDeviceInfoCmd*>(command)->info = info;
    }
    void ReceivePacket(Packet*, int) override {}
    CaptureDeviceInfo info;
};

struct CommanderRig {
    // Both targets are registered with the root before the commander is initialized. The stored
    // configuration "chunk-A" is written last, and every run that finds the device reads it back
    // from the settings.
    CommanderRig() {
        answer.info.devicePath = "card:1";
        answer.info.isCaptureCard = true;
        root.addCommandTarget(&answer);
        root.addCommandTarget(&commander);
        commander.setDevices(devices);
        commander.initialize();
        global()->CaptureDeviceSettings("card:1", "chunk-A");
    }
    // The targets are members of this rig, so they are taken off the root before they are
    // destroyed.
    ~CommanderRig() {
        root.removeCommandTarget(&commander);
        root.removeCommandTarget(&answer);
    }
    settings::SettingsHandler<settings::GlobalSettings> global() { return root.settings().GetGlobal(); }
    // Runs one configuration; during acts inside the modal run and must end it.
    ShowDeviceConfigCmd run(std::function<void()> during) {
        // A run that opens no dialog leaves the call pending; it goes with the guard.
        QObject guard;
        // The command below blocks inside the dialog, so this has to be queued first and runs in
        // the dialog's own event loop.
        QTimer::singleShot(0, &guard, [this, during] {
            during();
            if (commander.runningMode() != 0) {
                QDialog* open = commander.runningMode() == 1 ? static_cast<QDialog*>(commander.configWindow())
                                                             : static_cast<QDialog*>(commander.camWindow());
                // After a proper ending the dialog is already hidden, but the mode is still set
                // because exec has not returned yet. Only a dialog that is still visible was not
                // ended; it is reported and closed by force, since the test would otherwise hang.
                if (open->isVisible()) {
                    ADD_FAILURE() << "the dialog is still open (mode " << commander.runningMode() << ", result "
                                  << open->result() << ")";
                    open->done(3);
                }
            }
        });
        // execCommand returns only when the run is over, and by then the command carries the
        // answer in accepted.
        ShowDeviceConfigCmd request;
        root.execCommand(&request);
        return request;
    }
    std::pair<int, int> storedChannels() {
        // -1 is never a stored channel, so it would show that GetSDIChannels had written nothing;
        // with nothing stored the tests expect 0 and 0.
        int left = -1;
        int right = -1;
        global()->GetSDIChannels("card:1", left, right);
        return {left, right};
    }

    // Members are destroyed in reverse order, so the root, which the answer and the commander
    // point to, goes last.
    RecordingRoot root;
    DeviceAnswer answer{&root};
    std::shared_ptr<RecordingCard> card = std::make_shared<RecordingCard>();
    std::shared_ptr<RecordingDevices> devices = std::make_shared<RecordingDevices>(card);
    DeviceConfigWndCommander commander{&root, "DeviceConfigWndCommander"};
};

// The calls of a card run up to the open dialog: the device is selected and given its stored
// configuration, then the allocators, volume and channels are set, and the card starts last. The
// channels are 0 and 0 because the rig stores none.
const Log kOpening = {"Select card:1",   "Unserialize chunk-A", "VideoAllocator set", "AudioAllocator set",
                      "Volume 1000",     "SetSDIChannels 0 0",  "Speakers on",        "Audio on",
                      "Start"};

// Strings the phases of a run together, so that each test spells out only what differs after
// kOpening.
Log joined(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(DeviceConfigWndCommander, FinishStoresTheCardsConfigurationAndChannels) {
    CommanderRig rig;
    const ShowDeviceConfigCmd answered = rig.run([&] {
        DeviceConfigWnd& w = *rig.commander.configWindow();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.preview->geometry(), QRect(255, 81, 84, 47));
        // Index 3 is channel 4. Left was never stored and shows 1, so the pair that reaches the
        // card and later the settings is 1 and 4.
        choose(w.audioRows().at(0)->comboRight, 3);
        w.btnOk->click();
    });
    EXPECT_TRUE(answered.accepted);
    // On FINISH the card is stopped before its configuration is serialized, and the allocators are
    // removed at the very end.
    EXPECT_EQ(rig.card->log,
              joined({kOpening,
                      {"Stop", "Speakers off", "ActivateAudio 10", "Speakers on", "Audio on", "Start",
                       "SetSDIChannels 1 4"},
                      {"Stop", "Speakers off", "Serialize", "VideoAllocator none", "AudioAllocator none"}}));
    EXPECT_EQ(rig.global()->CaptureDeviceSettings("card:1"), "chunk-B");
    EXPECT_EQ(rig.storedChannels(), std::make_pair(1, 4));
    EXPECT_EQ(rig.commander.runningMode(), 0);

    // Reads the saved file with a separate program, which shows that the channel reached the disk
    // and not just the settings in memory. The XPath accepts the id as an element or as an
    // attribute. xmllint has to be installed, or waitForFinished returns false and the test stops
    // here.
    rig.root.settings().Save();
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--xpath"), QStringLiteral("string(//cam[id='card:1' or @id='card:1']/sdi_audio_right)"),
                   QString::fromStdString(rig.root.folder() + "/ostrivane_global.xml")});
    ASSERT_TRUE(xmllint.waitForFinished(10000));
    EXPECT_EQ(xmllint.readAllStandardOutput().trimmed(), QByteArray("4")) << xmllint.readAllStandardError().constData();
}

TEST(DeviceConfigWndCommander, EveryOtherEndStoresNothingAndHandsTheCardBackWhatItHad) {
    struct Case {
        const char* name;
        std::function<void(CommanderRig&)> end;
    };
    // All seven endings must produce the same log and leave the same settings, whether they come
    // from a button, a key, the window system or a command sent through the root while the dialog
    // is open.
    const Case cases[] = {
        {"CANCEL", [](CommanderRig& r) { r.commander.configWindow()->btnCancel->click(); }},
        {"Escape", [](CommanderRig& r) { QTest::keyClick(r.commander.configWindow(), Qt::Key_Escape); }},
        {"close button", [](CommanderRig& r) { r.commander.configWindow()->btnClose->click(); }},
        {"close from outside", [](CommanderRig& r) { r.commander.configWindow()->close(); }},
        {"another video source",
         [](CommanderRig& r) {
             SelectedDeviceChangedCmd changed;
             r.root.execCommand(&changed);
         }},
        {"quit",
         [](CommanderRig& r) {
             QuitCmd quit;
             r.root.execCommand(&quit);
         }},
        {"the card unplugged",
         [](CommanderRig& r) {
             // The event of a different device comes first and has to leave the dialog open; only
             // the path of the device being configured ends the run.
             DeviceStateEventCmd other;
             other.path = "card:2";
             other.state = 1;
             r.root.execCommand(&other);
             EXPECT_TRUE(r.commander.configWindow()->isVisible()) << "another device's event changes nothing";
             DeviceStateEventCmd unplugged;
             unplugged.path = "card:1";
             unplugged.state = 1;
             r.root.execCommand(&unplugged);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommanderRig rig;
        const ShowDeviceConfigCmd answered = rig.run([&] {
            // Something is changed first, so that there is a state to undo: channels 1 and 4 are
            // on the card when the dialog ends.
            choose(rig.commander.configWindow()->audioRows().at(0)->comboRight, 3);
            c.end(rig);
        });
        EXPECT_FALSE(answered.accepted);
        // In place of "Serialize" the card gets the old configuration and the old channels, 0 and
        // 0, after it has stopped and before the allocators are removed.
        EXPECT_EQ(rig.card->log,
                  joined({kOpening,
                          {"Stop", "Speakers off", "ActivateAudio 10", "Speakers on", "Audio on", "Start",
                           "SetSDIChannels 1 4"},
                          {"Stop", "Speakers off", "Unserialize chunk-A", "SetSDIChannels 0 0", "VideoAllocator none",
                           "AudioAllocator none"}}));
        EXPECT_EQ(rig.global()->CaptureDeviceSettings("card:1"), "chunk-A");
        EXPECT_EQ(rig.storedChannels(), std::make_pair(0, 0));
    }
}

TEST(DeviceConfigWndCommander, RefusesASecondRunABroadcastAndAnUnknownDevice) {
    CommanderRig rig;
    // The second command is sent from inside the first one's modal loop. It must return at once,
    // unaccepted and without a single call to the card, and leave the first dialog open.
    rig.run([&] {
        const size_t calls = rig.card->log.size();
        ShowDeviceConfigCmd second;
        rig.root.execCommand(&second);
        EXPECT_FALSE(second.accepted);
        EXPECT_EQ(rig.card->log.size(), calls) << "the open dialog is not disturbed";
        EXPECT_TRUE(rig.commander.configWindow()->isVisible());
        rig.commander.configWindow()->btnCancel->click();
    });

    // Refused outside the idle state, with the reason that state has.
    const struct {
        int state;
        QString text;
    } refusals[] = {
        {2, QStringLiteral("Device settings are not available during a broadcast.")},
        {5, QStringLiteral("Device settings are not available while the audio mixer is open.")},
    };
    rig.card->log.clear();
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.state);
        // Clearing the records for each state means that the one message box counted below belongs
        // to this refusal.
        rig.root.clearRecords();
        rig.root.setBroadcastState(refusal.state);
        ShowDeviceConfigCmd during;
        rig.root.execCommand(&during);
        EXPECT_FALSE(during.accepted);
        EXPECT_TRUE(rig.card->log.empty());
        const auto boxes = rig.root.postedOf<MessageBoxCmd>();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, refusal.text);
        EXPECT_EQ(boxes[0].boxType, MessageBoxCmd::Ok);
    }

    // Back in the idle state the request gets as far as selecting the device, which fails for the
    // unknown path, so the log ends there.
    rig.root.setBroadcastState(0);
    rig.answer.info.devicePath = "card:gone";
    ShowDeviceConfigCmd gone;
    rig.root.execCommand(&gone);
    EXPECT_FALSE(gone.accepted);
    EXPECT_EQ(rig.card->log, Log{"Select card:gone"});
    // The one box still recorded is that of the last refusal above, as the records were not
    // cleared since; a second would mean that the missing device had raised its own.
    EXPECT_EQ(rig.root.postedOf<MessageBoxCmd>().size(), 1u) << "no box for a device that is gone";
}

TEST(DeviceConfigWndCommander, TheCameraRoadStoresOnlyASavedFormat) {
    CommanderRig rig;
    // Both answers have to say camera: the device info that the commander asks for and the front
    // end's card(), which then returns null.
    rig.answer.info.isCaptureCard = false;
    rig.devices->isCard = false;
    rig.devices->cameraTypes = {std::make_shared<NamedMediaType>("YUYV", "640x480p 30.00fps"),
                                std::make_shared<NamedMediaType>("YUYV", "1280x720p 30.00fps")};
    ShowDeviceConfigCmd cancelled = rig.run([&] { rig.commander.camWindow()->btnCancel->click(); });
    EXPECT_FALSE(cancelled.accepted);
    EXPECT_EQ(rig.global()->CaptureDeviceSettings("card:1"), "chunk-A");

    rig.card->log.clear();
    ShowDeviceConfigCmd saved = rig.run([&] {
        CamPropertiesWindow& cam = *rig.commander.camWindow();
        // Index 1 is 1280x720p. The choice is sent to the camera on SAVE and then serialized;
        // unlike with a card, there are no allocators, volume or start in the log.
        choose(cam.comboMediaType, 1);
        cam.btnSave->click();
    });
    EXPECT_TRUE(saved.accepted);
    EXPECT_EQ(rig.card->log,
              (Log{"Select card:1", "Unserialize chunk-A", "Camera format 1280x720p 30.00fps", "Serialize"}));
    EXPECT_EQ(rig.global()->CaptureDeviceSettings("card:1"), "chunk-B");

    // Without formats the camera's own dialog opens; what was stored is written back unchanged.
    rig.devices->cameraTypes.clear();
    // The saved run before left "chunk-B" in the settings, so the starting value is put back to
    // make the unchanged result visible.
    rig.global()->CaptureDeviceSettings("card:1", "chunk-A");
    rig.card->log.clear();
    // No dialog of the commander opens here, so there is nothing to end. The run still counts as
    // accepted, but "Serialize" is missing from the log, since the stored text is kept as it was.
    ShowDeviceConfigCmd panel = rig.run([] {});
    EXPECT_TRUE(panel.accepted);
    EXPECT_EQ(rig.card->log, (Log{"Select card:1", "Unserialize chunk-A", "Settings dialog Camera"}));
    EXPECT_EQ(rig.global()->CaptureDeviceSettings("card:1"), "chunk-A");
}

// Milliseconds on a clock that moves only when a test adds to it. It is shared by the tests below,
// so each sets it to 1000 before installing it.
double g_now = 0.0;
double fakeNow() { return g_now; }

// Makes a frame with its own buffer of bytesPerRow * height bytes, all 0x80. The row length is
// passed in because it depends on the format: 64 pixels are 256 bytes in RGB32 and 128 in UYVY.
// The tests hand the frame to AddPacket and do not use the pointer again.
VideoFrame* frameOf(VideoFrame::Format format, int width, int height, int bytesPerRow) {
    auto* frame = new VideoFrame();
    frame->format = format;
    frame->setSize(width, height);
    frame->bytesPerLine = bytesPerRow;
    frame->allocate(static_cast<unsigned>(bytesPerRow * height), nullptr);
    std::memset(frame->data, 0x80, frame->length);
    return frame;
}

TEST(DeviceConfigWndCommander, ThePreviewTakesAFrameEveryFortyMillisecondsAtMost) {
    CommanderRig rig;
    g_now = 1000.0;
    rig.commander.setClock(&fakeNow);
    // Queued before the command, so that the frames arrive while the dialog is open.
    QTimer::singleShot(0, [&] {
        // 60 frames a second: every third reaches the preview.
        for (int i = 0; i < 12; ++i) {
            // Two steps are 33.4 ms and too soon, three are 50.1 ms, so frames 1, 4, 7 and 10 of
            // the twelve are shown, which makes four.
            g_now += 16.7;
            rig.commander.AddPacket(frameOf(VideoFrame::RGB32, 64, 36, 64 * 4));
        }
        EXPECT_EQ(rig.commander.previewFramesShown(), 4);
        // From here each step is longer than the 40 ms pace, so whether a frame counts depends on
        // its format alone.
        g_now += 41.0;
        rig.commander.AddPacket(frameOf(VideoFrame::UYVY, 64, 36, 64 * 2));
        EXPECT_EQ(rig.commander.previewFramesShown(), 5) << "converted to RGB for the preview";
        g_now += 41.0;
        rig.commander.AddPacket(frameOf(VideoFrame::H264QT, 64, 36, 64));
        EXPECT_EQ(rig.commander.previewFramesShown(), 5) << "a format the preview cannot take is dropped";
        QTimer::singleShot(0, [&] { rig.commander.btnCancelPressed(); });
    });
    ShowDeviceConfigCmd request;
    rig.root.execCommand(&request);
    EXPECT_FALSE(request.accepted);
    // The clock is moved on once more, so the pace cannot be why this frame is not counted; the
    // reason is that the run has ended.
    g_now += 41.0;
    rig.commander.AddPacket(frameOf(VideoFrame::RGB32, 64, 36, 64 * 4));
    EXPECT_EQ(rig.commander.previewFramesShown(), 5) << "nothing after the run";
}

TEST(DeviceConfigWndCommander, ACardThatDeliversNothingShowsTheOfflinePictureAfterAnEarlierRun) {
    CommanderRig rig;
    g_now = 1000.0;
    rig.commander.setClock(&fakeNow);
    // Both flags start at the opposite of what is expected, so the test also fails if the queued
    // function never runs.
    bool offlineAtStart = false;
    bool offlineAfterFrame = true;
    rig.run([&] {
        offlineAtStart = rig.commander.configWindow()->preview->IsOfflineMode();
        g_now += 41.0;
        rig.commander.AddPacket(frameOf(VideoFrame::RGB32, 64, 36, 64 * 4));
        // The picture reaches the preview through the event loop, so pending events are handled
        // before the preview is asked again.
        QCoreApplication::processEvents();
        offlineAfterFrame = rig.commander.configWindow()->preview->IsOfflineMode();
        rig.commander.btnCancelPressed();
    });
    EXPECT_TRUE(offlineAtStart);
    EXPECT_FALSE(offlineAfterFrame) << "the first frame replaces the offline picture";

    // The second run's card sends no frame at all.
    bool offlineInSecondRun = false;
    // The same commander runs again, and the preview is asked before any frame is sent, so a
    // picture kept from the first run would show up as not offline.
    rig.run([&] {
        offlineInSecondRun = rig.commander.configWindow()->preview->IsOfflineMode();
        rig.commander.btnCancelPressed();
    });
    EXPECT_TRUE(offlineInSecondRun) << "no frame of the first run is shown";
}

} // namespace
