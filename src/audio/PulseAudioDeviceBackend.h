#pragma once

#include "audio/AudioDeviceLayer.h"

namespace audiodevice {

// Opens input devices as PulseAudio record streams: the device's unique id is the source name
// ("@DEFAULT_MONITOR@" for the speakers' audio, resolved by the server at each start), the stream
// runs at the source's own rate and channel count in signed 16-bit samples, 32-bit when 32 bits
// are asked for. Buffers reach the open request's callback on the PulseAudio thread.
class PulseAudioDeviceBackend : public DeviceBackend {
public:
    std::unique_ptr<DeviceHandle> open(const OpenRequest& request) override;
    bool deviceParams(const DeviceNameInfo& device, int& bits, int& rate, int& channels) override;
};

} // namespace audiodevice
