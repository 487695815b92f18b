#include "platform/videocapture/SimulatedCamera.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

// Pulled out, the camera fails as a gone V4L2 device does and leaves the node list; plugged back
// in it opens again. Each change is one event for the watcher, a repeated one none.
TEST(SimulatedCamera, UnpluggedItFailsAsAGoneDeviceAndTheWatcherHearsBothWays) {
    SimulatedCamera camera{false};
    const std::unique_ptr<DeviceEventSource> events = camera.makeEventSource();
    ASSERT_TRUE(events->open());
    int fd = camera.open(SimulatedCamera::kNode, O_RDWR);
    ASSERT_GE(fd, 0);

    camera.setPlugged(false);
    v4l2_capability caps{};
    EXPECT_EQ(camera.ioctl(fd, VIDIOC_QUERYCAP, &caps), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_TRUE(camera.nodes().empty());
    EXPECT_EQ(camera.close(fd), 0);
    EXPECT_EQ(camera.open(SimulatedCamera::kNode, O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    const std::optional<DeviceEventSource::Event> gone = events->next(0);
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->action, DeviceEventSource::Event::Action::Removed);
    EXPECT_EQ(gone->node, SimulatedCamera::kNode);
    camera.setPlugged(false);
    EXPECT_FALSE(events->next(0).has_value());

    camera.setPlugged(true);
    const std::optional<DeviceEventSource::Event> back = events->next(0);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->action, DeviceEventSource::Event::Action::Added);
    EXPECT_EQ(camera.nodes().size(), 1u);
    fd = camera.open(SimulatedCamera::kNode, O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(camera.ioctl(fd, VIDIOC_QUERYCAP, &caps), 0);
    camera.close(fd);
}
