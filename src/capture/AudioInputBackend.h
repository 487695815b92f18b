#pragma once

#include "capture/DeviceHandle.h"

#include <atomic>

class AudioInputDevice;

// An audio back end of the device handles whose objects are AudioInputDevices: it answers the
// handle calls for them, and every open gets a session id of its own, so that no two inputs share
// a start offset. What stands behind an input is the subclass's choice. Video opens give no object.
class AudioInputBackend : public DeviceBackend {
public:
    void* Open(const DeviceOpenRequest& request) override;
    void Close(void* object) override;
    bool IsValid(void* object, DeviceType type) override;
    void GetError(void* object, int& code, std::string& text) override;
    void StartGrabbing(void* object, bool flag) override;
    void StopGrabbing(void* object) override;
    int GetSessionID(void* object, DeviceType type) override;

protected:
    // Opens the input the request names: makes the device's stream, or marks it failed.
    virtual void openInput(AudioInputDevice& device, const DeviceOpenRequest& request) = 0;

private:
    std::atomic<int> m_nextSession{0x10000};
};
