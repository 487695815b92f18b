// Media-library devices over the simulated library: input kinds, media types, the stored chunk,
// capture, and the enumerator's plug notices and list.

#include "CaptureBlackMagic/MMediaDevice.h"
#include "CaptureBlackMagic/MMediaDeviceEnumerator.h"
#include "CardTestRig.h"
#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "platform/cards/SimulatedMediaLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr mmedia::SVideoInfo kHd{0x10002010, 0, 1920, 1080, 30000, 1001}; // UYVY, interlaced
constexpr mmedia::SVideoInfo kSd{0x02001000, 0, 720, 576, 25, 1};         // RGB32, bottom-up
constexpr mmedia::SVideoInfo kOdd{0x7777, 0, 640, 480, 30, 1};            // a code the table lacks

// The two inputs differ on purpose. Input 0 has two audio inputs and two usable modes; input 1 has
// no audio, and its second mode carries the pixel format the table lacks.
SimulatedMediaDeviceSpec spec() {
    SimulatedMediaDeviceSpec s;
    s.name = "Sim Media";
    s.id = "mmedia://sim/0";
    s.inputs = {{"HD-SDI", {"Embedded SDI", "Analog XLR RCA"}, {{"1080i59.94", kHd}, {"576p25", kSd}}},
                {"HDMI", {}, {{"1080i59.94", kHd}, {"odd", kOdd}}}};
    s.audio = {0x1002, 48000, 1}; // 16 channels of 16-bit little-endian
    return s;
}

// A library with one device, plugged or not, as the installed driver's.
struct MediaRig {
    // The driver is declared before root and log, so it is installed when the library is asked for
    // a device here, and it outlives both of them.
    MediaRig() : driver("") {
        library().addDevice(spec());
        root.addCommandTarget(&log);
    }
    ~MediaRig() { root.removeCommandTarget(&log); }
    SimulatedMediaLibrary& library() {
        // The cast holds as long as the driver member keeps its simulated driver installed as the
        // current one.
        return static_cast<SimulatedCardDriver&>(CardDriver::current()).mediaLibrary();
    }
    SimulatedMediaDevice& simulated() { return library().device(0); }

    ScopedSimulatedDriver driver;
    RecordingRoot root;
    CardFrameLog log{&root};
};

// Several names fit more than one rule, so the order decides. "Optical SDI" must not end as plain
// SDI, "Analog XLR RCA" is XLR before RCA, and "Embedded SDI" is SDI before Embedded. "DV" without
// 1394 matches nothing and becomes Other.
TEST(MMediaDevice, InputKindsFollowTheNameRulesInOrder) {
    const std::pair<const char*, SVideoInputInfo::EType> video[] = {
        {"Optical SDI", SVideoInputInfo::OpticalSDI},
        {"SDI 1", SVideoInputInfo::SDI},
        {"HD-SDI", SVideoInputInfo::SDI},
        {"DVI-D", SVideoInputInfo::DVI},
        {"DV 1394", SVideoInputInfo::DV1394},
        {"DV", SVideoInputInfo::Other},
        {"S-Video", SVideoInputInfo::SVideo},
        {"Component", SVideoInputInfo::Component},
        {"Composite", SVideoInputInfo::Composite},
        {"SDTI", SVideoInputInfo::SDTI},
        {"HDMI", SVideoInputInfo::HDMI},
        {"Webcam", SVideoInputInfo::Other},
    };
    for (const auto& [name, kind] : video)
        EXPECT_EQ(MMediaDevice::videoInputKind(name), kind) << name;
    const std::pair<const char*, SAudioInputInfo::EType> audio[] = {
        {"Analog XLR RCA", SAudioInputInfo::AnalogXLR},
        {"Analog RCA", SAudioInputInfo::AnalogRCA},
        {"Analog", SAudioInputInfo::Analog},
        {"S/PDIF Optical", SAudioInputInfo::SPDIFOptical},
        {"S/PDIF", SAudioInputInfo::SPDIF},
        {"Embedded SDI", SAudioInputInfo::SDI},
        {"Embedded", SAudioInputInfo::Embedded},
        {"DV 1394", SAudioInputInfo::DV1394},
        {"AES/EBU", SAudioInputInfo::AESEBU},
        {"HDMI", SAudioInputInfo::HDMI},
        {"Line", SAudioInputInfo::Other},
    };
    for (const auto& [name, kind] : audio)
        EXPECT_EQ(MMediaDevice::audioInputKind(name), kind) << name;
}

