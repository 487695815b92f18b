/*
 * Tests the capture manager from device listing to delivered frames, with a fake driver and a node
 * directory in place of real hardware. The fixture registers a backend built on both fakes, and
 * the recording root and sink collect posted commands, log lines and packets. A test selects a
 * device by its path, may pick a size and a target, and starts monitoring; hot-plug notices go
 * through static functions and mark the cached device list as outdated.
 */
#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "capture/CaptureRecordingSink.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "support/root/RecordingRoot.h"
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

namespace {

// The list is public so that a test can empty it and so unplug the camera.
class OneManagerNode : public VideoNodeDirectory {
public:
    std::vector<Node> nodes() override { return list; }
    std::vector<Node> list{{"/dev/video0", 1133, 2081}};
};

class CaptureManagerTest : public ::testing::Test {
protected:
    CaptureManagerTest() : backend(driver, directory), sink(&root) {
        FakeUvcDriver::Node camera;
        camera.card = "HD Pro Webcam C910";
        camera.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}}};
        driver.addNode("/dev/video0", camera);
        RegisterDeviceBackend(kStreamingInterface, &backend);
        root.addCommandTarget(&sink);
        manager.setRoot(&root);
    }
    // The capture stops while sink and backend still exist. The registration is global and would
    // otherwise keep pointing at this fixture's backend after the test.
    ~CaptureManagerTest() override {
        manager.StopMonitoring();
        RegisterDeviceBackend(kStreamingInterface, nullptr);
        root.removeCommandTarget(&sink);
    }

    // The order of these members matters: the backend is built from driver and directory, the sink
    // from the root, and the manager comes last so that it is destroyed first.
    FakeUvcDriver driver;
    OneManagerNode directory;
    V4l2DeviceBackend backend;
    RecordingRoot root;
    CaptureRecordingSink sink;
    CaptureManager manager;
};

// Put together from the directory's vendor and product numbers, 1133 and 2081, and the card name
// that the fake driver reports; a change to one of them in the fixture must be made here too.
const char* const kPath = "MacDevice://UVC Camera VendorID_1133 ProductID_2081:HD Pro Webcam C910";

TEST_F(CaptureManagerTest, SystemCamerasAreListedWithTheirPathsAndCertification) {
    std::vector<CaptureDeviceInfo> list;
    manager.GetDeviceList(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].devicePath, kPath);
    EXPECT_EQ(list[0].name, "HD Pro Webcam C910");
    EXPECT_EQ(list[0].type, CaptureDeviceInfo::WEBCAM_TYPE);
    EXPECT_TRUE(list[0].certified);
    EXPECT_FALSE(list[0].isCaptureCard);
    // Building the list opens the device, so an unchanged open count shows that the second call
    // was answered from the stored list.
    const int opens = driver.openCount();
    manager.GetDeviceList(list); // no notice since: the list is not built again
    EXPECT_EQ(driver.openCount(), opens);
}

