/*
 * Runs the V4L2 capture back end against a fake driver and a scripted node directory, so no camera
 * is needed. A back end is registered for the streaming interface, and the tests then go through
 * the general device functions: list, open, start grabbing, stop, close. Frames scripted in the
 * driver come back through the video callback, which notes them in atomic counters. The registry
 * keeps a pointer to the back end, so a test has to unregister it before it is destroyed.
 */
#include "capture/CertifiedCameras.h"
#include "capture/DeviceHandle.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class ScriptedDirectory : public VideoNodeDirectory {
public:
    std::vector<Node> nodes() override { return list; }
    std::vector<Node> list;
};

struct V4l2Received {
    std::atomic<int> frames{0};
    std::atomic<int64_t> lastMs{0};
    std::atomic<unsigned long> fourcc{0};
};

// Counts a picture only if its buffer holds the rows it announces: 480 rows of 1280 bytes need
// 614400. The counter is raised last, so whoever sees the new count also sees the time and format
// stored before it.
void onV4l2Frame(void* context, void*, const void*, int size, int bytesPerRow, int, int height, DeviceFrameTimeInfo time,
             unsigned long fourcc) {
    auto* received = static_cast<V4l2Received*>(context);
    if (size >= bytesPerRow * height) {
        received->lastMs = int64_t(time.milliseconds());
        received->fourcc = fourcc;
        received->frames.fetch_add(1);
    }
}

class V4l2DeviceBackendTest : public ::testing::Test {
protected:
    // The back end is built from the driver and the directory, which is why both are declared
    // before it.
    V4l2DeviceBackendTest() : backend(driver, directory) {
        FakeUvcDriver::Node logitech;
        logitech.card = "HD Pro Webcam C920";
        logitech.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}}}};
        driver.addNode("/dev/video0", logitech);
        driver.addNode("/dev/video2", logitech);
        FakeUvcDriver::Node plain;
        // The byte ff is not valid UTF-8 and has to appear as a question mark in the listed name.
        // The space after it also ends the hex escape, which would otherwise swallow a following
        // C.
        plain.card = "Integrated\xff Camera";
        plain.formats = {{V4L2_PIX_FMT_UYVY, {{640, 480}}}};
        driver.addNode("/dev/video4", plain);
        // The first two nodes share card name and USB ids, to force a name clash; the third has no
        // USB ids.
        directory.list = {{"/dev/video0", 1133, 2081}, {"/dev/video2", 1133, 2081}, {"/dev/video4", {}, {}},
                          {"/dev/video6", 1, 2}}; // the last has no driver behind it
        RegisterDeviceBackend(kStreamingInterface, &backend);
        // The scripts hold only one or two frames, so a back end that skipped the first ones would
        // leave nothing to count.
        backend.setDroppedFirstFrames(0);
    }
    // The destructor body runs before the members are destroyed, so the registry lets go of the
    // back end while it still exists.
    ~V4l2DeviceBackendTest() override { RegisterDeviceBackend(kStreamingInterface, nullptr); }

    FakeUvcDriver driver;
    ScriptedDirectory directory;
    V4l2DeviceBackend backend;
};

TEST_F(V4l2DeviceBackendTest, ListsCapturingNodesWithUsbClassesAndDistinctNames) {
    const std::vector<DeviceNameInfo> list = GetMediaDeviceList(kVideoDeviceType, kStreamingInterface);
    // The directory names four nodes, but /dev/video6 cannot be queried through the driver and is
    // left out.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].inputs[0].deviceClass, "UVC Camera VendorID_1133 ProductID_2081");
    EXPECT_EQ(IsWebcamCertified(list[0].inputs[0].deviceClass), 2);
    EXPECT_EQ(list[0].inputs[0].displayName, "HD Pro Webcam C920");
    EXPECT_EQ(list[1].inputs[0].displayName, "HD Pro Webcam C920 #2");
    // A node without USB ids gets this fixed class instead of one made from vendor and product
    // numbers.
    EXPECT_EQ(list[2].inputs[0].deviceClass, "my_empty");
    EXPECT_EQ(list[2].inputs[0].displayName, "Integrated? Camera");
    EXPECT_TRUE(GetMediaDeviceList(kAudioDeviceType, kStreamingInterface).empty());
}

