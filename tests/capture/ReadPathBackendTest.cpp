/*
 * Drives ReadPathBackend through the device functions with a fake UVC driver in place of a real
 * camera. The fixture builds the driver, a one-node directory, the V4L2 back end and the
 * controller container, then registers the read path for kReadInterface. Scripted pictures travel
 * from the driver through the back end to onFrame, which stores them in Received under its lock.
 * The tests cover grabbing and shared records, opens that fail, and the size and control panel
 * services.
 */
#include "capture/DeviceHandle.h"
#include "capture/GlobalDeviceControllerContainer.h"
#include "capture/ReadPathBackend.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/V4l2ControlsDialog.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <QApplication>
#include <QSlider>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class OneNode : public VideoNodeDirectory {
public:
    // The two numbers are the vendor and product in kCamera's name.
    std::vector<Node> nodes() override { return {{"/dev/video0", 1133, 2081}}; }
};

struct Received {
    // Held by onFrame while it writes and by the test while it reads, since the pictures need not
    // arrive on the test's thread.
    std::mutex lock;
    std::vector<int64_t> timeValues;
    int64_t firstCallbackTime = 0;
    unsigned long fourcc = 0;
    int64_t timeScale = 0;
};

// Each reading a tick later than the one before.
std::atomic<int64_t> g_now{0};
int64_t now() {
    // fetch_add returns the value before the addition, so with g_now at 0 the first reading is 1.
    // The first callback time checked below relies on that.
    return g_now.fetch_add(1) + 1;
}

void onFrame(void*, void* userData, const void*, int, int, int, int, DeviceFrameTimeInfo time, unsigned long fourcc) {
    auto* received = static_cast<Received*>(userData);
    std::lock_guard<std::mutex> guard(received->lock);
    received->timeValues.push_back(time.timeValue);
    received->firstCallbackTime = time.firstCallbackTime;
    received->fourcc = fourcc;
    received->timeScale = time.timeScale;
}

const DeviceNameInfo kCamera{"UVC Camera VendorID_1133 ProductID_2081", "Read Camera", ""};

class ReadPathBackendTest : public ::testing::Test {
protected:
    ReadPathBackendTest() : devices(driver, directory), container([] { return std::vector<DeviceNameInfo>(); }),
                            readPath(devices, container) {
        FakeUvcDriver::Node node;
        node.card = "Read Camera";
        node.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}}}};
        // Lets the node be opened for plain reads; the test of failing opens uses a node without
        // it.
        node.readIo = true;
        FakeUvcDriver::Control brightness;
        brightness.id = V4L2_CID_BRIGHTNESS;
        brightness.name = "Brightness";
        node.controls = {brightness};
        driver.addNode("/dev/video0", node);
        RegisterDeviceBackend(kReadInterface, &readPath);
    }
    ~ReadPathBackendTest() override { RegisterDeviceBackend(kReadInterface, nullptr); }

    DeviceHandle* openVideo(const DeviceNameInfo& info) {
        // `received` travels as the user data that onFrame casts back, so the two types must stay
        // the same.
        return OpenVideoDevice(info, &received, onFrame, now, nullptr, kReadInterface);
    }

    // Members are built in this order, whatever the initialiser list says: `devices` needs the
    // driver and the directory, and `readPath` needs `devices` and `container`.
    FakeUvcDriver driver;
    OneNode directory;
    V4l2DeviceBackend devices;
    GlobalDeviceControllerContainer container;
    ReadPathBackend readPath;
    Received received;
};

