// The capture front end with cards: the list, the selection beside a system camera, the media
// types, the start and stop and the card's audio, over a scripted card and the fake camera driver.

#include "Control/CommandCatalogue.h"
#include "capture/CaptureDevBase.h"
#include "capture/CaptureManager.h"
#include "capture/CaptureRecordingSink.h"
#include "capture/GenericMediaType.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "support/root/RecordingRoot.h"
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A card with one input and the media types it is given; records the calls that change it.
class MediaCard : public CaptureDevBase {
public:
    // The types are what GetVideoInputMediaTypes() will offer; a card made without them, like the
    // second one in the fixture, has none to choose from.
    MediaCard(std::string name, std::string path, std::vector<std::shared_ptr<MediaTypeBase>> types = {})
        : m_name(std::move(name)), m_path(std::move(path)), m_types(std::move(types)) {}

    std::string GetName() const override { return m_name; }
    void GetVideoInputs(std::vector<SVideoInputInfo>&) override {}
    bool ActivateVideoInput(int64_t) override { return true; }
    int64_t GetActiveVideoInput() override { return 0; }
    void GetAudioInputs(std::vector<SAudioInputInfo>&) override {}
    bool ActivateAudioInput(int64_t) override { return true; }
    int64_t GetActiveAudioInput() override { return activeAudio; }
    // Appends and leaves existing entries alone. It answers for input 0 only, the one that
    // GetActiveVideoInput() names.
    bool GetVideoInputMediaTypes(int64_t input, std::vector<std::shared_ptr<MediaTypeBase>>& types) override {
        if (input != 0)
            return false;
        types.insert(types.end(), m_types.begin(), m_types.end());
        return true;
    }
    // The width identifies the type in the call log, since the types used here differ in width. A
    // null type is logged, stored and refused, so GetMediaType() is empty afterwards.
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override {
        calls.push_back("SetMediaType " + (type ? std::to_string(type->GetWidth()) : std::string("null")));
        m_selected = type;
        return type != nullptr;
    }
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return m_selected; }
    std::string SerializeConfig() override { return "CardConfig:Input=0"; }
    // Takes the length and not a terminating zero, so the log shows exactly the bytes the manager
    // passed.
    bool UnserializeConfig(const char* chunk, size_t length) override {
        calls.push_back("Unserialize " + std::string(chunk, length));
        return true;
    }
    std::string GetId() const override { return m_path; }
    // Logs the skip count that the video handler holds at this moment, which shows whether the
    // manager set it before the start. With starts false the card reports failure and stays
    // stopped.
    bool Start() override {
        calls.push_back("Start skip " + std::to_string(m_VideoHandler.skipFrames()));
        return m_started = starts;
    }
    void Stop() override {
        calls.push_back("Stop");
        m_started = false;
    }
    bool Started() override { return m_started; }

    // Public, so that a test can make the next start fail, or take the active audio input away
    // with -1, without another card class.
    bool starts = true;
    int64_t activeAudio = 0;
    std::vector<std::string> calls;

private:
    std::string m_name;
    std::string m_path;
    std::vector<std::shared_ptr<MediaTypeBase>> m_types;
    std::shared_ptr<MediaTypeBase> m_selected;
    bool m_started = false;
};

// The rate is ticksPerSec / ticksPerFrame: 30000 and 1000 give 30 frames a second.
std::shared_ptr<MediaTypeBase> type(int width, int height, int ticksPerFrame, int ticksPerSec) {
    return std::make_shared<GenericMediaType>(6, width, height, ticksPerFrame, ticksPerSec, false, false);
}

class OneNode : public VideoNodeDirectory {
public:
    // The two numbers come back in the camera's path as VendorID_1133 and ProductID_2081. The
    // node's path has to match the one under which the fixture adds the camera to the driver.
    std::vector<Node> nodes() override { return {{"/dev/video0", 1133, 2081}}; }
};

const char* const kCamera = "MacDevice://UVC Camera VendorID_1133 ProductID_2081:HD Pro Webcam C910";
const char* const kManagerCardPath = "DeckLinkSDK://Sim Card [0]";