TEST(MMediaDevice, ListsItsInputsAndMediaTypesOnceAndHoldsOneReference) {
    MediaRig rig;
    {
        // The inner block ends the device's life before the last check, which expects its one
        // reference to be given back.
        MMediaDevice device(&rig.simulated());
        EXPECT_EQ(rig.simulated().references(), 1);
        EXPECT_EQ(device.GetName(), "Sim Media");
        EXPECT_EQ(device.GetId(), "mmedia://sim/0");
        std::vector<SVideoInputInfo> inputs;
        device.GetVideoInputs(inputs);
        EXPECT_EQ(inputs, (std::vector<SVideoInputInfo>{{0, "HD-SDI", SVideoInputInfo::SDI},
                                                        {1, "HDMI", SVideoInputInfo::HDMI}}));
        std::vector<SAudioInputInfo> audio;
        device.GetAudioInputs(audio);
        // These are the audio inputs of the selected video input 0; input 1 has none.
        EXPECT_EQ(audio, (std::vector<SAudioInputInfo>{{0, "Embedded SDI", SAudioInputInfo::SDI},
                                                       {1, "Analog XLR RCA", SAudioInputInfo::AnalogXLR}}));
        EXPECT_EQ(device.GetActiveVideoInput(), 0) << "input 0 selected after listing";

        std::vector<std::shared_ptr<MediaTypeBase>> types;
        ASSERT_TRUE(device.GetVideoInputMediaTypes(0, types));
        ASSERT_EQ(types.size(), 2u);
        EXPECT_EQ(types[0]->GetFormat(), VideoFrame::UYVY);
        EXPECT_TRUE(types[0]->IsInterlaced());
        EXPECT_EQ(types[1]->GetFormat(), VideoFrame::RGB32);
        EXPECT_FALSE(types[1]->IsInterlaced());
        int32_t duration = 0, scale = 0;
        // Duration comes first and scale second, the reverse of their order in SVideoInfo.
        types[0]->GetFrameRate(duration, scale);
        EXPECT_EQ(duration, 1001);
        EXPECT_EQ(scale, 30000);
        EXPECT_EQ(types[0]->GetSrcFormatName(), "video");
        // Emptied first, so that the check after the refused index 2 shows that the call added
        // nothing.
        types.clear();
        EXPECT_FALSE(device.GetVideoInputMediaTypes(2, types));
        EXPECT_TRUE(types.empty());

        ASSERT_NE(device.GetMediaType(), nullptr);
        EXPECT_EQ(device.GetMediaType()->GetWidth(), 1920) << "mode 0 of input 0";
        // The type is built here instead of being taken from the device's list, so selecting it
        // can't depend on the same object coming back.
        EXPECT_TRUE(device.SetMediaType(std::make_shared<MMediaMediaType>(1, "576p25", kSd)));
        EXPECT_EQ(device.GetMediaType()->GetWidth(), 720);
        // A null type is refused instead of clearing the selection.
        EXPECT_FALSE(device.SetMediaType(nullptr));
    }
    EXPECT_EQ(rig.simulated().references(), 0);
}

