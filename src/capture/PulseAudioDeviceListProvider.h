#pragma once

#include "capture/AudioDeviceListProvider.h"

class PulseAudioDeviceBackend;

// The hot-plug lists' audio half on PulseAudio: the inputs are the back end's list, and every source
// the server adds or removes wakes the hot-plug watcher, which re-lists and compares on its own
// thread. Installed while it lives.
class PulseAudioDeviceListProvider : public AudioDeviceListProvider {
public:
    explicit PulseAudioDeviceListProvider(PulseAudioDeviceBackend& backend);
    ~PulseAudioDeviceListProvider() override;
    PulseAudioDeviceListProvider(const PulseAudioDeviceListProvider&) = delete;
    PulseAudioDeviceListProvider& operator=(const PulseAudioDeviceListProvider&) = delete;

    std::vector<DeviceNameInfo> audioInputs() override;

private:
    PulseAudioDeviceBackend& m_backend;
    int m_listener = 0;
};
