#include "capture/CaptureManager.h"

#include "Control/DebugLog.h"
#include "capture/CaptureDevBase.h"

#include <mutex>

CaptureManager::~CaptureManager() {
    // Cards go last, after the selection that may point at one of them.
    m_selectedCard.reset();
    m_cardDevices.clear();
}

void CaptureManager::GetDeviceList(std::vector<CaptureDeviceInfo>& list) {
    std::lock_guard<Mutex> lock(m_lock);
    list.clear();
    for (const std::shared_ptr<CaptureDevBase>& card : m_cardDevices) {
        CaptureDeviceInfo info;
        info.devicePath = card->devicePath();
        info.name = card->devicePath();
        info.cardName = info.name;
        info.isCaptureCard = true;
        info.type = CaptureDeviceInfo::CAPTURECARD_TYPE;
        list.push_back(info);
    }
}

void CaptureManager::GetResolution(long& width, long& height) {
    width = 0;
    height = 0;
}

void CaptureManager::GetFrameRate(long& frameDuration, long& timeScale) {
    frameDuration = 1000;
    timeScale = 30000;
}

void CaptureManager::GetSelectedDevice(CaptureDeviceInfo& info) {
    std::lock_guard<Mutex> lock(m_lock);
    info = m_hasSelection ? m_selected : CaptureDeviceInfo{};
}

bool CaptureManager::IsAudioPresent() {
    return false;
}

void CaptureManager::SelectDevice(const std::string& devicePath) {
    std::vector<CaptureDeviceInfo> devices;
    GetDeviceList(devices);
    std::lock_guard<Mutex> lock(m_lock);
    for (const CaptureDeviceInfo& device : devices) {
        if (device.devicePath == devicePath) {
            m_selected = device;
            m_hasSelection = true;
            return;
        }
    }
    if (!devicePath.empty())
        DebugLog("CaptureManager:: no capture device at \"%s\"", devicePath);
}
