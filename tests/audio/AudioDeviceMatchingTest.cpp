/*
 * Checks which entry of an audio device list is chosen for a given type, key or capture device.
 * Results are positions in the list: the look-ups fall back to 0 when nothing fits and give -1 for
 * an empty list. The table for capture devices mostly uses lists with several candidates, so it
 * fixes which rule wins as well as what each rule matches.
 */
#include "audio/AudioDeviceMatching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The key is type and name joined by a bar, as in "101|Mic", except for type 102, whose key is the
// bare number. Without a device id the name serves as one.
AudioDeviceEntry input(const std::string& name, int type = 101, const std::string& deviceId = {}) {
    return {name, type, type == 102 ? "102" : std::to_string(type) + "|" + name, deviceId.empty() ? name : deviceId};
}

CaptureDeviceInfo camera(const std::string& name, const std::string& path = "/dev/video0") {
    CaptureDeviceInfo info;
    info.name = name;
    info.devicePath = path;
    return info;
}

TEST(AudioDeviceMatching, TypeAndKeyLookUps) {
    const std::vector<AudioDeviceEntry> none;
    const std::vector<AudioDeviceEntry> list{input("Mic"), input("Speaker's audio", 103), input("Cam", 110)};
    EXPECT_EQ(AudioDeviceMatching::getNumByType(list, 103), 1);
    EXPECT_EQ(AudioDeviceMatching::getNumByType(list, 102), 0);
    EXPECT_EQ(AudioDeviceMatching::getNumByType(none, 101), -1);
    EXPECT_EQ(AudioDeviceMatching::getNumByID(list, "103|Speaker's audio"), 1);
    EXPECT_EQ(AudioDeviceMatching::getNumByID(list, "gone"), 0);
    EXPECT_EQ(AudioDeviceMatching::getNumByID(none, "gone"), -1);
    // A bare number also finds an entry by its type: "110" matches the one keyed "110|Cam" at
    // position 2. The next line has no such entry and falls back to 0.
    EXPECT_EQ(AudioDeviceMatching::getNumByID(list, "110"), 2);
    EXPECT_EQ(AudioDeviceMatching::getNumByID({input("Mic")}, "110"), 0);
}

// In the row with two "Cam Audio" entries, position 0 matches by name and position 2 by the path
// /dev/video3, and the name wins. A built-in microphone likewise yields to a contained camera
// name, and of two built-in ones the later is taken.
TEST(AudioDeviceMatching, TheCaptureDevicesAudio) {
    struct Case {
        const char* name;
        std::vector<AudioDeviceEntry> list;
        CaptureDeviceInfo info;
        std::string defaultInput;
        int expected;
    } cases[] = {
        {"iSight takes the built-in microphone",
         {input("USB Headset"), input("Built-in Microphone")}, camera("Built-in iSight"), "", 1},
        {"a contained name comes before any built-in microphone",
         {input("Built-in Microphone"), input("HD Webcam C615 Audio")}, camera("HD Webcam C615"), "", 1},
        {"the later of two built-in microphones",
         {input("Built-in Microphone"), input("Headset"), input("Built-in Microphone 2")}, camera("Cam"), "", 2},
        {"the device's own audio matches by its path, a system input by name first",
         {input("Cam Audio"), input("Other", 101), input("Cam Audio", 102, "/dev/video3")}, camera("Cam", "/dev/video3"),
         "", 0},
        {"the device's own audio by path",
         {input("Line", 101), input("Webcam Audio", 102, "/dev/video3")}, camera("Webcam", "/dev/video3"), "", 1},
        {"DV pair", {input("Mic"), input("DV Audio")}, camera("DV-VCR"), "", 1},
        {"the system's default input", {input("A"), input("B")}, camera("Cam"), "B", 1},
        {"the last built-in line", {input("Built-in Line"), input("X"), input("Built-in Line 2")}, camera("Cam"), "", 2},
        {"nothing fits", {input("A"), input("B")}, camera("Cam"), "", 0},
        {"an empty list", {}, camera("Cam"), "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudioDeviceMatching::getNumByVideoDev(c.list, c.info, c.defaultInput), c.expected);
    }
    CaptureDeviceInfo uvc = camera("Camera");
    // The two names have nothing in common, so the match has to come from this class string.
    uvc.deviceClass = "UVC Camera VendorID_1133 ProductID_2081";
    EXPECT_TRUE(AudioDeviceMatching::isDevicesIdentical(input("Unknown USB Audio Device"), uvc));
}

} // namespace
