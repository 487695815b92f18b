#pragma once

#include <string>

// One mixer channel as the mixer window shows it. Shared with the audio grabber and the mixer
// window, which keep copies of the list.
struct AudioCurDevice {
    std::string deviceId;
    std::string name;
    int type = 0;
    int sourceId = 0;
    bool enabled = true;
    double volume = 1.0;
    bool mute = false;
    bool mono = false;
};
