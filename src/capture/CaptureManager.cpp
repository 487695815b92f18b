/*
 * Puts capture cards and the system's own capture devices behind one set of calls. A non-null
 * m_selectedCard sends a call to that card; otherwise it goes to m_mac, or does nothing where only
 * cards have the feature. SelectDevice therefore comes first, as formats, targets and audio
 * settings apply to whatever is selected at that moment. Public calls hold m_lock while they touch
 * the selection, and those that set up a card's handlers take its video or audio lock after it.
 * Code running under one of those card locks must not call back in here, or the two orders can
 * deadlock.
 */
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
    m_mediaDevices.reset();
}

// Replaces the source, null included. A card already selected from the old source lives on through
// m_selectedCard.
void CaptureManager::setStreamingDevices(std::shared_ptr<CardDeviceSource> source) {
    std::lock_guard<Mutex> lock(m_lock);
    m_streamingDevices = std::move(source);
}

void CaptureManager::setMediaDevices(std::shared_ptr<CardDeviceSource> source) {
    std::lock_guard<Mutex> lock(m_lock);
    m_mediaDevices = std::move(source);
}

// The caller holds m_lock. The order is the manager's own cards, then streaming, then media
// devices; GetDeviceList shows them so, and SelectDevice takes the first match.
std::vector<std::shared_ptr<CaptureDevBase>> CaptureManager::allCards() {
    std::vector<std::shared_ptr<CaptureDevBase>> cards = m_cardDevices;
    for (const std::shared_ptr<CardDeviceSource>& source : {m_streamingDevices, m_mediaDevices}) {
        if (!source)
            continue;
        for (std::shared_ptr<CaptureDevBase>& device : source->cardDevices())
            cards.push_back(std::move(device));
    }
    return cards;
}

// The root is kept here as well as passed on, because StartMonitoring needs it to report a card
// that does not start.
void CaptureManager::setRoot(RootServices* root) {
    std::lock_guard<Mutex> lock(m_lock);
    m_root = root;
    m_mac.setRoot(root);
}

namespace {

void fillCardInfo(CaptureDeviceInfo& info, CaptureDevBase& card) {
    info.name = card.GetName();
    // GetDeviceList reuses the entries of the caller's vector, so a class left over from an
    // earlier listing has to be wiped.
    info.deviceClass.clear();
    info.cardName = info.name;
    // The same id SelectDevice compares with, so a listed path can be handed straight back to
    // select the card.
    info.devicePath = card.GetId();
    info.isCaptureCard = true;
    info.type = CaptureDeviceInfo::CAPTURECARD_TYPE;
    info.certified = true;
}

} // namespace

void CaptureManager::GetDeviceList(std::vector<CaptureDeviceInfo>& list) {
    std::lock_guard<Mutex> lock(m_lock);
    const std::vector<std::shared_ptr<CaptureDevBase>> cards = allCards();
    // Cards fill the front of the list and the system devices are appended: with three cards the
    // first system device is at index 3.
    list.resize(cards.size());
    for (size_t i = 0; i < cards.size(); ++i)
        fillCardInfo(list[i], *cards[i]);
    m_mac.AppendDeviceList(list);
}

// The caller holds m_lock. Null means no card is selected or the card has no type to give.
std::shared_ptr<MediaTypeBase> CaptureManager::cardMediaType() {
    return m_selectedCard ? m_selectedCard->GetMediaType() : nullptr;
}

// A card without a media type leaves both values at 0.
void CaptureManager::GetResolution(long& width, long& height) {
    std::lock_guard<Mutex> lock(m_lock);
    width = 0;
    height = 0;
    if (!m_selectedCard) {
        m_mac.GetResolution(width, height);
        return;
    }
    if (const std::shared_ptr<MediaTypeBase> type = cardMediaType()) {
        width = type->GetWidth();
        height = type->GetHeight();
    }
}

