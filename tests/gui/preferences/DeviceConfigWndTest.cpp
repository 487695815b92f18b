#include "gui/preferences/DeviceConfInputItemWidget.h"
#include "gui/preferences/DeviceConfigCard.h"
#include "gui/preferences/DeviceConfigWnd.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/EventHandler.h"
#include "gui/widgets/Label.h"

#include "NamedMediaType.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A card with SDI, HDMI and component video and embedded and analog audio that writes every call
// into its log.
class RecordingCard : public DeviceConfigCard {
public:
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
    void GetVideoInputMediaTypes(int64_t id, Types& out) override { out = types[id]; }
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return current; }
    void SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override {
        log.push_back("SetMediaType " + type->GetSrcFormatName() + " " + type->GetName());
        current = type;
    }
    void StartMonitoring() override { log.push_back("Start"); }
    void StopMonitoring() override { log.push_back("Stop"); }
    void RenderAudioToSpeakers(bool on) override { log.push_back(on ? "Speakers on" : "Speakers off"); }
    void EnableAudioGrabbing() override { log.push_back("Audio on"); }
    void DisableAudioGrabbing() override { log.push_back("Audio off"); }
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
    int64_t failingVideo = -1;
    int sdiLeft = 0;
    int sdiRight = 0;
    std::vector<std::string> log;
};

void choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    combo->activated(index);
}

using Log = std::vector<std::string>;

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
    EXPECT_EQ(tops, (std::vector<int>{0, 81, 162}));
    EXPECT_TRUE(rig.video(0)->IsSelected());
    EXPECT_FALSE(rig.video(1)->IsSelected());
    EXPECT_EQ(rig.window.labelVideoInput->text(), QStringLiteral("SDI"));
    EXPECT_EQ(rig.video(0)->GetMediaType(), rig.card->current);
    EXPECT_EQ(rig.window.labelAudioInput->text(), QStringLiteral("Embedded"));
    // Nothing stored: Left 1, Right 2.
    EXPECT_EQ(rig.audio(0)->comboLeft->currentText(), QStringLiteral("1"));
    EXPECT_EQ(rig.audio(0)->comboRight->currentText(), QStringLiteral("2"));
    EXPECT_TRUE(rig.card->log.empty()) << "filling the lists touches nothing on the card";

    for (int i = 0; i < 3; ++i)
        rig.window.AddVideoInput(SVideoInputInfo{20 + i, "extra", SVideoInputInfo::SDI}, false);
    EXPECT_EQ(rig.window.videoListContents()->height(), 486);
}

TEST(DeviceConfigWnd, EachChoiceGoesToTheCardAndRestartsIt) {
    struct Case {
        const char* name;
        std::function<void(WndRig&)> act;
        Log log;
    };
    const Case cases[] = {
        {"HDMI with a 1080 format",
         [](WndRig& r) {
             choose(r.video(1)->comboMediaType, 1);
             QTest::mousePress(r.video(1), Qt::LeftButton);
         },
         {"Stop", "Speakers off", "ActivateVideo 2", "SetMediaType UYVY 1920x1080p 25.00fps", "Speakers on",
          "Audio on", "Start"}},
        {"a failing activation",
         [](WndRig& r) {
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
        WndRig rig;
        c.act(rig);
        EXPECT_EQ(rig.card->log, c.log);
    }
}

TEST(DeviceConfigWnd, TheProRecordersRowsAreDisabled) {
    WndRig rig;
    rig.card->name = DeviceConfigWnd::kDisabledCardName;
    rig.window.SetCaptureDevice(rig.card);
    for (const auto* rows : {&rig.window.videoRows(), &rig.window.audioRows()})
        for (DeviceConfInputItemWidget* row : *rows)
            EXPECT_FALSE(row->isEnabled());
}

TEST(DeviceConfigWnd, WithoutAnActiveInputTheListsSaySo) {
    WndRig rig;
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

} // namespace
