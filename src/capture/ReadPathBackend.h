#pragma once

#include "capture/DeviceHandle.h"

#include <functional>
#include <mutex>
#include <string>

class GlobalDeviceControllerContainer;
class V4l2ControlsDialog;
class V4l2DeviceBackend;
struct SequenceGrabberDevice;
struct V4l2Picture;

// The read() path of the device-handle layer (interface 0): a video device is a V4L2 node read
// with read() on the same syscall seam as the streaming path, its pictures handed on in the
// layout the node delivers with the time they were read. Opening a name that already has an
// open record of the same type shares that record; it is freed when its last handle closes.
// Audio devices are not read this way: their opens give a registered record that is not valid.
// Lists and node lookups are the streaming back end's.
//
// Threads: callers' threads for open, start, stop and close (one lock); pictures arrive on each
// camera's poll thread.
class ReadPathBackend : public DeviceBackend {
public:
    ReadPathBackend(V4l2DeviceBackend& devices, GlobalDeviceControllerContainer& registry);
    ~ReadPathBackend() override;

    void* Open(const DeviceOpenRequest& request) override;
    void Close(void* object) override;
    bool IsValid(void* object, DeviceType type) override;
    void GetError(void* object, int& code, std::string& text) override;
    void StartGrabbing(void* object, bool flag) override;
    void StopGrabbing(void* object) override;
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType type) override;

    // Pictures dropped after each camera start (none by default: the streaming path's settling
    // drop is not this path's).
    void setDroppedFirstFrames(int count) { m_dropFirst = count; }
    // How the settings dialog is shown; modal exec() unless a test puts its own.
    void setPanelShower(std::function<void(V4l2ControlsDialog&)> shower) { m_showPanel = std::move(shower); }

    // The services that run on their own, for the name's node (see the free functions below).
    void videoChannelBounds(const DeviceNameInfo& info, long& width, long& height);
    void showConfigurationPanel(const DeviceNameInfo& info, DeviceType type);
    void audioDeviceParams(const DeviceNameInfo& info, int& bitsPerChannel, int& sampleRate, int& channels);

private:
    SequenceGrabberDevice* openVideo(const DeviceOpenRequest& request);
    static void deliver(SequenceGrabberDevice& device, const V4l2Picture& picture);

    V4l2DeviceBackend& m_devices;
    GlobalDeviceControllerContainer& m_registry;
    std::mutex m_lock;
    int m_dropFirst = 0;
    std::function<void(V4l2ControlsDialog&)> m_showPanel;
};

// The services of the read() path (the audio format query is the back end's audioDeviceParams: the
// audio layer has its own GetAudioDeviceParams), on the registered interface-0 back end; without one
// they answer zeros and show nothing.
// The size the node of the name's current input delivers now (VIDIOC_G_FMT); 0 x 0 when none.
void GetVideoChannelBounds(DeviceNameInfo info, long& width, long& height);
// The device settings dialog of the name's node, modal (video only; nothing for another type).
void ShowConfigurationPanel(DeviceNameInfo info, DeviceType type);
// No audio device of this path has a unique id: empty.
std::string GetAudioChannelUidByDeviceName(const std::string& name);
