/*
 * Runs the free functions that open, query, drive and close capture devices against scripted back
 * ends, so no hardware is needed. The fixture registers one back end for the streaming interface
 * and another for the read interface in tables shared by the process. An open call picks a back
 * end by interface number and wraps the object it returns in a handle, and later calls on that
 * handle go back to the same back end. Counters and the stored request in each back end show which
 * one was reached. The last test stands apart and checks how a frame time is turned into
 * milliseconds.
 */
#include "capture/DeviceHandle.h"

#include "Control/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A back end that records what reaches it; opens fail for the display name "broken".
class ScriptedBackend : public DeviceBackend {
public:
    // The request is stored before the outcome is decided, so it can be inspected after a failed
    // open too. The address of a member serves as the device object: it differs between back ends,
    // and null stands for a refused open.
    void* Open(const DeviceOpenRequest& request) override {
        last = request;
        ++opens;
        return request.info.current()->displayName == "broken" ? nullptr : &object;
    }
    void Close(void*) override { ++closes; }
    // Accepts just the pointer this instance handed out, so a handle routed to another back end
    // would show up as invalid.
    bool IsValid(void* o, DeviceType) override { return o == &object; }
    void GetError(void*, int& code, std::string& text) override {
        code = 42;
        text = "scripted";
    }
    // One number tells both whether the call came and with which flag: 0 is no call, 1 is a call
    // with false, 2 is a call with true.
    void StartGrabbing(void*, bool flag) override { started = flag ? 2 : 1; }
    void StopGrabbing(void*) override { ++stops; }
    // The display name depends on the requested type, so a test can see that the type was passed
    // through.
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) override {
        return {DeviceNameInfo("list", type == kAudioDeviceType ? "mic" : "cam", "")};
    }
    bool IsMuxed(void*, DeviceType) override { return true; }
    int GetSessionID(void*, DeviceType) override { return sessionId; }
    bool GetAudioDeviceParams(const DeviceNameInfo&, int& bits, int& rate, int& channels) override {
        bits = 16;
        rate = 44100;
        // The channel count comes from a field, so two back ends can be given different answers
        // and told apart by them.
        channels = ownChannels;
        return true;
    }

    int object = 0;
    int sessionId = 77;
    int ownChannels = 2;
    DeviceOpenRequest last;
    int opens = 0, closes = 0, stops = 0, started = 0;
};

class DeviceHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDeviceBackend(kStreamingInterface, &streaming);
        RegisterDeviceBackend(kReadInterface, &readPath);
    }
    // The tables outlive the fixture while the back ends are its members, so their slots must be
    // emptied before the members are destroyed. The audio table is cleared as well because a test
    // may fill a slot there itself.
    void TearDown() override {
        for (int i = 0; i < kDeviceInterfaceCount; ++i) {
            RegisterDeviceBackend(i, nullptr);
            RegisterAudioDeviceBackend(i, nullptr);
        }
    }
    ScriptedBackend streaming;
    ScriptedBackend readPath;
};

