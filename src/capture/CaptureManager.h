#pragma once

#include "Control/CaptureDeviceInfo.h"
#include "Control/Mutex.h"

#include <memory>
#include <string>
#include <vector>

class CaptureDevBase;

// The front end over every video capture device: the device list (cards first, then the system's
// devices), the selection by device path and what the selected device delivers. Shared by the
// root and the stages and windows that use devices; the last holder's release ends the capture.
//
// Threads: the list and the selection are used on the GUI thread and by the camera stage when a
// broadcast starts; the lock keeps the two apart. Nothing here reports failure: an unknown path
// selects nothing, and a query without a selected device answers the defaults.
class CaptureManager {
public:
    CaptureManager() = default;
    virtual ~CaptureManager();
    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    // Replaces the list's content with every capture device; empty when there is none.
    virtual void GetDeviceList(std::vector<CaptureDeviceInfo>& list);
    // The selected device's picture size; 0 x 0 when no device or format is selected.
    virtual void GetResolution(long& width, long& height);
    // The selected device's frame timing; 1000 over 30000 when it reports none.
    virtual void GetFrameRate(long& frameDuration, long& timeScale);
    virtual void GetSelectedDevice(CaptureDeviceInfo& info);
    virtual bool IsAudioPresent();
    virtual void SelectDevice(const std::string& devicePath);

    // The card devices found at start; the card layer appends them.
    std::vector<std::shared_ptr<CaptureDevBase>> m_cardDevices;
    std::shared_ptr<CaptureDevBase> m_selectedCard;

private:
    Mutex m_lock;
    CaptureDeviceInfo m_selected;
    bool m_hasSelection = false;
};
