/*
 * Keeps the list of connected streaming boxes in step with the driver's notices. The notification
 * sink passes arrivals, removals and mode changes to the registry, which handles them under
 * m_Mutex, the lock that also guards the device map and the naming entries. Readers get copies of
 * the list. Destroying a device stops it, and that stop may wait for a mode notice which needs the
 * same lock, so a last reference must be dropped outside it.
 */
#include "CaptureBlackMagic/BlackMagicH264DeviceEnumerator.h"

#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"

BlackMagicH264DeviceEnumerator::BlackMagicH264DeviceEnumerator(RootServices* root,
                                                               const StreamingBoxTiming& timing)
    : m_Discovery(GetBlackMagicStreamingDiscoveryObj()), m_Notify(*this), m_root(root), m_timing(timing) {
    // Without a driver the registry stays empty, and no notices are installed or removed.
    if (!m_Discovery)
        return;
    // Done in the constructor body, when all members exist, because a notice may come in as soon
    // as the sink is installed.
    const HRESULT result = m_Discovery->InstallDeviceNotifications(&m_Notify);
    if (result < 0)
        DebugLog("Failed to install Blackmagic streaming device notifications (HRESULT=0x%08lx)",
                 (unsigned long)uint32_t(result));
}

BlackMagicH264DeviceEnumerator::~BlackMagicH264DeviceEnumerator() {
    if (m_Discovery)
        m_Discovery->UninstallDeviceNotifications();
    // Every box still listed goes now, and its device stops with its last reference. The boxes'
    // mode notices can no longer come, so none is waited for.
    std::map<IDeckLink*, std::shared_ptr<BlackMagicH264Device>> devices;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        devices.swap(m_Devices);
    }
    for (auto& entry : devices)
        entry.second->DeviceModeChanged(bmdStreamingDeviceUnknown);
    devices.clear();
    m_Discovery.Release();
}

BlackMagicH264DeviceEnumerator::CDevNotify::~CDevNotify() {
    // The sink is a member of the registry and goes with it, so a count other than 1 points to a
    // reference still held or released once too often.
    if (m_RefCount.load() != 1)
        DebugLog("BlackMagicH264DeviceEnumerator: notification sink destroyed with %u references",
                 unsigned(m_RefCount.load()));
}

HRESULT BlackMagicH264DeviceEnumerator::CDevNotify::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IBMDStreamingDeviceNotificationCallback) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    // The caller receives its own reference, as COM requires, and has to release it.
    AddRef();
    *object = static_cast<IBMDStreamingDeviceNotificationCallback*>(this);
    return S_OK;
}

HRESULT BlackMagicH264DeviceEnumerator::CDevNotify::StreamingDeviceArrived(IDeckLink* device) {
    m_Owner.arrived(device);
    return S_OK;
}

HRESULT BlackMagicH264DeviceEnumerator::CDevNotify::StreamingDeviceRemoved(IDeckLink* device) {
    m_Owner.removed(device);
    return S_OK;
}

HRESULT BlackMagicH264DeviceEnumerator::CDevNotify::StreamingDeviceModeChanged(IDeckLink* device,
                                                                               BMDStreamingDeviceMode mode) {
    m_Owner.modeChanged(device, mode);
    return S_OK;
}

// The copied references let the caller walk the list without the lock. A box removed meanwhile
// lives on until the copy is dropped, and its stop then runs on the thread that drops it.
std::vector<std::shared_ptr<BlackMagicH264Device>> BlackMagicH264DeviceEnumerator::devices() {
    std::vector<std::shared_ptr<BlackMagicH264Device>> out;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& entry : m_Devices)
        out.push_back(entry.second);
    return out;
}

std::vector<std::shared_ptr<CaptureDevBase>> BlackMagicH264DeviceEnumerator::cardDevices() {
    std::vector<std::shared_ptr<CaptureDevBase>> out;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& entry : m_Devices)
        out.push_back(entry.second);
    return out;
}

