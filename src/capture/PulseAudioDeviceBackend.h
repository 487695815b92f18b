#pragma once

#include "capture/AudioInputBackend.h"

#include <vector>

struct PulseSourceInfo;

// The system's audio inputs as PulseAudio record streams. A device's class is the source name
// ("@DEFAULT_MONITOR@" for the speakers' audio, resolved by the server at each start), its display
// name the description; the stream runs at the source's own rate and channel count in signed 16-bit
// samples, 32-bit for the audio redirector. Buffers reach the open's callback on the PulseAudio
// thread.
class PulseAudioDeviceBackend : public AudioInputBackend {
public:
    // The sources that are not monitors, as class (source name) and display name (description).
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) override;
    // The inputs a list offers of the server's sources: those that are not monitors, under the
    // rules of every system device list (ArrangeDeviceList). The grabber's and the mixer's source
    // list is made from the same.
    static std::vector<DeviceNameInfo> ListedInputs(const std::vector<PulseSourceInfo>& sources);
    bool GetAudioDeviceParams(const DeviceNameInfo& info, int& bits, int& rate, int& channels) override;

protected:
    void openInput(AudioInputDevice& device, const DeviceOpenRequest& request) override;
};
