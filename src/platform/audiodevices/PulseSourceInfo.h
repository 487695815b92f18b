#pragma once

#include <cstdint>
#include <string>

// One PulseAudio source as the server lists it.
struct PulseSourceInfo {
    uint32_t index = 0;
    std::string name;
    std::string description;
    // The source is the monitor of a sink (what that sink plays).
    bool isMonitor = false;
    int rate = 0;
    int channels = 0;
};

// One PulseAudio sink (an output).
struct PulseSinkInfo {
    uint32_t index = 0;
    std::string name;
    std::string description;
    std::string monitorSourceName;
};

// What the server says of itself.
struct PulseServerInfo {
    std::string defaultSinkName;
    std::string defaultSourceName;
};