bool logged(const LogCapture& log, const std::string& text) {
    const std::vector<std::string> lines = log.messages();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The fixture pointer goes in as user data and must arrive unchanged. The read back end must see
// no open at all, which shows that the interface number alone made the choice here.
TEST_F(DeviceHandleTest, OpenDispatchesToTheChosenBackEndAndTheHandleDrivesIt) {
    DeviceHandle* handle =
        OpenVideoDevice(DeviceNameInfo("c", "cam", ""), this, nullptr, nullptr, nullptr, kStreamingInterface);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(IsDeviceValid(handle));
    EXPECT_EQ(streaming.last.type, kVideoDeviceType);
    EXPECT_EQ(streaming.last.userData, this);
    EXPECT_EQ(readPath.opens, 0);
    EXPECT_TRUE(IsMuxedDevice(handle));
    EXPECT_FALSE(IsMatroxDevice(handle));
    EXPECT_EQ(GetSessionIDForDevice(handle), 77);
    EXPECT_EQ(GetDeviceInterface(handle), kStreamingInterface);
    StartDeviceGrabbing(handle, true);
    EXPECT_EQ(streaming.started, 2);
    StopDeviceGrabbing(handle);
    CloseDevice(handle);
    EXPECT_EQ(streaming.stops, 1);
    EXPECT_EQ(streaming.closes, 1);
}

TEST_F(DeviceHandleTest, AudioFormatReachesOnlyTheReadBackEnd) {
    void* onRead = OpenAudioDevice(DeviceNameInfo("c", "mic", ""), nullptr, 48000, 2, 3, 0.1, 1.0, nullptr, nullptr,
                                   nullptr, kReadInterface);
    EXPECT_EQ(readPath.last.audioFormat.sampleRate, 48000);
    EXPECT_EQ(GetDeviceType(onRead), kAudioDeviceType);
    void* onStreaming = OpenAudioDevice(DeviceNameInfo("c", "mic", ""), nullptr, 48000, 2, 3, 0.1, 1.0, nullptr,
                                        nullptr, nullptr, kStreamingInterface);
    // The same 48000 was passed in this open, yet the streaming back end sees a rate of 0: the
    // format is withheld from it, not converted.
    EXPECT_EQ(streaming.last.audioFormat.sampleRate, 0);
    CloseDevice(onRead);
    CloseDevice(onStreaming);
}

TEST_F(DeviceHandleTest, AnAudioBackEndTakesTheAudioHandlesOfItsInterface) {
    // Without one the interface's back end serves both types.
    int bits = 0, rate = 0, channels = 0;
    // No interface is named here. The default is the streaming one: once the audio back end is
    // registered there, the same call answers 6 channels instead of 2.
    EXPECT_TRUE(GetAudioDeviceParams(DeviceNameInfo("c", "mic", ""), bits, rate, channels));
    EXPECT_EQ(channels, 2);
    EXPECT_FALSE(
        GetAudioDeviceParams(DeviceNameInfo("c", "mic", ""), bits, rate, channels, kFireWireInterface));
    // The earlier call left 16, 44100 and 2 in these variables, so a sum of 0 shows that the
    // failing call clears its outputs instead of leaving old values.
    EXPECT_EQ(bits + rate + channels, 0);

    ScriptedBackend audio;
    audio.sessionId = 5;
    audio.ownChannels = 6;
    // From here on the streaming interface has two back ends. The microphone must go to this one
    // and the camera to the fixture's, which the separate open counts and the session ids 5 and 77
    // confirm.
    RegisterAudioDeviceBackend(kStreamingInterface, &audio);
    void* mic = OpenAudioDevice(DeviceNameInfo("c", "mic", ""), nullptr, 48000, 16, 2, 0.1, 1.0, nullptr,
                                nullptr, nullptr, kStreamingInterface);
    void* camera = OpenVideoDevice(DeviceNameInfo("c", "cam", ""), nullptr, nullptr, nullptr, nullptr,
                                   kStreamingInterface);
    EXPECT_EQ(audio.opens, 1);
    EXPECT_EQ(streaming.opens, 1);
    EXPECT_EQ(GetSessionIDForDevice(mic), 5);
    EXPECT_EQ(GetSessionIDForDevice(camera), 77);
    StartDeviceGrabbing(mic, false);
    // The flag was false, hence 1. The 0 in the other back end shows that the start call follows
    // the handle and not just its interface.
    EXPECT_EQ(audio.started, 1);
    EXPECT_EQ(streaming.started, 0);
    EXPECT_EQ(GetMediaDeviceList(kAudioDeviceType, kStreamingInterface).size(), 1u);
    EXPECT_TRUE(GetAudioDeviceParams(DeviceNameInfo("c", "mic", ""), bits, rate, channels));
    EXPECT_EQ(channels, 6);
    CloseDevice(mic);
    CloseDevice(camera);
    EXPECT_EQ(audio.closes, 1);
    EXPECT_EQ(streaming.closes, 1);
}

TEST_F(DeviceHandleTest, FailedOpenAndAbsentOrUnknownInterfacesGiveAnInvalidHandle) {
    // The capture has to exist before the calls whose messages are looked for at the end.
    LogCapture log;
    void* failed =
        OpenVideoDevice(DeviceNameInfo("c", "broken", ""), nullptr, nullptr, nullptr, nullptr, kStreamingInterface);
    EXPECT_FALSE(IsDeviceValid(failed));
    int code = 0;
    std::string text;
    GetDeviceError(failed, code, text); // no object: nothing to ask
    EXPECT_EQ(code, 0);
    CloseDevice(failed);
    // The back end refused the open and gave no object, so closing the handle must not reach its
    // Close.
    EXPECT_EQ(streaming.closes, 0);

    // The fixture leaves the FireWire slot empty, and the other two numbers have no back end
    // either. All three must give handles that can be started, stopped, queried and closed without
    // effect.
    for (DeviceInterface unknown : {kFireWireInterface, 3, -1}) {
        void* handle = OpenVideoDevice(DeviceNameInfo("c", "cam", ""), nullptr, nullptr, nullptr, nullptr, unknown);
        EXPECT_FALSE(IsDeviceValid(handle)) << unknown;
        StartDeviceGrabbing(handle, true);
        StopDeviceGrabbing(handle);
        EXPECT_FALSE(IsMuxedDevice(handle));
        CloseDevice(handle);
    }
    EXPECT_TRUE(logged(log, "CloseDevice false..... "));
    EXPECT_EQ(streaming.started + streaming.stops, 0);
}

TEST_F(DeviceHandleTest, NullHandlesAnswerFalseAndDoNothing) {
    EXPECT_FALSE(IsDeviceValid(nullptr));
    EXPECT_FALSE(IsMatroxDevice(nullptr));
    EXPECT_FALSE(IsMuxedDevice(nullptr));
    EXPECT_EQ(GetSessionIDForDevice(nullptr), 0);
    // The start value is not zero, so an untouched output can be told from a cleared one: with a
    // null handle the 5 must survive.
    int code = 5;
    std::string text = "t";
    GetDeviceError(nullptr, code, text);
    EXPECT_EQ(code, 5);
    StartDeviceGrabbing(nullptr, false);
    StopDeviceGrabbing(nullptr);
    CloseDevice(nullptr);
}

TEST_F(DeviceHandleTest, ListsComeFromTheReadBackEndForInterfacesZeroAndOne) {
    // The FireWire slot is empty in this fixture, so a list with an entry can only have come from
    // another back end.
    EXPECT_EQ(GetMediaDeviceList(kAudioDeviceType, kFireWireInterface)[0].inputs[0].displayName, "mic");
    EXPECT_EQ(GetMediaDeviceList(kVideoDeviceType, kReadInterface)[0].inputs[0].displayName, "cam");
    EXPECT_EQ(GetMediaDeviceList(kVideoDeviceType, kStreamingInterface).size(), 1u);
    EXPECT_TRUE(GetMediaDeviceList(kVideoDeviceType, 9).empty());
    // With the read back end gone the list must be empty. It must not fall back to the streaming
    // back end, which is still registered.
    RegisterDeviceBackend(kReadInterface, nullptr);
    EXPECT_TRUE(GetMediaDeviceList(kVideoDeviceType, kReadInterface).empty());
}

// 1001 * 1000 / 30000 is 33.37 and gives 33; the negative value gives -33, where rounding down
// would give -34. A scale of 0 gives -1 instead of a division, the same result as a true time of
// -1/1000, so the number alone does not tell the two apart.
TEST(DeviceFrameTimeInfo, MillisecondsTruncateTowardZero) {
    struct Case {
        int64_t value, scale;
        double ms;
    } cases[] = {{1001, 30000, 33.0}, {-1, 1000, -1.0}, {-1001, 30000, -33.0}, {90000, 90000, 1000.0}, {5, 0, -1.0}};
    for (const Case& c : cases) {
        DeviceFrameTimeInfo time;
        time.timeValue = c.value;
        time.timeScale = c.scale;
        EXPECT_EQ(time.milliseconds(), c.ms) << c.value << "/" << c.scale;
    }
}

} // namespace
