#pragma once

#include "Control/AudioDeviceEntry.h"

#include <string>
#include <vector>

class RootServices;

// The system audio inputs as the device lists offer them: every PulseAudio source that is not a
// monitor and that the device-list rules keep (the capture layer's lists hold the same inputs) as
// type 101 (named by its description, key "<source name>|<description>"), then the
// speakers' audio (103, "Speaker's audio") when the default sink has a monitor. Nothing is appended
// when the server cannot be reached.
void AppendSystemAudioDevices(std::vector<AudioDeviceEntry>& list);

// The name the lists show for the system's default input (its description); empty when the
// server cannot be reached or the default is a monitor.
std::string DefaultSystemAudioInputName();

// Posts AudioDevicesChangedCmd to the GUI thread once for every source that appears or goes away,
// from the PulseAudio thread, for as long as it lives.
class AudioDevicesChangeNotifier {
public:
    explicit AudioDevicesChangeNotifier(RootServices& root);
    ~AudioDevicesChangeNotifier();
    AudioDevicesChangeNotifier(const AudioDevicesChangeNotifier&) = delete;
    AudioDevicesChangeNotifier& operator=(const AudioDevicesChangeNotifier&) = delete;

private:
    int m_listener = 0;
};