// A chunk is checked as a whole before anything is selected, so a refused one makes no call to the
// library. Indexes must exist for the input they name: audio 0 is valid on input 0 but not on
// input 1, which needs an empty AudioSrcIndex.
TEST(MMediaDevice, TheStoredChunkRoundTripsAndBadChunksSelectNothing) {
    MediaRig rig;
    MMediaDevice device(&rig.simulated());
    EXPECT_EQ(device.SerializeConfig(),
              "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=0:AudioSrcIndex=0");
    struct Case {
        const char* name;
        const char* chunk;
        bool loads;
    } cases[] = {
        {"a whole chunk", "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=1:AudioSrcIndex=1", true},
        {"no AudioSrcIndex", "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=1", false},
        {"AudioSrcIndex -1", "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=1:AudioSrcIndex=-1", false},
        {"an input out of range", "CaptureDeviceConfig:MediaInputIndex=2:MediaStdIndex=0:AudioSrcIndex=0",
         false},
        {"a mode out of range", "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=2:AudioSrcIndex=0",
         false},
        {"an audio input the input lacks",
         "CaptureDeviceConfig:MediaInputIndex=1:MediaStdIndex=0:AudioSrcIndex=0", false},
        {"a value past the maximum",
         "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=99999999999:AudioSrcIndex=0", false},
        {"another device's chunk", "BlackMagicDeviceConfig:MediaInputIndex=0:MediaStdIndex=0:AudioSrcIndex=0",
         false},
        {"not a chunk", "CaptureDeviceConfig:MediaInputIndex", false},
        {"an input without audio",
         "CaptureDeviceConfig:MediaInputIndex=1:MediaStdIndex=1:AudioSrcIndex=", true},
    };
    // The last row selects the mode with the unknown pixel format and still loads; such a format
    // is refused by Start(), not here. It also leaves the device on input 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the calls of the previous row, so that an empty list speaks for this chunk
        // alone.
        rig.simulated().clearCalls();
        EXPECT_EQ(device.UnserializeConfig(c.chunk, std::strlen(c.chunk)), c.loads);
        if (!c.loads) {
            EXPECT_EQ(rig.simulated().calls(), std::vector<std::string>{}) << "nothing selected";
            continue;
        }
        EXPECT_EQ(device.SerializeConfig(), c.chunk) << "the saved form is what was read";
    }

    // Library exceptions while activating answer false; the selection stays.
    rig.simulated().setThrowing(1, 1);
    EXPECT_FALSE(device.ActivateVideoInput(1));
    EXPECT_FALSE(device.ActivateAudioInput(1));
    EXPECT_FALSE(device.ActivateVideoInput(5)) << "no such input";
    EXPECT_TRUE(device.ActivateAudioInput(0));
    // Its form and indexes are valid, as the last table row shows for the same input, so the
    // refusal comes from the library's exception during selection.
    const char* stored = "CaptureDeviceConfig:MediaInputIndex=1:MediaStdIndex=0:AudioSrcIndex=";
    EXPECT_FALSE(device.UnserializeConfig(stored, std::strlen(stored)));
    EXPECT_THROW(MMediaDevice{&rig.simulated()}, std::exception) << "listing the inputs lets it pass";
    // The one remaining reference belongs to the device declared at the top of the test.
    EXPECT_EQ(rig.simulated().references(), 1) << "a device that failed to list gave its reference back";
}

TEST(MMediaDevice, CapturesBetweenStartAndStopAndAudioOnlyWhileGrabbing) {
    MediaRig rig;
    auto device = std::make_shared<MMediaDevice>(&rig.simulated());
    // Links the device's output to the rig's log, which has to happen before the start for the
    // pictures below to be recorded.
    connectDevice(*device, rig.log, false);
    // Picks two channels out of the 16 the device delivers; the channel count in the log is
    // checked against this.
    device->m_AudioHandler.SetRequiredChannels(1, 2);
    EXPECT_FALSE(device->Started());
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(device->Started());
    EXPECT_EQ(device->m_VideoHandler.deviceId(), 4);

    // The first byte marks each picture as 10, 11 or 12, so the checks below prove the order as
    // well as the count.
    for (int i = 0; i < 3; ++i)
        rig.simulated().deliverVideo(1001 * i, uint8_t(10 + i));
    rig.simulated().deliverAudio(0, 480);
    EXPECT_EQ(rig.log.audio().size(), 0u) << "audio grabbing is off";
    {
        // The flag belongs to the state guarded by m_AudioLock, so it is changed with the lock
        // held. It is switched on after the start, which shows that audio can join a running
        // capture.
        std::lock_guard<Mutex> lock(device->m_AudioLock);
        device->m_AudioGrabbing = true;
    }
    rig.simulated().deliverAudio(1600, 480);
    // Short rows and null pictures are dropped.
    rig.simulated().deliverVideo(4004, 99, -2);
    rig.simulated().deliverVideo(5005, 99, 0, true);
    const std::vector<CardFrameLog::Video> video = rig.log.video();
    // Stops here on a wrong count, because the loop below indexes three entries. The two pictures
    // marked 99 must not be among them.
    ASSERT_EQ(video.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(video[size_t(i)].format, VideoFrame::UYVY);
        EXPECT_EQ(video[size_t(i)].width, 1920);
        EXPECT_EQ(video[size_t(i)].firstByte, 10 + i);
    }
    ASSERT_EQ(rig.log.audio().size(), 1u);
    EXPECT_EQ(rig.log.audio()[0].rate, 48000);
    EXPECT_EQ(rig.log.audio()[0].channels, 2) << "the two chosen channels of 16";
    EXPECT_GE(rig.root.logCount("picture dropped"), 1);

    device->Stop();
    EXPECT_FALSE(device->Started());
    // Deliveries after Stop() must be ignored, so both counts keep their values.
    rig.simulated().deliverVideo(6006, 1);
    rig.simulated().deliverAudio(3200, 480);
    EXPECT_EQ(rig.log.video().size(), 3u) << "nothing after the stop";
    EXPECT_EQ(rig.log.audio().size(), 1u);
    const std::vector<std::string> calls = rig.simulated().calls();
    // One start and one stop reach the library as exactly one call of each kind.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "BeginCapture"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndCapture"), 1);
}

