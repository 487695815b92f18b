/*
 * Checks that video modes are recognised from the input names of a Matrox box, and that
 * CaptureManager offers, selects, saves and restores those modes. The first test works on
 * MacMatroxMediaType alone. The others run a manager against MatroxListing, a back end that only
 * lists devices, so no device is ever opened. That back end has to be registered for the streaming
 * interface before a device is selected.
 */
#include "capture/CaptureManager.h"
#include "capture/DeviceHandle.h"
#include "capture/MacMatroxMediaType.h"

#include <gtest/gtest.h>

namespace {

TEST(MacMatroxMediaTypeTest, ModesAreReadFromTheInputName) {
    // A known name needs the " - " separator, a listed mode and the exact ending "YUV 8-bit"; one
    // trailing space is enough to refuse it. Unknown names leave the remaining members at their
    // defaults, since the loop does not read them.
    struct Case {
        const char* input;
        bool known;
        const char* mode = "";
        int width = 0, height = 0, ticksPerFrame = 0, ticksPerSec = 0;
        bool interlaced = false;
    } cases[] = {
        {"Matrox MXO2 - 1080i 59.94 YUV 8-bit", true, "1080i 59.94", 1920, 1080, 1001, 30000, true},
        {"Matrox MXO2 - 1080PsF 23.98 YUV 8-bit", true, "1080PsF 23.98", 1920, 1080, 1001, 24000, false},
        {"Matrox MXO2 Mini - 720p 50 YUV 8-bit", true, "720p 50", 1280, 720, 1000, 50000, false},
        {"Matrox MXO2 - PALp YUV 8-bit", true, "PALp", 720, 576, 1000, 25000, false},
        {"Matrox MXO2 - NTSC 16:9 YUV 8-bit", true, "NTSC 16:9", 720, 486, 1001, 30000, true},
        {"Matrox MXO2 - 1080i 59.94 YUV 10-bit", false},
        {"Matrox MXO2 - 1080i 59.94 YUV 8-bit ", false},
        {"Matrox MXO2 - 2160p 30 YUV 8-bit", false},
        {"Matrox MXO2 1080i 59.94 YUV 8-bit", false},
        {"Matrox MXO2 - 1080i 59.94", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        MacMatroxMediaType mode;
        ASSERT_EQ(mode.SetInputName(c.input), c.known);
        if (!c.known) {
            // A refused name must not leave a half-filled mode: the name is still empty and
            // ticksPerFrame still has its initial 1000.
            EXPECT_EQ(mode.GetName(), "") << "unchanged";
            EXPECT_EQ(mode.ticksPerFrame, 1000);
            continue;
        }
        EXPECT_EQ(mode.GetName(), c.mode);
        EXPECT_EQ(mode.GetSrcFormatName(), "YUV 8-bit");
        EXPECT_EQ(mode.GetFormat(), 9);
        EXPECT_EQ(mode.GetWidth(), c.width);
        EXPECT_EQ(mode.GetHeight(), c.height);
        int32_t frame = 0, second = 0;
        mode.GetFrameRate(frame, second);
        EXPECT_EQ(frame, c.ticksPerFrame);
        EXPECT_EQ(second, c.ticksPerSec);
        EXPECT_EQ(mode.IsInterlaced(), c.interlaced);
    }
}

// Lists one Matrox box with three inputs (one without a mode) and one web camera; opens nothing.
class MatroxListing : public DeviceBackend {
public:
    void* Open(const DeviceOpenRequest&) override { return nullptr; }
    void Close(void*) override {}
    bool IsValid(void*, DeviceType) override { return false; }
    void GetError(void*, int&, std::string&) override {}
    void StartGrabbing(void*, bool) override {}
    void StopGrabbing(void*) override {}
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) override {
        if (type != kVideoDeviceType)
            return {};
        DeviceNameInfo box;
        box.name = "Matrox MXO2";
        // The first input carries no mode, and 720p 60 is listed before 720p 50, so both the
        // filtering and the sorting of the modes can be seen in the result.
        box.inputs = {{"Matrox", "Matrox MXO2 - Analog", "Matrox MXO2"},
                      {"Matrox", "Matrox MXO2 - 720p 60 YUV 8-bit", "Matrox MXO2"},
                      {"Matrox", "Matrox MXO2 - 1080i 50 YUV 8-bit", "Matrox MXO2"},
                      {"Matrox", "Matrox MXO2 - 720p 50 YUV 8-bit", "Matrox MXO2"}};
        // The web camera has no inputs at all, which makes it the device without any modes.
        return {box, DeviceNameInfo("UVC Camera VendorID_1133 ProductID_2081", "Webcam", "")};
    }
};

class MatroxManagerTest : public ::testing::Test {
protected:
    // The constructor body runs once `listing` exists, and the destructor body runs before it is
    // destroyed, so the registry never holds a pointer to a dead back end.
    MatroxManagerTest() { RegisterDeviceBackend(kStreamingInterface, &listing); }
    ~MatroxManagerTest() override { RegisterDeviceBackend(kStreamingInterface, nullptr); }

