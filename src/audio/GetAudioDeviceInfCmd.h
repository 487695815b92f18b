#pragma once

#include "Control/Command.h"

#include <string>

// Which input is the camera audio (kind 1) or the screen audio (kind 2) now: its index in its list,
// name, key and type; index -1, "none", "100" and 100 when none is chosen. Answered by the audio
// grabber.
class GetAudioDeviceInfCmd : public Command {
public:
    static constexpr int kTypeId = 92;

    void execute() override {}
    int type() const override { return kTypeId; }
    const char* typeStr() const override { return "GetAudioDeviceInfCmd"; }

    int kind = 0;
    int index = -1;         // answer
    std::string name;       // answer
    std::string secondText; // answer
    int deviceType = 0;     // answer
};