// Each row spoils one thing and keeps the rest usable, so a refusal points at that one value. A
// scale or divisor of 0 leaves no rate to calculate with.
TEST(MMediaDevice, StartIsRefusedForFormatsThePathCannotTake) {
    struct Case {
        const char* name;
        mmedia::SVideoInfo video;
        mmedia::SAudioInfo audio;
        bool throwOnBegin;
    } cases[] = {
        {"a pixel format code outside the table", kOdd, {0x0202, 48000, 1}, false},
        {"a video time scale of 0", {0x2010, 0, 1920, 1080, 0, 1001}, {0x0202, 48000, 1}, false},
        {"an audio divisor of 0", kHd, {0x0202, 48000, 0}, false},
        {"an audio time scale of 0", kHd, {0x0202, 0, 1}, false},
        {"the library throws", kHd, {0x0202, 48000, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row keeps one refused device from affecting the next.
        MediaRig rig;
        SimulatedMediaDeviceSpec s;
        s.name = "Odd";
        s.id = "mmedia://odd";
        s.inputs = {{"SDI", {"Embedded"}, {{"mode", c.video}}}};
        s.audio = c.audio;
        s.throwOnBegin = c.throwOnBegin;
        // The rig already holds the usual device, so the new one is looked up by the index that
        // addDevice returns.
        MMediaDevice device(&rig.library().device(rig.library().addDevice(s)));
        EXPECT_FALSE(device.Start());
        // After a refused start, whether by a check or by an exception, the device must not count
        // as started.
        EXPECT_FALSE(device.Started());
    }
}

TEST(MMediaDeviceEnumerator, PlugNoticesKeepOneDevicePerIdAndTheFrontEndListsThem) {
    MediaRig rig;
    auto enumerator = std::make_shared<MMediaDeviceEnumerator>(&rig.root, &rig.library());
    // The device already exists in the library, but it isn't listed until its plug notice arrives.
    EXPECT_TRUE(enumerator->cardDevices().empty());
    rig.library().plug(0);
    ASSERT_EQ(enumerator->cardDevices().size(), 1u);

    CaptureManager manager;
    manager.setMediaDevices(enumerator);
    std::vector<CaptureDeviceInfo> list;
    manager.GetDeviceList(list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].devicePath, "mmedia://sim/0");
    EXPECT_TRUE(list[0].isCaptureCard);

    // A second device with the same id stays out; the first leaving empties the list.
    SimulatedMediaDeviceSpec twin = spec();
    twin.name = "Twin";
    // The twin has its own place in the library but the same id, and the id alone decides whether
    // it is a duplicate.
    rig.library().plug(rig.library().addDevice(twin));
    EXPECT_EQ(enumerator->cardDevices().size(), 1u);
    EXPECT_EQ(rig.root.logCount("was plugged in again without leaving"), 1);
    rig.library().unplug(0);
    // The twin that was kept out doesn't move up when the first device leaves.
    EXPECT_TRUE(enumerator->cardDevices().empty());
    rig.library().plug(0);
    EXPECT_EQ(enumerator->cardDevices().size(), 1u);

    std::vector<std::pair<std::string, int>> states;
    for (const DeviceStateEventCmd& e : rig.root.postedOf<DeviceStateEventCmd>())
        states.emplace_back(e.path, e.state);
    // State 0 is posted on arrival and 1 on departure. The three events are plug, unplug and plug;
    // the twin adds none.
    EXPECT_EQ(states, (std::vector<std::pair<std::string, int>>{
                          {"mmedia://sim/0", 0}, {"mmedia://sim/0", 1}, {"mmedia://sim/0", 0}}));
    // The manager shares ownership of the enumerator, so it has to let go first; otherwise reset()
    // would leave the enumerator and its device reference alive.
    manager.setMediaDevices(nullptr);
    enumerator.reset();
    EXPECT_EQ(rig.simulated().references(), 0) << "the last device released with the enumerator";
}

} // namespace