void CaptureManager::GetFrameRate(long& frameDuration, long& timeScale) {
    std::lock_guard<Mutex> lock(m_lock);
    // 30000 / 1000 is 30 frames per second, the answer for a card that has no media type.
    frameDuration = 1000;
    timeScale = 30000;
    if (!m_selectedCard) {
        m_mac.GetFrameRate(frameDuration, timeScale);
        return;
    }
    if (const std::shared_ptr<MediaTypeBase> type = cardMediaType()) {
        int32_t ticksPerFrame = 0;
        int32_t ticksPerSec = 0;
        type->GetFrameRate(ticksPerFrame, ticksPerSec);
        frameDuration = ticksPerFrame;
        timeScale = ticksPerSec;
    }
}

void CaptureManager::GetSelectedDevice(CaptureDeviceInfo& info) {
    std::lock_guard<Mutex> lock(m_lock);
    info = CaptureDeviceInfo{};
    if (m_selectedCard) {
        fillCardInfo(info, *m_selectedCard);
        return;
    }
    m_mac.GetSelectedDevice(info);
}

// Null for a system device. The shared_ptr keeps the card alive after another selection, but calls
// made through it do not run under m_lock.
std::shared_ptr<CaptureDevConfiguratorBase> CaptureManager::GetDeviceConfigurator() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard;
}

bool CaptureManager::IsAudioPresent() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard && m_selectedCard->GetActiveAudioInput() >= 0;
}

// The caller holds m_lock. The card stays selected; callers that want it gone reset the pointer
// themselves.
void CaptureManager::stopSelectedCard() {
    if (m_selectedCard)
        m_selectedCard->Stop();
}

// Looks among the cards first and offers the path to m_mac only when none has it. An unknown path
// still drops the card that was selected.
void CaptureManager::SelectDevice(const std::string& devicePath) {
    std::lock_guard<Mutex> lock(m_lock);
    for (const std::shared_ptr<CaptureDevBase>& card : allCards()) {
        if (card->GetId() != devicePath)
            continue;
        // The previous card is stopped before its pointer is replaced; selecting the same card
        // again leaves it running.
        if (m_selectedCard && m_selectedCard != card)
            m_selectedCard->Stop();
        m_selectedCard = card;
        m_missingLogged.clear();
        return;
    }
    stopSelectedCard();
    m_selectedCard.reset();
    if (m_mac.SelectDevice(devicePath) || devicePath.empty()) {
        m_missingLogged.clear();
    } else if (devicePath != m_missingLogged) {
        DebugLog("CaptureManager:: no capture device at \"%s\"", devicePath);
        m_missingLogged = devicePath;
    }
}

void CaptureManager::StartMonitoring() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard) {
        m_mac.StartMonitoring();
        return;
    }
    {
        // The skip count is set before Start so that it holds for the first frame. The inner block
        // gives the video lock back before Start, as the driver threads deliver under that lock.
        std::lock_guard<Mutex> video(m_selectedCard->m_VideoLock);
        m_selectedCard->m_VideoHandler.SetSkipFrames(m_dropFirstFrames);
    }
    if (!m_selectedCard->Start())
        MacCaptureManager::postCameraOpenError(m_root);
}

void CaptureManager::StopMonitoring() {
    std::lock_guard<Mutex> lock(m_lock);
    if (m_selectedCard)
        m_selectedCard->Stop();
    // A system device keeps no capture running while a card is selected; stopping it is a no-op then.
    m_mac.StopMonitoring();
}

bool CaptureManager::Monitoring() {
    std::lock_guard<Mutex> lock(m_lock);
    if (m_selectedCard)
        return m_selectedCard->Started();
    return m_mac.Monitoring();
}

// A selected card never counts as ended; only a system device can report it.
bool CaptureManager::StreamEnded() {
    std::lock_guard<Mutex> lock(m_lock);
    return !m_selectedCard && m_mac.StreamEnded();
}

// True for a selected card without asking it; a system device has to be listed still.
bool CaptureManager::SelectedDeviceReachable() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard || m_mac.SelectedDeviceListed();
}

// Unlike StopMonitoring this also forgets the card, so later calls go to m_mac until the next
// selection.
void CaptureManager::ResetDevice() {
    std::lock_guard<Mutex> lock(m_lock);
    stopSelectedCard();
    m_selectedCard.reset();
    m_mac.ResetDevice();
}

