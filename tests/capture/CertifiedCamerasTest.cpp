/*
 * Checks the table of known cameras, the capture settings derived from it and the plain device
 * records. A device class string is searched for vendor and product keys to get a camera type, and
 * that type together with a settings level selects size, rate and format. The remaining tests fix
 * how device names compare and which defaults and type names the records carry.
 */
#include "Control/CaptureDeviceInfo.h"
#include "Control/DeviceNameInfo.h"
#include "capture/CertifiedCameras.h"

#include <gtest/gtest.h>

namespace {

// The Matrox row contains the key of type 2 as well, but gives 10 because its own entry is found
// first; reordering the table would change such answers.
TEST(CertifiedCameras, KeysMatchAsBytewiseSubstringsFirstEntryWins) {
    struct Case {
        const char* deviceClass;
        int type;
    } cases[] = {
        {"UVC Camera VendorID_1133 ProductID_2081", 2},
        {"UVC Camera VendorID_1133 ProductID_2082", 0},
        {"", 0},
        {"vendorid_1133 productid_2081", 0}, // no case folding
        {"Matrox MXO2 VendorID_1133 ProductID_2081", 10},
        {"VendorID_1452 ProductID_34057", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebcamCertified(std::string(c.deviceClass)), c.type) << c.deviceClass;
    EXPECT_EQ(IsWebcamCertified(std::wstring(L"x VendorID_2760 ProductID_13344")), 4);
    // The character outside ASCII must not upset the search in a wide string; the product number
    // differs from the known one by 1, so nothing matches.
    EXPECT_EQ(IsWebcamCertified(std::wstring(L"\u00e9 VendorID_2760 ProductID_13345")), 0);
}

TEST(CertifiedCameras, CertifiedNameReplacesOnlyOnAMatch) {
    std::string name = "kept";
    FillInCertifiedName(std::string("no key here"), name);
    EXPECT_EQ(name, "kept");
    FillInCertifiedName(std::wstring(L"UVC Camera VendorID_1118 ProductID_1885"), name);
    EXPECT_EQ(name, "Microsoft LifeCam Cinema");
}

TEST(CertifiedCameras, ResolutionRulesPerFamilyAndLevel) {
    struct Case {
        int type;
        settings::SettingsLevelType level;
        bool answer;
        long width, height;
        double rate;
        const char* format;
    } cases[] = {
        {5, settings::LEVEL_HIGH, true, 1280, 720, 30.0, "RGB24"},
        {2, settings::LEVEL_NORMAL, true, 640, 360, 30.0, "RGB24"},
        {4, settings::LEVEL_NORMAL, true, 640, 480, 30.0, "MJPG"},
        {7, settings::LEVEL_NORMAL, true, 640, 360, 30.0, "MJPG"},
        {3, settings::LEVEL_GAME, true, 1280, 720, 30.0, "MJPG"},
        {1, settings::LEVEL_HD, true, 1280, 720, 0.0, "MJPG"},
        {1, settings::LEVEL_MOBILE, false, 1, 2, 3.0, "x"},
        {0, settings::LEVEL_HIGH, false, 1, 2, 3.0, "x"},
        {11, settings::LEVEL_HIGH, false, 1, 2, 3.0, "x"},
        {10, settings::LEVEL_CUSTOM, false, 1, 2, 3.0, "x"},
    };
    for (const Case& c : cases) {
        // These start values are the ones that the refused rows expect back: when the answer is
        // false, the four outputs must stay untouched.
        long width = 1, height = 2;
        double rate = 3.0;
        std::string format = "x";
        EXPECT_EQ(GetResolutionForProfile(c.type, c.level, width, height, rate, format), c.answer)
            << c.type << " " << c.level;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(format, c.format);
    }
    for (CameraResolutionRule rule : {CommonRules, HpResolution, CreativeResolution, LogitechResolution,
                                      LifeCamResolution, KodakResolution}) {
        // Called directly, without a camera type, each family's rule must refuse these four
        // levels.
        for (int level = 5; level <= 8; ++level) {
            long width = 0, height = 0;
            double rate = 0;
            std::string format;
            EXPECT_FALSE(rule(settings::SettingsLevelType(level), width, height, rate, format));
        }
    }
}

TEST(DeviceNameInfo, EqualityLooksAtTheCurrentInputsClassAndDisplayNameOnly) {
    DeviceNameInfo made("class", "Camera", "group");
    EXPECT_TRUE(made.name.empty());
    ASSERT_EQ(made.inputs.size(), 1u);
    EXPECT_EQ(made.currentInput, 0);
    EXPECT_EQ(made.inputs[0].fourcc, 0);

    DeviceNameInfo other("class", "Camera", "another group");
    other.name = "box";
    EXPECT_TRUE(made.IsEqual(other));
    // Display names are compared with case, while the group and the name set above made no
    // difference.
    EXPECT_FALSE(made.IsEqual(DeviceNameInfo("class", "camera", "group")));
    other.inputs.push_back({"class2", "Second", ""});
    other.currentInput = 1;
    EXPECT_FALSE(made.IsEqual(other));
    // With two inputs, index 7 must make the comparison false instead of reading past the list.
    other.currentInput = 7; // points at no input
    EXPECT_FALSE(made.IsEqual(other));
}

TEST(CaptureDeviceInfo, TypeNamesAndDefaults) {
    EXPECT_EQ(CaptureDeviceInfo::HDCAM_TYPE, "HD CAM");
    EXPECT_EQ(CaptureDeviceInfo::DVCAM_TYPE, "DV CAM");
    EXPECT_EQ(CaptureDeviceInfo::WEBCAM_TYPE, "WEB CAM");
    EXPECT_EQ(CaptureDeviceInfo::CAPTURECARD_TYPE, "Capture card");
    EXPECT_EQ(CaptureDeviceInfo::AUDIO_TYPE, "Audioin");
    const CaptureDeviceInfo info;
    EXPECT_TRUE(info.name.empty() && info.type.empty() && !info.isCaptureCard && !info.certified && !info.reserved);
}

} // namespace