// The width stays and the height is scaled by the pixel aspect: 480 * 6 / 5 = 576. An aspect of
// 0/0 counts as square, so the height stays 480.
TEST(V4l2DeviceBackendAspect, PicturesOfPixelsThatAreNotSquareAreStretchedToSquarePixels) {
    struct Seen {
        std::atomic<int> frames{0}, height{0}, size{0}, bytesPerRow{0};
    };
    auto onFrame = [](void* context, void*, const void*, int size, int bytesPerRow, int, int height,
                      DeviceFrameTimeInfo, unsigned long) {
        auto* seen = static_cast<Seen*>(context);
        seen->height = height;
        seen->size = size;
        seen->bytesPerRow = bytesPerRow;
        seen->frames.fetch_add(1);
    };
    struct Case {
        const char* name;
        std::pair<uint32_t, uint32_t> aspect;
        int height;
    } cases[] = {
        {"a 720x480 node of 6/5 pixels shows 720x576", {6, 5}, 576},
        {"square pixels", {1, 1}, 480},
        {"a node that does not say", {0, 0}, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUvcDriver driver;
        FakeUvcDriver::Node node;
        node.card = "Capture Box";
        node.formats = {{V4L2_PIX_FMT_YUYV, {{720, 480}}}};
        node.pixelAspect = c.aspect;
        driver.addNode("/dev/video0", node);
        ScriptedDirectory directory;
        directory.list = {{"/dev/video0", {}, {}}};
        V4l2DeviceBackend backend(driver, directory);
        backend.setDroppedFirstFrames(0);
        RegisterDeviceBackend(kStreamingInterface, &backend);
        Seen seen;
        DeviceNameInfo info("", "Capture Box", "");
        info.inputs[0].width = 720;
        info.inputs[0].height = 480;
        void* handle = OpenVideoDevice(info, &seen, onFrame, nullptr, nullptr, kStreamingInterface);
        ASSERT_TRUE(IsDeviceValid(handle));
        StartDeviceGrabbing(handle, false);
        driver.script({{-1, 1, 1000}});
        // Stopping earlier could cut off the scripted frame before the back end has taken it.
        driver.waitUntilConsumed();
        StopDeviceGrabbing(handle);
        CloseDevice(handle);
        // The back end lives only for this pass of the loop, so the registry must drop its pointer
        // here.
        RegisterDeviceBackend(kStreamingInterface, nullptr);
        ASSERT_EQ(seen.frames.load(), 1);
        EXPECT_EQ(seen.height.load(), c.height);
        // The buffer must have grown with the height; a changed height alone would fail here.
        EXPECT_EQ(seen.size.load(), seen.bytesPerRow.load() * c.height);
    }
}

// 046d is 4 * 256 + 6 * 16 + 13 = 1133. A trailing newline is accepted, while empty text, other
// letters and a fifth digit give no id.
TEST(VideoNodeDirectory, UsbIdsAreReadAsHexadecimal) {
    struct Case {
        const char* text;
        std::optional<unsigned> id;
    } cases[] = {{"046d\n", 1133}, {"0825", 2085}, {"", std::nullopt}, {"zz12", std::nullopt}, {"12345", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(VideoNodeDirectory::parseUsbId(c.text), c.id) << c.text;
}

TEST_F(V4l2DeviceBackendTest, AnOpenedCameraDeliversThroughTheVideoCallbackInDeviceTime) {
    GetMediaDeviceList(kVideoDeviceType, kStreamingInterface);
    V4l2Received received;
    // The suffix selects the second of the two cameras with the same card name.
    void* handle = OpenVideoDevice(DeviceNameInfo("", "HD Pro Webcam C920 #2", ""), &received, &onV4l2Frame, nullptr,
                                   nullptr, kStreamingInterface);
    ASSERT_TRUE(IsDeviceValid(handle));
    EXPECT_NE(GetSessionIDForDevice(handle), 0);
    StartDeviceGrabbing(handle, false);
    driver.script({{-1, 1, 1000000}, {-1, 2, 1033333}});
    driver.waitUntilConsumed();
    StopDeviceGrabbing(handle);
    CloseDevice(handle);
    EXPECT_EQ(received.frames.load(), 2);
    // The driver's stamps are in microseconds, so 1033333 becomes 1033 ms.
    EXPECT_EQ(received.lastMs.load(), 1033);
    EXPECT_EQ(received.fourcc.load(), 0x79757673ul); // 'yuvs'

    void* missing = OpenVideoDevice(DeviceNameInfo("", "No Such Camera", ""), &received, &onV4l2Frame, nullptr, nullptr,
                                    kStreamingInterface);
    EXPECT_FALSE(IsDeviceValid(missing));
    // A failed open also returns a handle that has to be closed.
    CloseDevice(missing);
}

TEST_F(V4l2DeviceBackendTest, ACameraBusyTwiceOpensInvalidWithTheCameraCode) {
    GetMediaDeviceList(kVideoDeviceType, kStreamingInterface);
    // An open is tried twice, so two busy answers use up both the first try and the retry.
    driver.setBusyOpens("/dev/video4", 2);
    V4l2Received received;
    void* handle = OpenVideoDevice(DeviceNameInfo("", "Integrated? Camera", ""), &received, &onV4l2Frame, nullptr,
                                   nullptr, kStreamingInterface);
    EXPECT_FALSE(IsDeviceValid(handle));
    int code = 0;
    std::string text;
    // The error is kept with the invalid handle, so it must be read before the handle is closed.
    GetDeviceError(handle, code, text);
    EXPECT_EQ(code, 2);
    CloseDevice(handle);

    driver.setBusyOpens("/dev/video4", 1); // once busy: the retry opens it
    handle = OpenVideoDevice(DeviceNameInfo("", "Integrated? Camera", ""), &received, &onV4l2Frame, nullptr, nullptr,
                             kStreamingInterface);
    EXPECT_TRUE(IsDeviceValid(handle));
    CloseDevice(handle);
}

} // namespace
