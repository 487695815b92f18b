#pragma once

#include "capture/CaptureManager.h"

#include <vector>

// A capture front end with a scripted device list and scripted answers for the selected device.
class FakeCaptureManager : public CaptureManager {
public:
    void GetDeviceList(std::vector<CaptureDeviceInfo>& list) override { list = devices; }
    void GetResolution(long& width, long& height) override {
        width = this->width;
        height = this->height;
    }
    void GetFrameRate(long& duration, long& scale) override {
        duration = frameDuration;
        scale = timeScale;
    }
    bool IsAudioPresent() override { return audioPresent; }

    std::vector<CaptureDeviceInfo> devices;
    long width = 0;
    long height = 0;
    long frameDuration = 1000;
    long timeScale = 30000;
    bool audioPresent = false;
};
