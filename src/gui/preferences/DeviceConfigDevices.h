#pragma once

#include "Control/CaptureDeviceInfo.h"

#include <memory>
#include <string>
#include <vector>

class CommandTarget;
class DeviceConfigCard;
class MediaTypeBase;

// What the device configuration commander asks of the capture front end: the selection of the
// device it configures, its stored configuration in and out, where its frames go, how its card
// runs, and a camera's formats or settings dialog. The program's form is CaptureManagerDevices; tests
// record the calls. GUI thread only, except that the frame targets are then called on the device's
// capture thread.
class DeviceConfigDevices {
public:
    using Types = std::vector<std::shared_ptr<MediaTypeBase>>;

    virtual ~DeviceConfigDevices() = default;

    // False when no device has that path.
    virtual bool SelectDevice(const std::string& path) = 0;
    // False, the device unchanged, for a chunk it cannot read.
    virtual bool UnserializeDeviceConfig(const std::string& config) = 0;
    virtual std::string SerializeDeviceConfig() = 0;
    // Null detaches the target.
    virtual void SetVideoAllocator(CommandTarget* target) = 0;
    virtual void SetAudioAllocator(CommandTarget* target) = 0;
    virtual void SetAudioVolume(int volume, bool mute) = 0;
    virtual void GetResolution(long& width, long& height) = 0;
    // The selected card's controls, shared with the configuration window; null for a camera.
    virtual std::shared_ptr<DeviceConfigCard> card() = 0;

    virtual void GetMediaTypes(Types& types) = 0;
    virtual std::shared_ptr<MediaTypeBase> GetMediaType() = 0;
    virtual void SetMediaType(const std::shared_ptr<MediaTypeBase>& type) = 0;
    virtual void GetSelectedDevice(CaptureDeviceInfo& info) = 0;
    // The camera's own settings dialog, modal; for a camera that offers no formats.
    virtual void ShowConfigurationPanel(const CaptureDeviceInfo& info) = 0;
};
