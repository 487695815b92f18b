#pragma once

#include "platform/cards/DeckLinkApi.h"

#include <cstdint>

// The streaming-box family's interfaces as the capture code uses them. A box is an IDeckLink
// that answers IBMDStreamingDeviceInput.

using BMDStreamingDeviceMode = uint32_t;
using BMDStreamingEncodingModePropertyID = uint32_t;
using BMDStreamingEncodingFrameRate = uint32_t;
using BMDStreamingH264Profile = uint32_t;

constexpr BMDStreamingDeviceMode bmdStreamingDeviceIdle = FourCC("idle");
constexpr BMDStreamingDeviceMode bmdStreamingDeviceEncoding = FourCC("enco");
constexpr BMDStreamingDeviceMode bmdStreamingDeviceStopping = FourCC("stop");
constexpr BMDStreamingDeviceMode bmdStreamingDeviceUnknown = FourCC("munk");

constexpr uint8_t kStreamingFamily = 2;
constexpr CFUUIDBytes IID_IBMDStreamingDiscovery = CardInterfaceId(kStreamingFamily, 1);
constexpr CFUUIDBytes IID_IBMDStreamingDeviceNotificationCallback = CardInterfaceId(kStreamingFamily, 2);

class IBMDStreamingDeviceNotificationCallback : public IUnknown {
public:
    // Called on the driver's notification thread between Install and Uninstall.
    virtual HRESULT StreamingDeviceArrived(IDeckLink* device) = 0;
    virtual HRESULT StreamingDeviceRemoved(IDeckLink* device) = 0;
    virtual HRESULT StreamingDeviceModeChanged(IDeckLink* device, BMDStreamingDeviceMode mode) = 0;
};

class IBMDStreamingDiscovery : public IUnknown {
public:
    // Boxes already present arrive at once, on the driver's thread.
    virtual HRESULT InstallDeviceNotifications(IBMDStreamingDeviceNotificationCallback* callback) = 0;
    // After it returns, no notification is under way or follows.
    virtual HRESULT UninstallDeviceNotifications() = 0;
};
