#pragma once

#include <string>

// One selectable audio input as the audio grabber lists it; type 102 marks the audio of the
// selected video capture device.
struct AudioDeviceEntry {
    std::string name;
    int type = 0;
    std::string secondText;
    std::string deviceId;
};
