/*
 * Connects the PulseAudio back end to the hot-plug watcher, installing itself as the list provider
 * before it listens for source changes.
 */
#include "capture/PulseAudioDeviceListProvider.h"

#include "capture/PulseAudioDeviceBackend.h"
#include "platform/audiodevices/PulseConnection.h"

PulseAudioDeviceListProvider::PulseAudioDeviceListProvider(PulseAudioDeviceBackend& backend) : m_backend(backend) {
    SetAudioDeviceListProvider(this);
    // On the PulseAudio thread: only queue the notice for the watcher.
    m_listener = PulseConnection::instance().addChangeListener([](bool added) { NotifyAudioDevicesChanged(added); });
}

PulseAudioDeviceListProvider::~PulseAudioDeviceListProvider() {
    // Undoes the constructor in reverse order, so the listener is gone before the provider is
    // uninstalled.
    PulseConnection::instance().removeChangeListener(m_listener);
    SetAudioDeviceListProvider(nullptr);
}

std::vector<DeviceNameInfo> PulseAudioDeviceListProvider::audioInputs() {
    return m_backend.GetDeviceList(kAudioDeviceType);
}
