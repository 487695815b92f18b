/*
 * Offers one synthetic audio input to callers that list, query and open devices. The listing hands
 * out a fixed class name, and the parameter query and the open both compare a request with it
 * before they do anything. An accepted open passes the device a factory that builds the generator
 * from the callbacks it is given.
 */
#include "capture/ToneAudioDeviceBackend.h"

#include "capture/AudioInputDevice.h"
#include "platform/audiodevices/SimulatedToneDevice.h"

namespace {

bool isTone(const DeviceNameInfo& info) {
    const DeviceNameInfo::DevInputInfo* input = info.current();
    return input && input->deviceClass == ToneAudioDeviceBackend::kSourceName;
}

} // namespace

std::vector<DeviceNameInfo> ToneAudioDeviceBackend::GetDeviceList(DeviceType type) {
    if (type != kAudioDeviceType)
        return {};
    return {DeviceNameInfo(kSourceName, kDisplayName, "")};
}

bool ToneAudioDeviceBackend::GetAudioDeviceParams(const DeviceNameInfo& info, int& bits, int& rate,
                                                  int& channels) {
    // On false the three outputs keep their old values, so test the result before reading them.
    if (!isTone(info))
        return false;
    bits = 32;
    rate = kRate;
    channels = kChannels;
    return true;
}

void ToneAudioDeviceBackend::openInput(AudioInputDevice& device, const DeviceOpenRequest& request) {
    if (!isTone(request.info)) {
        device.fail(AudioInputDevice::kErrorNoSource, "no simulated audio source of that name");
        return;
    }
    device.open([](AudioInputCallbacks callbacks) {
        SimulatedToneDevice::Options options;
        options.rate = kRate;
        options.channels = kChannels;
        options.syncClicks = true;
        return std::make_unique<SimulatedToneDevice>(options, std::move(callbacks));
    });
}
