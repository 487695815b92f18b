/*
 * Keeps a snapshot of the video and audio device lists and, on a plug notice, lists again and
 * reports the difference. DeviceConnected and DeviceDisconnected run the same comparison with its
 * sides swapped, then store the new lists, so a notice is measured from the state the last one
 * left. The free functions that start, stop or read the lists go through g_current. The audio
 * provider has a lock of its own; where both locks are held, the container's is taken first.
 */
#include "capture/GlobalDeviceControllerContainer.h"

#include "Control/DebugLog.h"
#include "capture/AudioDeviceListProvider.h"

#include <atomic>
#include <mutex>

namespace {

// A function-local static is made on first use, so the lock is ready whatever order other static
// objects are initialised in.
std::mutex& providerLock() {
    static std::mutex lock;
    return lock;
}

// Gives a reference, so one function serves both reading and replacing the pointer; callers hold
// providerLock(). Nothing here deletes the provider, so whoever installs it keeps ownership.
AudioDeviceListProvider*& provider() {
    static AudioDeviceListProvider* value = nullptr;
    return value;
}

// Atomic, so current() needs no lock. The pointer does not keep the container alive.
std::atomic<GlobalDeviceControllerContainer*> g_current{nullptr};

// The entries of `from` with no entry of `against` equal to them, in order.
std::vector<DeviceNameInfo> missingFrom(const std::vector<DeviceNameInfo>& from,
                                        const std::vector<DeviceNameInfo>& against) {
    // With `from` {A, B, C} and `against` {B} the result is {A, C}; an entry that stands twice in
    // `from` is kept twice.
    std::vector<DeviceNameInfo> result;
    for (const DeviceNameInfo& entry : from) {
        bool found = false;
        for (const DeviceNameInfo& other : against)
            found = found || entry.IsEqual(other);
        if (!found)
            result.push_back(entry);
    }
    return result;
}

} // namespace

void SetAudioDeviceListProvider(AudioDeviceListProvider* value) {
    {
        // The inner scope frees this lock before RefreshAudioDevices, whose listAudio takes it
        // again; std::mutex is not recursive, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(providerLock());
        provider() = value;
    }
    // A container made before the provider takes its audio list now, so the first change after
    // the start is compared with the inputs there were.
    if (GlobalDeviceControllerContainer* container = GlobalDeviceControllerContainer::current())
        container->RefreshAudioDevices();
}

GlobalDeviceControllerContainer::GlobalDeviceControllerContainer(Lister videoLister)
    : m_videoLister(std::move(videoLister)) {
    if (!m_videoLister)
        m_videoLister = [] { return GetMediaDeviceList(kVideoDeviceType, kStreamingInterface); };
    m_videoDevices = m_videoLister();
    m_audioDevices = listAudio();
    // Published last, once both lists are filled, so whoever finds the container through current()
    // finds a complete snapshot to compare with.
    g_current = this;
}

GlobalDeviceControllerContainer::~GlobalDeviceControllerContainer() {
    GlobalDeviceControllerContainer* self = this;
    // Clears g_current just when it still points here, so destroying an older container leaves a
    // newer one current.
    g_current.compare_exchange_strong(self, nullptr);
    StopControlling();
}

GlobalDeviceControllerContainer* GlobalDeviceControllerContainer::current() {
    return g_current.load();
}

std::vector<DeviceNameInfo> GlobalDeviceControllerContainer::listAudio() {
    // The provider is called under its lock, so it cannot be replaced during audioInputs(); once
    // SetAudioDeviceListProvider has returned, listAudio no longer uses the old one.
    std::lock_guard<std::mutex> lock(providerLock());
    return provider() ? provider()->audioInputs() : std::vector<DeviceNameInfo>();
}

void GlobalDeviceControllerContainer::StartControlling(Notification connected, Notification disconnected) {
    // Both functions change together under the lock. Devices already in the stored lists are not
    // announced.
    std::lock_guard<Mutex> lock(m_lock);
    m_connected = std::move(connected);
    m_disconnected = std::move(disconnected);
}

void GlobalDeviceControllerContainer::StopControlling() {
    // Notifications run under this lock, so one running on another thread has ended before the
    // functions are dropped. Later notices still update the lists, without a call.
    std::lock_guard<Mutex> lock(m_lock);
    m_connected = nullptr;
    m_disconnected = nullptr;
}

void GlobalDeviceControllerContainer::DeviceConnected() {
    std::lock_guard<Mutex> lock(m_lock);
    std::vector<DeviceNameInfo> video = m_videoLister();
    std::vector<DeviceNameInfo> audio = listAudio();
    // New list minus stored list: stored {A} and new {A, B} give {B}. It has to be worked out
    // before the stored lists are overwritten below.
    std::vector<DeviceNameInfo> connectedVideo = missingFrom(video, m_videoDevices);
    const std::vector<DeviceNameInfo> connectedAudio = missingFrom(audio, m_audioDevices);
    m_videoDevices = std::move(video);
    m_audioDevices = std::move(audio);
    // The stored lists are already the new ones, so a notification that calls GetVideoDevices sees
    // the device it is told about.
    if (m_connected)
        m_connected(connectedVideo, connectedAudio);
    // Moved only after the call, which still reads connectedVideo; during the notification
    // GetVideoDevicesDiff therefore gives the earlier difference.
    m_lastVideoDiff = std::move(connectedVideo);
}

