/*
 * Translates the device configuration's calls into calls on the shared CaptureManager. Calls about
 * the selected device go straight to the manager. Calls about a card's inputs first ask the
 * manager for the current configurator and fall back to an empty, false or -1 answer when there is
 * none. Nothing about the selection is cached here, so the answers follow the manager when another
 * device is selected.
 */
#include "gui/preferences/CaptureManagerDevices.h"

#include "Control/DeviceNameInfo.h"
#include "capture/CaptureDevBase.h"
#include "capture/CaptureManager.h"
#include "capture/DeviceHandle.h"
#include "capture/ReadPathBackend.h"

CaptureManagerDevices::CaptureManagerDevices(std::shared_ptr<CaptureManager> manager)
    : m_manager(std::move(manager)) {}

// Success is judged by reading the selection back: if the manager still reports another path, the
// result is false. An empty path also gives false, even when the manager then reports an empty
// path.
bool CaptureManagerDevices::SelectDevice(const std::string& path) {
    m_manager->SelectDevice(path);
    CaptureDeviceInfo selected;
    m_manager->GetSelectedDevice(selected);
    return !path.empty() && selected.devicePath == path;
}

bool CaptureManagerDevices::UnserializeDeviceConfig(const std::string& config) {
    return m_manager->UnserializeDeviceConfig(config);
}

std::string CaptureManagerDevices::SerializeDeviceConfig() { return m_manager->SerializeDeviceConfig(); }

void CaptureManagerDevices::SetVideoAllocator(CommandTarget* target) {
    // A target goes in with 0 as the second argument, null with -1; the audio allocator follows
    // the same rule.
    m_manager->SetVideoAllocator(target, target ? 0 : -1);
}

void CaptureManagerDevices::SetAudioAllocator(CommandTarget* target) {
    m_manager->SetAudioAllocator(target, target ? 0 : -1);
}

void CaptureManagerDevices::SetAudioVolume(int volume, bool mute) { m_manager->SetAudioVolume(volume, mute); }

void CaptureManagerDevices::GetResolution(long& width, long& height) { m_manager->GetResolution(width, height); }

// Null tells the caller that the selected device has no configurator. Otherwise the result is this
// same object under its card interface, sharing ownership with the adapter, not with the card. A
// pointer kept across a change of device therefore answers for the new device.
std::shared_ptr<DeviceConfigCard> CaptureManagerDevices::card() {
    if (!m_manager->GetDeviceConfigurator())
        return nullptr;
    return std::shared_ptr<DeviceConfigCard>(shared_from_this(), static_cast<DeviceConfigCard*>(this));
}

void CaptureManagerDevices::GetMediaTypes(DeviceConfigDevices::Types& types) { m_manager->GetMediaTypes(types); }

std::shared_ptr<MediaTypeBase> CaptureManagerDevices::GetMediaType() { return m_manager->GetMediaType(); }

void CaptureManagerDevices::SetMediaType(const std::shared_ptr<MediaTypeBase>& type) { m_manager->SetMediaType(type); }

void CaptureManagerDevices::GetSelectedDevice(CaptureDeviceInfo& info) { m_manager->GetSelectedDevice(info); }

// The leading :: reaches the free function; without it the name would find this member.
void CaptureManagerDevices::ShowConfigurationPanel(const CaptureDeviceInfo& info) {
    // The system device by its second name (its class) and its name, its only input current.
    ::ShowConfigurationPanel(DeviceNameInfo(info.deviceClass, info.name, std::string()), kVideoDeviceType);
}

// The card's own name, empty without a card; deviceName() below reads the selected device's entry
// instead and needs no configurator.
std::string CaptureManagerDevices::GetName() {
    const auto selected = m_manager->GetDeviceConfigurator();
    return selected ? selected->GetName() : std::string();
}

std::string CaptureManagerDevices::deviceName() {
    CaptureDeviceInfo info;
    m_manager->GetSelectedDevice(info);
    return info.name;
}

// Cleared first, so that without a card the caller gets an empty list and not its old entries.
void CaptureManagerDevices::GetVideoInputs(std::vector<SVideoInputInfo>& inputs) {
    inputs.clear();
    if (const auto selected = m_manager->GetDeviceConfigurator())
        selected->GetVideoInputs(inputs);
}

bool CaptureManagerDevices::ActivateVideoInput(int64_t id) {
    // The local shared pointer keeps the configurator alive from the null test to the end of the
    // call.
    const auto selected = m_manager->GetDeviceConfigurator();
    return selected && selected->ActivateVideoInput(id);
}

// -1 means that no card is selected; with a card its own answer is passed on unchanged.
int64_t CaptureManagerDevices::GetActiveVideoInput() {
    const auto selected = m_manager->GetDeviceConfigurator();
    return selected ? selected->GetActiveVideoInput() : -1;
}

void CaptureManagerDevices::GetAudioInputs(std::vector<SAudioInputInfo>& inputs) {
    inputs.clear();
    if (const auto selected = m_manager->GetDeviceConfigurator())
        selected->GetAudioInputs(inputs);
}

// False covers both a missing card and a card that refuses the input.
bool CaptureManagerDevices::ActivateAudioInput(int64_t id) {
    const auto selected = m_manager->GetDeviceConfigurator();
    return selected && selected->ActivateAudioInput(id);
}

int64_t CaptureManagerDevices::GetActiveAudioInput() {
    const auto selected = m_manager->GetDeviceConfigurator();
    return selected ? selected->GetActiveAudioInput() : -1;
}

// As with the input lists, the old contents go even when there is no card to ask.
void CaptureManagerDevices::GetVideoInputMediaTypes(int64_t id, DeviceConfigCard::Types& types) {
    types.clear();
    if (const auto selected = m_manager->GetDeviceConfigurator())
        selected->GetVideoInputMediaTypes(id, types);
}

// Monitoring and audio grabbing belong to the manager, so these calls need no configurator.
void CaptureManagerDevices::StartMonitoring() { m_manager->StartMonitoring(); }
void CaptureManagerDevices::StopMonitoring() { m_manager->StopMonitoring(); }
void CaptureManagerDevices::RenderAudioToSpeakers(bool render) { m_manager->RenderAudioToSpeakers(render); }
void CaptureManagerDevices::EnableAudioGrabbing() { m_manager->EnableAudioGrabbing(); }
void CaptureManagerDevices::DisableAudioGrabbing() { m_manager->DisableAudioGrabbing(); }

// The channel numbers also come from the manager, so left and right get no fallback values here.
void CaptureManagerDevices::GetSDIChannels(int& left, int& right) {
    m_manager->GetSDIChannels(left, right);
}

void CaptureManagerDevices::SetSDIChannels(int left, int right) {
    m_manager->SetSDIChannels(left, right);
}
