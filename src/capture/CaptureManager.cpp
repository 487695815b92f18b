#include "capture/CaptureManager.h"

#include "Control/DebugLog.h"
#include "capture/CaptureDevBase.h"
#include "capture/CardDeviceSource.h"

#include <mutex>

CaptureManager::~CaptureManager() {
    std::lock_guard<Mutex> lock(m_lock);
    m_mac.StopMonitoring();
    // Cards go last, after the selection that may point at one of them.
    m_selectedCard.reset();
    m_cardDevices.clear();
    m_streamingDevices.reset();
}

void CaptureManager::setStreamingDevices(std::shared_ptr<CardDeviceSource> source) {
    std::lock_guard<Mutex> lock(m_lock);
    m_streamingDevices = std::move(source);
}

std::vector<std::shared_ptr<CaptureDevBase>> CaptureManager::allCards() {
    std::vector<std::shared_ptr<CaptureDevBase>> cards = m_cardDevices;
    if (m_streamingDevices)
        for (std::shared_ptr<CaptureDevBase>& device : m_streamingDevices->cardDevices())
            cards.push_back(std::move(device));
    return cards;
}

void CaptureManager::setRoot(RootServices* root) {
    std::lock_guard<Mutex> lock(m_lock);
    m_mac.setRoot(root);
}

void CaptureManager::GetDeviceList(std::vector<CaptureDeviceInfo>& list) {
    std::lock_guard<Mutex> lock(m_lock);
    list.clear();
    for (const std::shared_ptr<CaptureDevBase>& card : allCards()) {
        CaptureDeviceInfo info;
        info.devicePath = card->devicePath();
        info.name = card->devicePath();
        info.cardName = info.name;
        info.isCaptureCard = true;
        info.type = CaptureDeviceInfo::CAPTURECARD_TYPE;
        list.push_back(info);
    }
    m_mac.AppendDeviceList(list);
}

void CaptureManager::GetResolution(long& width, long& height) {
    std::lock_guard<Mutex> lock(m_lock);
    width = 0;
    height = 0;
    if (!m_selectedCard)
        m_mac.GetResolution(width, height);
}

void CaptureManager::GetFrameRate(long& frameDuration, long& timeScale) {
    std::lock_guard<Mutex> lock(m_lock);
    frameDuration = 1000;
    timeScale = 30000;
    if (!m_selectedCard)
        m_mac.GetFrameRate(frameDuration, timeScale);
}

void CaptureManager::GetSelectedDevice(CaptureDeviceInfo& info) {
    std::lock_guard<Mutex> lock(m_lock);
    info = CaptureDeviceInfo{};
    if (m_selectedCard) {
        info.devicePath = m_selectedCard->devicePath();
        info.name = info.devicePath;
        info.cardName = info.name;
        info.isCaptureCard = true;
        info.type = CaptureDeviceInfo::CAPTURECARD_TYPE;
        return;
    }
    m_mac.GetSelectedDevice(info);
}

bool CaptureManager::IsAudioPresent() {
    return false;
}

void CaptureManager::SelectDevice(const std::string& devicePath) {
    std::lock_guard<Mutex> lock(m_lock);
    for (const std::shared_ptr<CaptureDevBase>& card : allCards()) {
        if (card->devicePath() == devicePath) {
            m_mac.ResetDevice();
            m_selectedCard = card;
            return;
        }
    }
    m_selectedCard.reset();
    if (!m_mac.SelectDevice(devicePath) && !devicePath.empty())
        DebugLog("CaptureManager:: no capture device at \"%s\"", devicePath);
}

void CaptureManager::StartMonitoring() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard) {
        m_mac.StartMonitoring();
        return;
    }
    if (!m_selectedCard->Start())
        DebugLog("CaptureManager:: the card \"%s\" did not start", m_selectedCard->devicePath());
}

void CaptureManager::StopMonitoring() {
    std::lock_guard<Mutex> lock(m_lock);
    if (m_selectedCard)
        m_selectedCard->Stop();
    m_mac.StopMonitoring();
}

bool CaptureManager::Monitoring() {
    std::lock_guard<Mutex> lock(m_lock);
    if (m_selectedCard)
        return m_selectedCard->Started();
    return m_mac.Monitoring();
}

void CaptureManager::ResetDevice() {
    std::lock_guard<Mutex> lock(m_lock);
    m_selectedCard.reset();
    m_mac.ResetDevice();
}

void CaptureManager::SetVideoAllocator(CommandTarget* target, int sourceIndex) {
    std::lock_guard<Mutex> lock(m_lock);
    m_mac.SetVideoAllocator(sourceIndex == -1 ? nullptr : target, sourceIndex);
}

void CaptureManager::GenerateBlackFrame(const QImage* picture) {
    std::lock_guard<Mutex> lock(m_lock);
    m_mac.GenerateBlackFrame(picture);
}

void CaptureManager::PickMediaType(int width, int height, double fps) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        m_mac.PickMediaType(width, height, fps);
}

void CaptureManager::ForceInterlacing(bool interlaced) {
    std::lock_guard<Mutex> lock(m_lock);
    m_mac.ForceInterlacing(interlaced);
}

bool CaptureManager::IsMediaInterlaced() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_mac.IsMediaInterlaced();
}

void CaptureManager::GetMediaTypes(std::vector<std::shared_ptr<MediaTypeBase>>& list) {
    std::lock_guard<Mutex> lock(m_lock);
    list.clear();
    if (!m_selectedCard)
        m_mac.GetMediaTypes(list);
}

std::shared_ptr<MediaTypeBase> CaptureManager::GetMediaType() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard ? nullptr : m_mac.GetMediaType();
}

bool CaptureManager::SetMediaType(const std::shared_ptr<MediaTypeBase>& type) {
    std::lock_guard<Mutex> lock(m_lock);
    return !m_selectedCard && m_mac.SetMediaType(type);
}

std::string CaptureManager::SerializeDeviceConfig() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard ? std::string() : m_mac.SerializeDeviceConfig();
}

bool CaptureManager::UnserializeDeviceConfig(const char* data, size_t length) {
    if (!data || length == 0)
        return false;
    std::lock_guard<Mutex> lock(m_lock);
    if (m_selectedCard)
        return m_selectedCard->UnserializeConfig(data, length);
    return m_mac.UnserializeDeviceConfig(data, length);
}

bool CaptureManager::UnserializeDeviceConfig(const std::string& config) {
    return UnserializeDeviceConfig(config.data(), config.size());
}

void CaptureManager::DropFirstBMFrames(int count) {
    std::lock_guard<Mutex> lock(m_lock);
    m_dropFirstFrames = count;
}

void CaptureManager::RenderAudioToSpeakers(bool) {}

void CaptureManager::SetAudioAllocator(CommandTarget*, int) {}

void CaptureManager::SetSDIChannels(int, int) {}

void CaptureManager::SetAudioMono(bool) {}

void CaptureManager::SetAudioVolume(int, bool) {}

void CaptureManager::EnableAudioGrabbing() {
    std::lock_guard<Mutex> lock(m_lock);
    m_audioGrabbing = true;
}

void CaptureManager::DisableAudioGrabbing() {
    std::lock_guard<Mutex> lock(m_lock);
    m_audioGrabbing = false;
}

bool CaptureManager::MediaPresent() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard != nullptr || m_mac.MediaPresent();
}

bool CaptureManager::GetDroppedInfo(int&, int&) {
    return false;
}
