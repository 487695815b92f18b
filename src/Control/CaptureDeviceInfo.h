#pragma once

#include <string>

// One entry of the capture device list. A default record has empty texts and false flags.
struct CaptureDeviceInfo {
    // The type names a record's `type` takes; compared by content.
    static inline const std::string HDCAM_TYPE = "HD CAM";
    static inline const std::string DVCAM_TYPE = "DV CAM";
    static inline const std::string WEBCAM_TYPE = "WEB CAM";
    static inline const std::string CAPTURECARD_TYPE = "Capture card";
    static inline const std::string AUDIO_TYPE = "Audioin";

    std::string name;        // shown to the user
    std::string deviceClass; // a system device's current input class; empty for a card
    std::string cardName;    // a card's name (the same as name); empty for a system device
    std::string devicePath;  // the key the device is selected and named by
    bool isCaptureCard = false;
    bool reserved = false; // never set
    std::string type;      // one of the type names above
    bool certified = false;

    bool operator==(const CaptureDeviceInfo&) const = default;
};