void GlobalDeviceControllerContainer::DeviceDisconnected() {
    DebugLog("GlobalDeviceControllerContainer::DeviceDisconnected");
    std::lock_guard<Mutex> lock(m_lock);
    std::vector<DeviceNameInfo> video = m_videoLister();
    std::vector<DeviceNameInfo> audio = listAudio();
    // The kept difference is about arrivals, so a disconnect empties it, before its own
    // notification runs.
    m_lastVideoDiff.clear();
    // The sides are swapped here: stored {A, B} and new {A} give {B}, the device that went.
    const std::vector<DeviceNameInfo> goneVideo = missingFrom(m_videoDevices, video);
    const std::vector<DeviceNameInfo> goneAudio = missingFrom(m_audioDevices, audio);
    m_videoDevices = std::move(video);
    m_audioDevices = std::move(audio);
    if (m_disconnected)
        m_disconnected(goneVideo, goneAudio);
}

std::vector<DeviceNameInfo> GlobalDeviceControllerContainer::GetVideoDevices() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_videoDevices;
}

void GlobalDeviceControllerContainer::RefreshAudioDevices() {
    std::lock_guard<Mutex> lock(m_lock);
    // The next notice compares with this list, so inputs already in it are not reported as
    // connected.
    m_audioDevices = listAudio();
}

std::vector<DeviceNameInfo> GlobalDeviceControllerContainer::GetAudioDevices() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_audioDevices;
}

std::vector<DeviceNameInfo> GlobalDeviceControllerContainer::GetVideoDevicesDiff() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_lastVideoDiff;
}

void GlobalDeviceControllerContainer::AddDevice(const Registered& entry) {
    std::lock_guard<Mutex> lock(m_lock);
    m_registered.push_back(entry);
}

void GlobalDeviceControllerContainer::RemoveDevice(void* record) {
    std::lock_guard<Mutex> lock(m_lock);
    std::erase_if(m_registered, [record](const Registered& entry) { return entry.record == record; });
}

GlobalDeviceControllerContainer::Registered GlobalDeviceControllerContainer::GetDeviceForName(
    const DeviceNameInfo& info) {
    const DeviceNameInfo::DevInputInfo* input = info.current();
    std::lock_guard<Mutex> lock(m_lock);
    if (!input)
        return {};
    // Searching from the back lets the newest of several equal registrations win. The caller gets
    // a copy, which stays usable after RemoveDevice erases the entry.
    for (auto entry = m_registered.rbegin(); entry != m_registered.rend(); ++entry) {
        if (entry->displayName == input->displayName && entry->deviceClass == input->deviceClass)
            return *entry;
    }
    return {};
}

void GlobalDeviceControllerContainer::NotifyAllDevicesAboutError(int code) {
    std::lock_guard<Mutex> lock(m_lock);
    // An error callback must not add or remove registrations: the recursive lock would let it in,
    // and the change would invalidate this loop's iterators.
    for (const Registered& entry : m_registered) {
        if (entry.error)
            entry.error(code);
    }
}

void GlobalDeviceControllerContainer::SetStandardOutputAudioDeviceID(int id) {
    std::lock_guard<Mutex> lock(m_lock);
    m_standardOutputId = id;
}

int GlobalDeviceControllerContainer::GetStandardOutputAudioDeviceID() {
    std::lock_guard<Mutex> lock(m_lock);
    return m_standardOutputId;
}

void StartDeviceConnectionsControlling(GlobalDeviceControllerContainer::Notification connected,
                                       GlobalDeviceControllerContainer::Notification disconnected) {
    // Without a container the two functions are dropped, not kept for one made later.
    if (GlobalDeviceControllerContainer* container = GlobalDeviceControllerContainer::current())
        container->StartControlling(std::move(connected), std::move(disconnected));
}

void StopDeviceConnectionsControlling() {
    if (GlobalDeviceControllerContainer* container = GlobalDeviceControllerContainer::current())
        container->StopControlling();
}

std::vector<DeviceNameInfo> GetQuickTimeDeviceList(DeviceType type) {
    GlobalDeviceControllerContainer* container = GlobalDeviceControllerContainer::current();
    if (!container)
        return {};
    if (type == kVideoDeviceType)
        return container->GetVideoDevices();
    if (type == kAudioDeviceType)
        return container->GetAudioDevices();
    return {};
}

std::vector<DeviceNameInfo> GetLastVideoDeviceDiff() {
    GlobalDeviceControllerContainer* container = GlobalDeviceControllerContainer::current();
    return container ? container->GetVideoDevicesDiff() : std::vector<DeviceNameInfo>();
}

int PrepareQuickTimeForDeviceGrabbing() {
    return 0;
}

int ReleaseQuickTimeDeviceGrabbing() {
    return 0;
}
