#pragma once

#include <string>

// One entry of the capture device list. A default record has empty texts and false flags.
struct CaptureDeviceInfo {
    std::string name;
    std::string secondName;
    std::string thirdText;
    std::string devicePath;
    bool firstFlag = false;
    bool secondFlag = false;
    // "HD CAM", "DV CAM", "WEB CAM", "Capture card" or "Audioin".
    std::string deviceTypeName;
    bool certified = false;

    bool operator==(const CaptureDeviceInfo&) const = default;
};
