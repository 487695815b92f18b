#pragma once

#include "capture/DeviceHandle.h"
#include "platform/videocapture/DvDeviceController.h"

// The FireWire DV back end of the device-handle layer (interface 1): finds the AV/C device by the
// name of the "DV Video" input, receives its DV frames on plug 0, decodes each into a 720 x 480
// BGRA picture and hands that, with its time record, to the video callback of the open. Open
// failures are kept in the device object with the texts and codes below and logged.
//
// Threads: open, start, stop and close on the caller's thread; frames on the receiver's thread.
class FireWireDeviceBackend : public DeviceBackend {
public:
    static constexpr int kGeneralError = int(0xE00002BC);

    explicit FireWireDeviceBackend(DvControllerFactory controllers);
    ~FireWireDeviceBackend() override;

    void* Open(const DeviceOpenRequest& request) override;
    void Close(void* object) override;
    bool IsValid(void* object, DeviceType type) override;
    void GetError(void* object, int& code, std::string& text) override;
    void StartGrabbing(void* object, bool flag) override;
    void StopGrabbing(void* object) override;
    std::vector<DeviceNameInfo> GetDeviceList(DeviceType) override { return {}; }

    struct Device;
    // Opens the named device (and vendor, when given) into an open object; refused while the
    // object holds an earlier open. Exposed for tests.
    static bool openDeviceOfName(void* object, const std::string& name, const char* vendor);

private:
    DvControllerFactory m_controllers;
};