// State 0 announces an arrival and 1 a removal.
void BlackMagicH264DeviceEnumerator::post(const std::string& path, int state) {
    postDeviceStateEvent(m_root, path, state);
}

void BlackMagicH264DeviceEnumerator::arrived(IDeckLink* device) {
    if (!device)
        return;
    CComPtr<IBMDStreamingDeviceInput> input;
    if (device->QueryInterface(IID_IBMDStreamingDeviceInput, reinterpret_cast<void**>(&input)) != S_OK ||
        !input)
        return;
    DebugLog(
        "[DECKLINK_H264] IBMDStreamingDeviceNotificationCallback::StreamingDeviceArrived  IDeckLink=0x%08lx, "
        "IBMDStreamingDeviceInput=0x%08lx\n",
        (unsigned long)(uintptr_t)device, (unsigned long)(uintptr_t)input.get());
    CComPtr<IDeckLinkConfiguration> configuration;
    if (device->QueryInterface(IID_IDeckLinkConfiguration, reinterpret_cast<void**>(&configuration)) !=
            S_OK ||
        !configuration)
        return;
    const std::string name = GetBlackMagicDeviceName(device);
    // Taken after the interface queries, so readers do not wait for those driver calls.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A repeated arrival leaves the existing device in place and uses up no path.
    if (m_Devices.count(device))
        return;
    CDevNamingEntry& naming = m_NamingEntries[name];
    std::string path;
    // A returning box takes back the path freed under its model name: if "[0]" is unplugged and a
    // box of that name arrives, it is "[0]" again and the index does not advance. The swap empties
    // the entry, so the path is not given out twice. One path is kept per name, that of the latest
    // removal.
    if (!naming.m_FreePath.empty()) {
        path.swap(naming.m_FreePath);
    } else {
        path = "BMStreaming://" + name + " [" + std::to_string(naming.m_NextIndex) + "]";
        ++naming.m_NextIndex;
    }
    // The map keys by the driver's object, which the device's own references keep alive.
    device->AddRef();
    m_Devices[device] = std::shared_ptr<BlackMagicH264Device>(
        new BlackMagicH264Device(input, configuration, name, path, m_root, m_timing),
        [device](BlackMagicH264Device* d) {
            // The device goes first, its stop included, and then the extra reference on the
            // driver's object. Until then the driver cannot reuse that address for another box,
            // which keeps the map key unique.
            delete d;
            device->Release();
        });
    post(path, 0);
}

void BlackMagicH264DeviceEnumerator::removed(IDeckLink* device) {
    DebugLog(
        "[DECKLINK_H264] IBMDStreamingDeviceNotificationCallback::StreamingDeviceRemoved IDeckLink=0x%08lx\n",
        (unsigned long)(uintptr_t)device);
    std::shared_ptr<BlackMagicH264Device> gone;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Devices.find(device);
        if (it == m_Devices.end())
            return;
        gone = it->second;
        // GetName returns the same model name that arrived used as the key, so the path goes back
        // to the right entry.
        m_NamingEntries[gone->GetName()].m_FreePath = gone->GetId();
        // A stop, now or later, must not wait for a box that is gone.
        gone->DeviceModeChanged(bmdStreamingDeviceUnknown);
        m_Devices.erase(it);
        // Posted under the lock, as in arrived, so events leave in the order in which the list
        // changed.
        post(gone->GetId(), 1);
    }
    // The last reference, and the stop it makes, go outside the registry lock, so readers of the
    // list never wait for a capturing box to drain.
    gone.reset();
}

void BlackMagicH264DeviceEnumerator::modeChanged(IDeckLink* device, BMDStreamingDeviceMode mode) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Looked up with find, since indexing the map would add an empty entry for a box that is not
    // listed. The lock keeps the device in the list during the call.
    auto it = m_Devices.find(device);
    if (it != m_Devices.end())
        it->second->DeviceModeChanged(mode);
}