void CaptureManager::SetVideoAllocator(CommandTarget* target, int sourceIndex) {
    std::lock_guard<Mutex> lock(m_lock);
    // A source index of -1 detaches: the handler gets a null target whatever was passed.
    CommandTarget* const allocator = sourceIndex == -1 ? nullptr : target;
    if (!m_selectedCard) {
        m_mac.SetVideoAllocator(allocator, sourceIndex);
        return;
    }
    std::lock_guard<Mutex> video(m_selectedCard->m_VideoLock);
    m_selectedCard->m_VideoHandler.SetAllocator(allocator, sourceIndex);
}

void CaptureManager::GenerateBlackFrame(const QImage* picture) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard) {
        m_mac.GenerateBlackFrame(picture);
        return;
    }
    std::lock_guard<Mutex> video(m_selectedCard->m_VideoLock);
    m_selectedCard->m_VideoHandler.SetBlackFrame(picture);
}

// Ignored while a card is selected; a card's type is chosen with SetMediaType or SetBestMediaType.
void CaptureManager::PickMediaType(int width, int height, double fps) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        m_mac.PickMediaType(width, height, fps);
}

// Goes to m_mac even while a card is selected, and does not change what IsMediaInterlaced answers
// for the card, which reads its media type.
void CaptureManager::ForceInterlacing(bool interlaced) {
    std::lock_guard<Mutex> lock(m_lock);
    m_mac.ForceInterlacing(interlaced);
}

bool CaptureManager::IsMediaInterlaced() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        return m_mac.IsMediaInterlaced();
    const std::shared_ptr<MediaTypeBase> type = cardMediaType();
    return type && type->IsInterlaced();
}

void CaptureManager::GetMediaTypes(std::vector<std::shared_ptr<MediaTypeBase>>& list) {
    std::lock_guard<Mutex> lock(m_lock);
    list.clear();
    if (!m_selectedCard) {
        m_mac.GetMediaTypes(list);
        return;
    }
    // Only the types of the card's active video input are listed.
    m_selectedCard->GetVideoInputMediaTypes(m_selectedCard->GetActiveVideoInput(), list);
}

std::shared_ptr<MediaTypeBase> CaptureManager::GetMediaType() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard ? cardMediaType() : m_mac.GetMediaType();
}

bool CaptureManager::SetMediaType(const std::shared_ptr<MediaTypeBase>& type) {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard ? m_selectedCard->SetMediaType(type) : m_mac.SetMediaType(type);
}

// Chooses the type nearest to the wanted size, preferring the same aspect ratio, then a usable
// frame rate, then anything. It takes no lock itself, as GetMediaTypes and SetMediaType each take
// their own.
void CaptureManager::SetBestMediaType(int width, int height) {
    std::vector<std::shared_ptr<MediaTypeBase>> types;
    GetMediaTypes(types);
    if (types.empty())
        return;
    // Without a wanted size there is nothing to measure against, so the first type offered is
    // used.
    if (width == 0 || height == 0) {
        SetMediaType(types.front());
        return;
    }
    struct Best {
        std::shared_ptr<MediaTypeBase> type;
        int64_t distance = 0;
        void offer(const std::shared_ptr<MediaTypeBase>& candidate, int64_t d) {
            // The strict comparison keeps the earlier type when two are equally near.
            if (!type || d < distance) {
                type = candidate;
                distance = d;
            }
        }
    };
    Best any, fast, sameAspect;
    for (const std::shared_ptr<MediaTypeBase>& type : types) {
        const int64_t dw = int64_t(type->GetWidth()) - width;
        const int64_t dh = int64_t(type->GetHeight()) - height;
        // Squared distance, in 64 bits against overflow. For 1280x720, 640x480 scores 467200 and
        // 1920x1080 scores 539200; the latter still wins if both are fast enough, because it alone
        // has the same aspect.
        const int64_t d = dw * dw + dh * dh;
        any.offer(type, d);
        int32_t ticksPerFrame = 0;
        int32_t ticksPerSec = 0;
        type->GetFrameRate(ticksPerFrame, ticksPerSec);
        // Leaves out rates below about 15 per second: 30000 / 15 = 2000 passes against 1001 ticks
        // per frame, while 10000 / 15 = 666 fails against 1000. A type that reports no rate, 0 and
        // 0, passes.
        if (ticksPerSec / 15 < ticksPerFrame)
            continue;
        fast.offer(type, d);
        // Cross-multiplied, so the ratios are compared without rounding.
        if (int64_t(width) * type->GetHeight() == int64_t(height) * type->GetWidth())
            sameAspect.offer(type, d);
    }
    // The last choice is always set, since the list is not empty here.
    SetMediaType(sameAspect.type ? sameAspect.type : fast.type ? fast.type : any.type);
}

