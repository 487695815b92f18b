#pragma once

#include "Control/DeviceNameInfo.h"

#include <vector>

// The audio half of the hot-plug lists: whoever knows the system's audio inputs (the PulseAudio
// device layer) installs a provider and tells the watcher when they change. Until one is installed
// the audio lists are empty.
class AudioDeviceListProvider {
public:
    virtual ~AudioDeviceListProvider() = default;
    // The audio inputs now, one input per record: the class, the name the system shows, no group.
    // Called on the hot-plug watcher's thread; must not call back into the device container.
    virtual std::vector<DeviceNameInfo> audioInputs() = 0;
};

// Installs (null: removes) the provider; not owned. Safe from any thread; a removal returns once
// no list is being read from the old provider. The current device container's stored audio list
// is taken anew from the new provider.
void SetAudioDeviceListProvider(AudioDeviceListProvider* provider);

// The provider's change notice: an input came (connected) or went. Returns at once; the watcher's
// thread re-lists and notifies. Without a running watcher the notice is dropped.
void NotifyAudioDevicesChanged(bool connected);
