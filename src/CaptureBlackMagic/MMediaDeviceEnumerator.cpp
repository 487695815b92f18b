/*
 * Turns the library's plug and unplug notices into a locked list of device objects and an event
 * for each change. Registration in the constructor starts the flow; notices come through the
 * embedded observer to plugged and unplugged, which match devices by id, and cardDevices hands out
 * snapshots.
 */
#include "CaptureBlackMagic/MMediaDeviceEnumerator.h"

#include "CaptureBlackMagic/MMediaDevice.h"
#include "Control/DebugLog.h"

#include <algorithm>
#include <exception>

MMediaDeviceEnumerator::MMediaDeviceEnumerator(RootServices* root, mmedia::CCaptureDeviceManager* library)
    : m_root(root), m_library(library), m_observer(*this) {
    if (m_library)
        m_library->AddObserver(&m_observer);
}

// Deregistering comes first, while the lock and list that notices use still exist. The list is
// then swapped into a local, so device destructors run after the unlock.
MMediaDeviceEnumerator::~MMediaDeviceEnumerator() {
    if (m_library)
        m_library->RemoveObserver(&m_observer);
    std::vector<std::shared_ptr<CaptureDevBase>> devices;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        devices.swap(m_devices);
    }
}

std::vector<std::shared_ptr<CaptureDevBase>> MMediaDeviceEnumerator::cardDevices() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_devices;
}

void MMediaDeviceEnumerator::plugged(mmedia::ICaptureDevice* device) {
    if (!device)
        return;
    std::shared_ptr<MMediaDevice> made;
    try {
        // Made before taking the lock, since listing the inputs calls into the library and may
        // throw. A duplicate is dropped on return, after the lock guard has gone.
        made = std::make_shared<MMediaDevice>(device);
    } catch (const std::exception& e) {
        DebugLog("MMediaDeviceEnumerator: a plugged device does not list its inputs (%s)", e.what());
        return;
    }
    const std::string id = made->GetId();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const bool known =
            std::any_of(m_devices.begin(), m_devices.end(),
                        [&](const std::shared_ptr<CaptureDevBase>& d) { return d->GetId() == id; });
        if (known) {
            DebugLog("MMediaDeviceEnumerator: \"%s\" was plugged in again without leaving; kept once", id);
            return;
        }
        m_devices.push_back(made);
    }
    post(id, 0);
}

void MMediaDeviceEnumerator::unplugged(mmedia::ICaptureDevice* device) {
    if (!device)
        return;
    std::string id;
    try {
        device->QueryId(id);
    } catch (const std::exception& e) {
        DebugLog("MMediaDeviceEnumerator: an unplugged device does not tell its id (%s)", e.what());
        return;
    }
    std::shared_ptr<CaptureDevBase> removed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto found =
            std::find_if(m_devices.begin(), m_devices.end(),
                         [&](const std::shared_ptr<CaptureDevBase>& d) { return d->GetId() == id; });
        if (found == m_devices.end())
            return;
        // The moved-from slot is null until the erase; both happen under one lock, so no reader
        // copies a null entry.
        removed = std::move(*found);
        m_devices.erase(found);
    }
    post(id, 1);
}

void MMediaDeviceEnumerator::post(const std::string& id, int state) {
    postDeviceStateEvent(m_root, id, state);
}