std::string CaptureManager::SerializeDeviceConfig() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard ? m_selectedCard->SerializeConfig() : m_mac.SerializeDeviceConfig();
}

bool CaptureManager::UnserializeDeviceConfig(const char* data, size_t length) {
    // No data is a plain false, and neither device is asked.
    if (!data || length == 0)
        return false;
    std::lock_guard<Mutex> lock(m_lock);
    if (m_selectedCard)
        return m_selectedCard->UnserializeConfig(data, length);
    return m_mac.UnserializeDeviceConfig(data, length);
}

bool CaptureManager::UnserializeDeviceConfig(const std::string& config) {
    // Passing the size keeps zero bytes inside the text; an empty string comes back as false.
    return UnserializeDeviceConfig(config.data(), config.size());
}

// Only stored: a card receives the count at its next StartMonitoring, and one already running goes
// on as before.
void CaptureManager::DropFirstBMFrames(int count) {
    std::lock_guard<Mutex> lock(m_lock);
    m_dropFirstFrames = count;
}

void CaptureManager::RenderAudioToSpeakers(bool) {}

// Without a selected card the target is not remembered, so this has to be repeated after a card is
// selected. The same holds for the other audio settings below.
void CaptureManager::SetAudioAllocator(CommandTarget* target, int sourceIndex) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        return;
    std::lock_guard<Mutex> audio(m_selectedCard->m_AudioLock);
    m_selectedCard->m_AudioHandler.SetAllocator(target, sourceIndex);
}

void CaptureManager::SetSDIChannels(int left, int right) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        return;
    std::lock_guard<Mutex> audio(m_selectedCard->m_AudioLock);
    m_selectedCard->m_AudioHandler.SetRequiredChannels(left, right);
}

void CaptureManager::GetSDIChannels(int& left, int& right) {
    std::lock_guard<Mutex> lock(m_lock);
    // Channels 0 and 1 are the answer when no card is selected.
    left = 0;
    right = 1;
    if (m_selectedCard)
        m_selectedCard->m_AudioHandler.GetRequiredChannels(left, right);
}

void CaptureManager::SetAudioMono(bool mono) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        return;
    std::lock_guard<Mutex> audio(m_selectedCard->m_AudioLock);
    m_selectedCard->m_AudioHandler.SetAudioMono(mono);
}

void CaptureManager::SetAudioVolume(int volume, bool mute) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        return;
    std::lock_guard<Mutex> audio(m_selectedCard->m_AudioLock);
    m_selectedCard->m_AudioHandler.SetAudioVolume(volume, mute);
}

void CaptureManager::EnableAudioGrabbing() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        return;
    std::lock_guard<Mutex> audio(m_selectedCard->m_AudioLock);
    // Under the audio lock the change falls between two audio deliveries, not in the middle of
    // one.
    m_selectedCard->m_AudioGrabbing = true;
}

void CaptureManager::DisableAudioGrabbing() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_selectedCard)
        return;
    std::lock_guard<Mutex> audio(m_selectedCard->m_AudioLock);
    m_selectedCard->m_AudioGrabbing = false;
}

bool CaptureManager::IsAudioGrabbingEnabled() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard && m_selectedCard->m_AudioGrabbing.load();
}

bool CaptureManager::MediaPresent() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_selectedCard ? cardMediaType() != nullptr : m_mac.MediaPresent();
}

// No counts are kept here: both results are zeroed and false tells the caller not to use them.
bool CaptureManager::GetDroppedInfo(int& dropped, int& delivered) {
    dropped = 0;
    delivered = 0;
    return false;
}
