#pragma once

#include "capture/CardDeviceSource.h"
#include "platform/cards/MediaDeviceApi.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RootServices;

// The media library's devices connected now: its observer makes a device for each one plugged in
// (once per id), drops it when it goes, and posts DeviceStateEventCmd (0 plugged, 1 unplugged) with
// the device's id to the GUI thread. The capture front end lists them after the streaming boxes.
//
// Notices run on the library's thread; the list is locked, and readers copy it out. A removed
// device's last reference (and so its stop) goes after the unlock. Without a library the list
// stays empty.
class MMediaDeviceEnumerator : public CardDeviceSource {
public:
    MMediaDeviceEnumerator(RootServices* root, mmedia::CCaptureDeviceManager* library);
    ~MMediaDeviceEnumerator() override;
    MMediaDeviceEnumerator(const MMediaDeviceEnumerator&) = delete;
    MMediaDeviceEnumerator& operator=(const MMediaDeviceEnumerator&) = delete;

    std::vector<std::shared_ptr<CaptureDevBase>> cardDevices() override;

private:
    class CObserver : public mmedia::CCaptureDeviceManager::IObserver {
    public:
        explicit CObserver(MMediaDeviceEnumerator& owner) : m_owner(owner) {}
        void OnDevicePlugged(mmedia::ICaptureDevice* device) override { m_owner.plugged(device); }
        void OnDeviceUnplugged(mmedia::ICaptureDevice* device) override { m_owner.unplugged(device); }

    private:
        MMediaDeviceEnumerator& m_owner;
    };

    void plugged(mmedia::ICaptureDevice* device);
    void unplugged(mmedia::ICaptureDevice* device);
    void post(const std::string& id, int state);

    RootServices* m_root;
    mmedia::CCaptureDeviceManager* m_library;
    CObserver m_observer;
    std::mutex m_lock;
    std::vector<std::shared_ptr<CaptureDevBase>> m_devices; // under m_lock
};
