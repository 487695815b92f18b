#pragma once

#include "CaptureBlackMagic/BlackMagicH264Device.h"
#include "platform/cards/StreamingApi.h"
#include "tools/CComPtr.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RootServices;

// The streaming boxes connected now. It installs its notification sink on the driver's discovery
// object, creates a device for every box that arrives with a path that stays the same when the box
// is plugged in again, passes mode changes on, drops the device when the box goes, and posts
// DeviceStateEventCmd (0 arrived, 1 removed) to the GUI thread.
//
// Notifications run on the driver's thread under the registry lock; readers copy the devices out
// under it. Lock order: the registry lock, then a device's locks. A removed device leaves the map
// under the lock; its last reference (and so its stop) goes after the unlock.
class BlackMagicH264DeviceEnumerator {
public:
    explicit BlackMagicH264DeviceEnumerator(RootServices* root, const StreamingBoxTiming& timing = {});
    ~BlackMagicH264DeviceEnumerator();
    BlackMagicH264DeviceEnumerator(const BlackMagicH264DeviceEnumerator&) = delete;
    BlackMagicH264DeviceEnumerator& operator=(const BlackMagicH264DeviceEnumerator&) = delete;

    // The devices in the registry's order.
    std::vector<std::shared_ptr<BlackMagicH264Device>> devices();

private:
    struct CDevNamingEntry {
        int m_NextIndex = 0;
        std::string m_FreePath;
    };

    class CDevNotify : public IBMDStreamingDeviceNotificationCallback {
    public:
        explicit CDevNotify(BlackMagicH264DeviceEnumerator& owner) : m_Owner(owner) {}
        ~CDevNotify() override;
        HRESULT QueryInterface(REFIID iid, void** object) override;
        ULONG AddRef() override { return ++m_RefCount; }
        ULONG Release() override { return --m_RefCount; }
        HRESULT StreamingDeviceArrived(IDeckLink* device) override;
        HRESULT StreamingDeviceRemoved(IDeckLink* device) override;
        HRESULT StreamingDeviceModeChanged(IDeckLink* device, BMDStreamingDeviceMode mode) override;

    private:
        std::atomic<ULONG> m_RefCount{1};
        BlackMagicH264DeviceEnumerator& m_Owner;
    };

    void arrived(IDeckLink* device);
    void removed(IDeckLink* device);
    void modeChanged(IDeckLink* device, BMDStreamingDeviceMode mode);
    void post(const std::string& path, int state);

    CComPtr<IBMDStreamingDiscovery> m_Discovery;
    std::mutex m_Mutex;
    std::map<std::string, CDevNamingEntry> m_NamingEntries;
    std::map<IDeckLink*, std::shared_ptr<BlackMagicH264Device>> m_Devices;
    CDevNotify m_Notify;
    RootServices* m_root;
    StreamingBoxTiming m_timing;
};
