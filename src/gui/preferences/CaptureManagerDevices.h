/*
 * Joins two interfaces in one object over a shared CaptureManager: one for choosing and setting up
 * a device, one for the inputs of a card. A caller selects a device through the first and then
 * asks card() for the second, which is null when the device has no configurator.
 */
#pragma once

#include "gui/preferences/DeviceConfigCard.h"
#include "gui/preferences/DeviceConfigDevices.h"

#include <memory>

// A declaration is enough, because shared_ptr can hold an incomplete type; users of this header
// are spared the capture headers.
class CaptureManager;

// The device configuration's view of the program's capture front end: the selected device, and,
// when it is a card, the card's own configuration interface; the channel numbers are the card's
// audio handler's. GUI thread.
class CaptureManagerDevices : public DeviceConfigDevices,
                              public DeviceConfigCard,
                              public std::enable_shared_from_this<CaptureManagerDevices> {
public:
    // The object must itself be owned by a shared_ptr, since card() calls shared_from_this(),
    // which throws otherwise.
    explicit CaptureManagerDevices(std::shared_ptr<CaptureManager> manager);

    bool SelectDevice(const std::string& path) override;
    bool UnserializeDeviceConfig(const std::string& config) override;
    std::string SerializeDeviceConfig() override;
    void SetVideoAllocator(CommandTarget* target) override;
    void SetAudioAllocator(CommandTarget* target) override;
    void SetAudioVolume(int volume, bool mute) override;
    void GetResolution(long& width, long& height) override;
    std::shared_ptr<DeviceConfigCard> card() override;
    // Types is qualified because both bases have a member of that name and the plain name would be
    // ambiguous.
    void GetMediaTypes(DeviceConfigDevices::Types& types) override;
    std::shared_ptr<MediaTypeBase> GetMediaType() override;
    void SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override;
    void GetSelectedDevice(CaptureDeviceInfo& info) override;
    void ShowConfigurationPanel(const CaptureDeviceInfo& info) override;

    std::string GetName() override;
    std::string deviceName() override;
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override;
    bool ActivateVideoInput(int64_t id) override;
    int64_t GetActiveVideoInput() override;
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override;
    bool ActivateAudioInput(int64_t id) override;
    int64_t GetActiveAudioInput() override;
    void GetVideoInputMediaTypes(int64_t id, DeviceConfigCard::Types& types) override;
    void StartMonitoring() override;
    void StopMonitoring() override;
    void RenderAudioToSpeakers(bool render) override;
    void EnableAudioGrabbing() override;
    void DisableAudioGrabbing() override;
    void GetSDIChannels(int& left, int& right) override;
    void SetSDIChannels(int left, int right) override;

private:
    // Set once by the constructor and used without a null check, so it must not be null.
    std::shared_ptr<CaptureManager> m_manager;
};
