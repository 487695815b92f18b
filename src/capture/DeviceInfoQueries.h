#pragma once

#include "Control/CommandCatalogue.h"
#include "capture/CaptureDeviceInfo.h"

// The two device questions whose answers are device descriptions. Their catalogue rows have no
// fields of their own, so the camera stage reaches these through the command's dynamic type.
class DeviceInfoQuery : public GetSettingDeviceInfoCmd {
public:
    CaptureDeviceInfo info; // answer
};

class DeviceAudioPresentQuery : public SettingDeviceAudioPresentCmd {
public:
    CaptureDeviceInfo info; // answer
    bool audioPresent = false;
};