TEST_F(ReadPathBackendTest, PicturesFlowOnlyWhileGrabbingAndOneRecordServesEveryHandleOfAName) {
    g_now = 0;
    DeviceHandle* first = openVideo(kCamera);
    DeviceHandle* second = openVideo(kCamera);
    ASSERT_TRUE(IsDeviceValid(first));
    EXPECT_EQ(first->object, second->object) << "the same name shares the open record";

    driver.script({{-1, 1, 100}}); // before the start: dropped, but it sets the first callback time
    // Without this wait the picture might be taken only after the start, and would then be passed
    // on instead of dropped.
    driver.waitUntilConsumed();
    StartDeviceGrabbing(first, false);
    driver.script({{-1, 2, 200}, {-1, 3, 300}});
    driver.waitUntilConsumed();
    StopDeviceGrabbing(first);
    driver.script({{-1, 4, 400}});
    // Waits until the picture sent after the stop has been read as well, so that its absence from
    // the results means it was dropped.
    driver.waitUntilConsumed();

    CloseDevice(second);
    EXPECT_NE(container.GetDeviceForName(kCamera).record, nullptr) << "one handle still holds it";
    CloseDevice(first);
    EXPECT_EQ(container.GetDeviceForName(kCamera).record, nullptr);

    std::lock_guard<std::mutex> guard(received.lock);
    // Four pictures were read, but only the two between start and stop came through.
    ASSERT_EQ(received.timeValues.size(), 2u);
    EXPECT_EQ(received.firstCallbackTime, 1) << "set by the dropped picture, never again";
    EXPECT_EQ(received.fourcc, 0x79757673ul); // 'yuvs'
    EXPECT_EQ(received.timeScale, 1000000);
    EXPECT_GE(driver.readCalls(), 4);
}

TEST_F(ReadPathBackendTest, OpensThatCannotReadAreRegisteredButNotValid) {
    struct Case {
        const char* name;
        DeviceHandle* handle;
        int code;
        std::string text;
    };
    // Uses the same path as the fixture's camera because OneNode lists only /dev/video0. readIo is
    // not set, so the open fails when the capabilities are queried.
    FakeUvcDriver::Node mmapOnly;
    mmapOnly.card = "Mmap Camera";
    mmapOnly.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}}}};
    driver.addNode("/dev/video0", mmapOnly);
    Case cases[] = {
        {"no read I/O", openVideo({"c", "Mmap Camera", ""}), -1, "VIDIOC_QUERYCAP"},
        {"unknown name", openVideo({"c", "Nobody", ""}), 0, ""},
        {"audio", OpenAudioDevice({"pulse", "Microphone", ""}, nullptr, 48000, 16, 2, 0.1, 1.0, nullptr, now, nullptr,
                                  kReadInterface),
         0, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsDeviceValid(c.handle));
        // Neither value is expected by a case, so the check also proves that GetDeviceError writes
        // both when there is no error to tell.
        int code = 99;
        std::string text = "untouched";
        GetDeviceError(c.handle, code, text);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.text);
    }
    // Starting from 1 shows that the call itself set the three values to 0.
    int bits = 1, rate = 1, channels = 1;
    readPath.audioDeviceParams({"pulse", "Microphone", ""}, bits, rate, channels);
    EXPECT_EQ(bits + rate + channels, 0);
    // A handle that is not valid is still registered and has to be closed; after that the
    // container has no record for the microphone.
    for (Case& c : cases)
        CloseDevice(c.handle);
    EXPECT_EQ(container.GetDeviceForName({"pulse", "Microphone", ""}).record, nullptr);
}

TEST_F(ReadPathBackendTest, ServicesAnswerTheNodesSizeAndShowItsControls) {
    long width = 0, height = 0;
    GetVideoChannelBounds(kCamera, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // width and height still hold 640 and 480 here, so the zero sum shows that an unknown name
    // clears them.
    GetVideoChannelBounds({"c", "Nobody", ""}, width, height);
    EXPECT_EQ(width + height, 0);

    // The program's global environment runs the one application the dialog needs.
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    int shown = 0;
    readPath.setPanelShower([&](V4l2ControlsDialog& dialog) {
        ++shown;
        auto sliders = dialog.findChildren<QSlider*>();
        // A failing ASSERT leaves only this lambda, not the test; the panel has been counted by
        // then.
        ASSERT_EQ(sliders.size(), 1);
        sliders.front()->setValue(77);
    });
    ShowConfigurationPanel(kCamera, kVideoDeviceType);
    ShowConfigurationPanel(kCamera, kAudioDeviceType); // not a video type: nothing
    ShowConfigurationPanel({"c", "Nobody", ""}, kVideoDeviceType);
    EXPECT_EQ(shown, 1);
    // Moving the slider must reach the driver as exactly one control change.
    EXPECT_EQ(driver.controlSets(), (std::vector<std::pair<uint32_t, int>>{{V4L2_CID_BRIGHTNESS, 77}}));
    EXPECT_EQ(GetAudioChannelUidByDeviceName("Microphone"), "");
}

} // namespace