class CaptureManagerCards : public ::testing::Test {
protected:
    // backend is built from driver and directory, so those two have to be declared before it.
    // Registering it under kStreamingInterface lets the manager list the fake camera next to the
    // cards.
    CaptureManagerCards() : backend(driver, directory) {
        FakeUvcDriver::Node camera;
        camera.card = "HD Pro Webcam C910";
        camera.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}}}};
        driver.addNode("/dev/video0", camera);
        RegisterDeviceBackend(kStreamingInterface, &backend);
        // Chosen for the SetBestMediaType() cases: two 16:9 types, of which the smaller runs at
        // just 10 frames a second, and one 4:3 type at 25.
        card = std::make_shared<MediaCard>(
            "Sim Card", kManagerCardPath,
            std::vector<std::shared_ptr<MediaTypeBase>>{
                type(1920, 1080, 1000, 30000), type(1280, 720, 1000, 10000), type(1024, 768, 1000, 25000)});
        other = std::make_shared<MediaCard>("Sim Quad", "DeckLinkSDK://Sim Quad [0]");
        manager.m_cardDevices = {card, other};
        manager.setRoot(&root);
    }
    // The device is released while its back end is still registered. Then the registration goes,
    // because it was made with the address of a member that is about to be destroyed.
    ~CaptureManagerCards() override {
        manager.ResetDevice();
        RegisterDeviceBackend(kStreamingInterface, nullptr);
    }

    FakeUvcDriver driver;
    OneNode directory;
    V4l2DeviceBackend backend;
    RecordingRoot root;
    std::shared_ptr<MediaCard> card;
    std::shared_ptr<MediaCard> other;
    CaptureManager manager;
};

// Five old entries go in and three come out, so the list is replaced and not extended. Entry 0
// held a class, and finding it empty shows that the entry was rebuilt and not just partly
// overwritten.
TEST_F(CaptureManagerCards, CardsComeFirstAndStaleEntriesGo) {
    std::vector<CaptureDeviceInfo> list(5);
    list[0].name = "stale";
    list[0].deviceClass = "stale class";
    manager.GetDeviceList(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].devicePath, kManagerCardPath);
    EXPECT_EQ(list[0].name, "Sim Card");
    EXPECT_EQ(list[0].cardName, "Sim Card");
    EXPECT_EQ(list[0].deviceClass, "");
    EXPECT_EQ(list[0].type, CaptureDeviceInfo::CAPTURECARD_TYPE);
    EXPECT_TRUE(list[0].isCaptureCard);
    EXPECT_TRUE(list[0].certified);
    EXPECT_EQ(list[1].devicePath, "DeckLinkSDK://Sim Quad [0]");
    EXPECT_EQ(list[2].devicePath, kCamera);
    EXPECT_FALSE(list[2].isCaptureCard);
}

// Card and camera selections are kept apart, and a selected card takes precedence over the camera.
// Leaving a card stops it whether or not it was started: neither card is started here, yet both
// log a Stop.
TEST_F(CaptureManagerCards, SelectionMovesBetweenCardsAndTheCameraStoppingTheCardItLeaves) {
    manager.SelectDevice(kCamera);
    manager.SelectDevice(kManagerCardPath);
    CaptureDeviceInfo selected;
    manager.GetSelectedDevice(selected);
    EXPECT_EQ(selected.devicePath, kManagerCardPath);
    EXPECT_TRUE(selected.isCaptureCard);
    EXPECT_EQ(manager.GetDeviceConfigurator(), card);

    manager.SelectDevice(kManagerCardPath);
    EXPECT_EQ(card->calls, std::vector<std::string>{}) << "the selected card again is not stopped";
    manager.SelectDevice("DeckLinkSDK://Sim Quad [0]");
    EXPECT_EQ(card->calls, std::vector<std::string>{"Stop"});

    // No device has the path: the card stops and nothing is selected.
    manager.SelectDevice("DeckLinkSDK://Gone [0]");
    EXPECT_EQ(other->calls, std::vector<std::string>{"Stop"});
    manager.GetSelectedDevice(selected);
    EXPECT_EQ(selected.devicePath, "");
    EXPECT_EQ(manager.GetDeviceConfigurator(), nullptr);

    // The camera's own selection stayed while a card was selected.
    manager.SelectDevice(kCamera);
    manager.SelectDevice(kManagerCardPath);
    manager.SelectDevice(kCamera);
    manager.GetSelectedDevice(selected);
    EXPECT_EQ(selected.devicePath, kCamera);
}

