#pragma once

#include "Control/CommandCatalogue.h"

#include <string>
#include <vector>

// One selectable audio input as the audio grabber lists it; type 102 marks the audio of the
// selected video capture device.
struct AudioDeviceEntry {
    std::string name;
    int type = 0;
    std::string secondText;
    std::string deviceId;
};

// GetAudioDeviceListCmd with its question and answer: kind 1 asks for the sources offered with
// the camera, kind 2 for those offered with the screen. The catalogue row has no fields of its
// own, so the answerer reaches these through the command's dynamic type.
class AudioDeviceListQuery : public GetAudioDeviceListCmd {
public:
    explicit AudioDeviceListQuery(int kind) : kind(kind) {}

    int kind;
    std::vector<AudioDeviceEntry> devices; // answer, empty before the call
};
