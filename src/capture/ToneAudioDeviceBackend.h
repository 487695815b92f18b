#pragma once

#include "capture/AudioInputBackend.h"

// One audio input made of code, for machines without an audio server (CI, demonstrations): a
// 440 Hz tone in stereo at 48 kHz with a click at every mark of the sync pattern, paced by the
// steady clock.
class ToneAudioDeviceBackend : public AudioInputBackend {
public:
    static constexpr const char* kSourceName = "ostrivane-tone";
    static constexpr const char* kDisplayName = "Ostrivane Tone Source";
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) override;
    bool GetAudioDeviceParams(const DeviceNameInfo& info, int& bits, int& rate, int& channels) override;

protected:
    void openInput(AudioInputDevice& device, const DeviceOpenRequest& request) override;
};