TEST_F(CaptureManagerCards, MediaTypeQueriesGoToTheSelectedCard) {
    manager.SelectDevice(kManagerCardPath);
    // Width and height begin at -1, so the 0 expected from GetResolution() must have been written
    // by the call.
    long duration = 0, scale = 0, width = -1, height = -1;
    manager.GetFrameRate(duration, scale);
    EXPECT_EQ(duration, 1000);
    EXPECT_EQ(scale, 30000) << "a card without a media type answers 30 frames a second";
    manager.GetResolution(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_FALSE(manager.MediaPresent());

    std::vector<std::shared_ptr<MediaTypeBase>> types;
    manager.GetMediaTypes(types);
    ASSERT_EQ(types.size(), 3u);
    // 1280x720 asks for 16:9; the type of that very size runs at 10000 / 1000 = 10 frames a
    // second, below 15, so 1920x1080 wins. 1000x750 is 4:3 and gets 1024x768. 1000x1000 matches no
    // aspect, so the nearer of the two types that are fast enough is taken, again 1024x768.
    struct Case {
        const char* name;
        int width, height;
        int applied;
    } cases[] = {
        {"the only 16:9 type at 15 frames a second or more", 1280, 720, 1920},
        {"a side of 0 takes the first", 0, 720, 1920},
        {"the 4:3 type", 1000, 750, 1024},
        {"no type of the aspect: the nearest at 15 or more", 1000, 1000, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the comparison covers this one call: a single SetMediaType and nothing
        // else on the card.
        card->calls.clear();
        manager.SetBestMediaType(c.width, c.height);
        EXPECT_EQ(card->calls, std::vector<std::string>{"SetMediaType " + std::to_string(c.applied)});
    }
    // Picks the 1024x768 type at 25 frames a second explicitly, so the checks below do not depend
    // on what the last case left selected.
    manager.SetMediaType(types[2]);
    manager.GetResolution(width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    manager.GetFrameRate(duration, scale);
    EXPECT_EQ(scale, 25000);
    EXPECT_TRUE(manager.MediaPresent());
    EXPECT_FALSE(manager.IsMediaInterlaced());
    EXPECT_EQ(manager.SerializeDeviceConfig(), "CardConfig:Input=0");
    EXPECT_TRUE(manager.UnserializeDeviceConfig(std::string("CardConfig:Input=1")));
    EXPECT_EQ(card->calls.back(), "Unserialize CardConfig:Input=1");
}

// The skip count is handed over before the start and has to be in the card's handler by then. A
// refused start leaves Monitoring() false and posts code 2 a single time.
TEST_F(CaptureManagerCards, ACardStartsWithTheDroppedFrameCountAndAFailedStartIsReportedOnce) {
    manager.SelectDevice(kManagerCardPath);
    manager.DropFirstBMFrames(24);
    manager.StartMonitoring();
    EXPECT_TRUE(manager.Monitoring());
    EXPECT_EQ(root.postedErrorCodes(), std::vector<int>{});
    manager.StopMonitoring();
    EXPECT_FALSE(manager.Monitoring());
    EXPECT_EQ(card->calls, (std::vector<std::string>{"Start skip 24", "Stop"}));

    // The same card is used again, so this also covers a start that follows a stop.
    card->starts = false;
    manager.StartMonitoring();
    EXPECT_FALSE(manager.Monitoring());
    EXPECT_EQ(root.postedErrorCodes(), std::vector<int>{2});
    // The shorter text is contained in both lines, the longer one just in the line that ends with
    // the code, hence 2 here and 1 below.
    EXPECT_EQ(root.logCount("StartMonitoring BroadcastErrorNotifyCmd"), 2)
        << "the line and the one after the post";
    EXPECT_EQ(root.logCount("StartMonitoring BroadcastErrorNotifyCmd 2"), 1);
}

// Without a card the channel query answers the default pair 0 and 1. Once a card is selected, the
// values set are the ones read back, and the grabbing switch shows directly in the card's
// m_AudioGrabbing.
TEST_F(CaptureManagerCards, FrameTargetsAndAudioSettingsReachTheCardsHandlers) {
    int left = -1, right = -1;
    manager.GetSDIChannels(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1) << "without a card";
    manager.SetSDIChannels(3, 4); // no card: nothing to set
    EXPECT_FALSE(manager.IsAudioPresent());

    manager.SelectDevice(kManagerCardPath);
    // The sink lives on this test's stack and is gone before the fixture's card, so the detaching
    // further down also keeps the card from being left with the address of a destroyed sink.
    CaptureRecordingSink sink(&root);
    manager.SetVideoAllocator(&sink, 2);
    manager.SetAudioAllocator(&sink, 2);
    manager.SetSDIChannels(1, 4);
    manager.GetSDIChannels(left, right);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 4);
    manager.EnableAudioGrabbing();
    EXPECT_TRUE(card->m_AudioGrabbing.load());
    EXPECT_TRUE(manager.IsAudioGrabbingEnabled());
    manager.DisableAudioGrabbing();
    EXPECT_FALSE(card->m_AudioGrabbing.load());
    EXPECT_TRUE(manager.IsAudioPresent());
    // -1 stands for no active audio input. Grabbing was already off when audio still counted as
    // present, so presence follows the input and not the grabbing switch.
    card->activeAudio = -1;
    EXPECT_FALSE(manager.IsAudioPresent());

    // -1 detaches the frames' target.
    manager.SetVideoAllocator(&sink, -1);
    manager.SetAudioAllocator(nullptr, -1);
    // Starting from 7 makes sure that the zeros are written by the call. The card was never
    // started in this test, so both counts are 0.
    int dropped = 7, delivered = 7;
    manager.GetDroppedInfo(dropped, delivered);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(delivered, 0);
}

} // namespace