TEST_F(CaptureManagerTest, TheSelectedCameraDeliversFramesAfterTheDroppedFirstOnes) {
    manager.SelectDevice(kPath);
    CaptureDeviceInfo selected;
    manager.GetSelectedDevice(selected);
    EXPECT_EQ(selected.devicePath, kPath);
    manager.PickMediaType(1280, 720, 30.0);
    manager.SetVideoAllocator(&sink, 0);
    manager.StartMonitoring();
    ASSERT_TRUE(manager.Monitoring());
    // The second field is the byte that fills the picture, which lets the test tell which frame
    // arrived first. Of 30 frames the backend drops 24 by default, which leaves 6.
    std::vector<FakeUvcDriver::Frame> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back({-1, uint8_t(i), 1000000 + i * 33333});
    driver.script(frames);
    driver.waitUntilConsumed();
    long width = 0, height = 0;
    manager.GetResolution(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    long duration = 0, scale = 0;
    manager.GetFrameRate(duration, scale);
    EXPECT_EQ(duration, 1);
    EXPECT_EQ(scale, 30);
    manager.StopMonitoring();
    ASSERT_EQ(sink.count(), 6u);
    EXPECT_EQ(uint8_t(sink.video(0).data[0]), 24); // the 25th frame is the first one passed on
    EXPECT_EQ(sink.video(0).format, VideoFrame::YUVS422);
    EXPECT_EQ(sink.video(0).width, 1280);
}

TEST_F(CaptureManagerTest, ACameraThatDoesNotOpenIsReportedOnce) {
    manager.SelectDevice(kPath);
    // The opens refused here may be more than one, yet the failed start must post a single error
    // code and write a single log line.
    driver.setBusyOpens("/dev/video0", 2);
    manager.StartMonitoring();
    EXPECT_FALSE(manager.Monitoring());
    EXPECT_EQ(root.postedErrorCodes(), std::vector<int>{2});
    EXPECT_EQ(root.logCount("StartMonitoring OpenVideoDevice error: message=\"Device or resource busy\" code=2"), 1);
}

TEST_F(CaptureManagerTest, HotPlugNoticesRaiseTheVersionAndPostOneEventPerVideoDevice) {
    std::vector<CaptureDeviceInfo> list;
    manager.GetDeviceList(list);
    const uint64_t before = MacCaptureManager::deviceListVersion();
    const DeviceNameInfo camera("UVC Camera VendorID_1133 ProductID_2081", "HD Pro Webcam C910", "");
    // The first list holds video devices and the second audio devices. A video entry raises the
    // version and posts a state event; the audio entry in the next call posts an audio command and
    // leaves the version alone.
    MacCaptureManager::DeviceConnectedNotification({camera}, {}, &root);
    EXPECT_EQ(MacCaptureManager::deviceListVersion(), before + 1);
    MacCaptureManager::DeviceDisconnectedNotification({}, {camera}, &root);
    EXPECT_EQ(MacCaptureManager::deviceListVersion(), before + 1);
    const std::vector<DeviceStateEventCmd> events = root.postedOf<DeviceStateEventCmd>();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, kPath);
    EXPECT_EQ(events[0].state, 0);
    const std::vector<AudioDevicesChangedCmd> audio = root.postedOf<AudioDevicesChangedCmd>();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_FALSE(audio[0].connected);

    // The camera went away: the next list is built again without it, and the selection goes.
    manager.SelectDevice(kPath);
    directory.list.clear();
    // The notice is what makes the next query rebuild: without the raised version GetDeviceList
    // would return the stored list, which still has the camera.
    MacCaptureManager::DeviceDisconnectedNotification({camera}, {}, &root);
    manager.GetDeviceList(list);
    EXPECT_TRUE(list.empty());
    CaptureDeviceInfo selected;
    manager.GetSelectedDevice(selected);
    EXPECT_TRUE(selected.devicePath.empty());
}

// A code outside the table, such as the last one here, gives None. In a path the third argument of
// DeviceNameInfo, when it is not empty, takes the place of the class.
TEST(MacCaptureManager, FourccTableAndDevicePaths) {
    struct Case {
        unsigned long code;
        VideoFrame::Format format;
    } cases[] = {{0x79757673ul, VideoFrame::YUVS422}, {0x32767579ul, VideoFrame::UYVY}, {0x76323130ul, VideoFrame::V210},
                 {24, VideoFrame::RGB24},            {0x42475241ul, VideoFrame::RGB32}, {0x12345678ul, VideoFrame::None}};
    for (const Case& c : cases)
        EXPECT_EQ(MacCaptureManager::formatOfFourcc(c.code), c.format) << std::hex << c.code;
    EXPECT_EQ(MacCaptureManager::GetDevicePath(DeviceNameInfo("cls", "Cam", "")), "MacDevice://cls:Cam");
    EXPECT_EQ(MacCaptureManager::GetDevicePath(DeviceNameInfo("cls", "Cam", "Matrox MXO2")),
              "MacDevice://Matrox MXO2:Cam");
    DeviceNameInfo box("cls", "Matrox MXO2 - 1080i", "Matrox MXO2");
    // The constructor already made input 0, so this one gets index 1, and choosing it by its
    // display name moves currentInput there.
    box.inputs.push_back({"cls", "Matrox MXO2 - 720p", "Matrox MXO2"});
    EXPECT_TRUE(MacCaptureManager::SetMatroxInputName(box, "Matrox MXO2 - 720p"));
    EXPECT_EQ(box.currentInput, 1);
    EXPECT_FALSE(MacCaptureManager::SetMatroxInputName(box, "none"));
    DeviceNameInfo plain("cls", "Cam", "");
    // Refused although the name matches, because this device does not belong to the Matrox group.
    EXPECT_FALSE(MacCaptureManager::SetMatroxInputName(plain, "Cam"));
}

} // namespace

// A device that is gone is asked for on every query: its absence is logged once, and again only
// after a selection found a device.
TEST_F(CaptureManagerTest, AMissingDeviceIsLoggedOnceUntilASelectionSucceeds) {
    const std::string missing = "MacDevice://my_empty:Unplugged Camera";
    const std::string line = "CaptureManager:: no capture device at \"" + missing + "\"";
    for (int i = 0; i < 5; ++i)
        manager.SelectDevice(missing);
    EXPECT_EQ(root.logCount(line), 1);
    // A successful selection arms the log line again, so the two failures after it add one line to
    // the first and the total becomes 2.
    manager.SelectDevice(kPath);
    manager.SelectDevice(missing);
    manager.SelectDevice(missing);
    EXPECT_EQ(root.logCount(line), 2);
}