    MatroxListing listing;
    CaptureManager manager;
};

// The path is made of the device name, a colon and the input name; this one selects the input that
// has no mode.
const char* const kBox = "MacDevice://Matrox MXO2:Matrox MXO2 - Analog";

TEST_F(MatroxManagerTest, ABoxOffersItsModesAndKeepsTheChosenInputInItsConfiguration) {
    manager.SelectDevice(kBox);
    std::vector<std::shared_ptr<MediaTypeBase>> modes;
    manager.GetMediaTypes(modes);
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[0]->GetName(), "720p 50") << "sorted by size, then name";
    EXPECT_EQ(modes[1]->GetName(), "720p 60");
    EXPECT_EQ(modes[2]->GetName(), "1080i 50");

    // The current input has no mode: the first that has one becomes current.
    const std::shared_ptr<MediaTypeBase> current = manager.GetMediaType();
    ASSERT_TRUE(current);
    // "First" means first in the listed order: 720p 60 is taken although 720p 50 leads the sorted
    // list.
    EXPECT_EQ(current->GetName(), "720p 60");
    long frame = 0, second = 0;
    manager.GetFrameRate(frame, second);
    EXPECT_EQ(frame, 1000);
    EXPECT_EQ(second, 60000);

    ASSERT_TRUE(manager.SetMediaType(modes[2]));
    const std::string saved = manager.SerializeDeviceConfig();
    EXPECT_NE(saved.find("MacMatroxDeviceConfig"), std::string::npos);
    manager.PickMediaType(640, 480, 30.0); // a box keeps its own modes
    EXPECT_EQ(manager.GetMediaType()->GetName(), "1080i 50");

    // Moves away from the saved mode first; otherwise the restore could do nothing and still pass.
    ASSERT_TRUE(manager.SetMediaType(modes[0]));
    EXPECT_TRUE(manager.UnserializeDeviceConfig(saved.data(), saved.size()));
    EXPECT_EQ(manager.GetMediaType()->GetName(), "1080i 50");
}

TEST_F(MatroxManagerTest, DamagedForeignOrUnknownConfigurationsChangeNothing) {
    manager.SelectDevice(kBox);
    ASSERT_TRUE(manager.GetMediaType());
    // "%zz" is no valid percent escape. The PAL chunk is well formed, with %20 for each space, but
    // names an input the box does not list, so it is refused only when it is matched against the
    // device.
    struct Case {
        const char* name;
        std::string chunk;
    } cases[] = {
        {"damaged", " MacMatroxDeviceConfig:InputName=%zz"},
        {"foreign tag", " GenericMediaType:Name=x"},
        {"input the box lacks", " MacMatroxDeviceConfig:InputName=Matrox%20MXO2%20-%20PAL%20YUV%208-bit"},
        {"no input name", " MacMatroxDeviceConfig:Other=1"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(manager.UnserializeDeviceConfig(c.chunk.data(), c.chunk.size()));
        // The cases share one manager, so a chunk that changed the mode would also fail the cases
        // after it.
        EXPECT_EQ(manager.GetMediaType()->GetName(), "720p 60");
    }

    manager.SelectDevice("MacDevice://UVC Camera VendorID_1133 ProductID_2081:Webcam");
    std::vector<std::shared_ptr<MediaTypeBase>> modes;
    manager.GetMediaTypes(modes);
    EXPECT_TRUE(modes.empty());
    EXPECT_FALSE(manager.GetMediaType());
    EXPECT_EQ(manager.SerializeDeviceConfig(), "");
    // The chunk names the camera's own name, yet it is refused because that name holds no mode.
    const std::string saved = " MacMatroxDeviceConfig:InputName=Webcam";
    EXPECT_FALSE(manager.UnserializeDeviceConfig(saved.data(), saved.size()));
}

} // namespace
