// The audio grabber's lists of inputs, the camera and screen audio it picks from them, and the
// stored list of sources ("audio_devices").

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "audio/AudioDeviceMatching.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/AudioRecorderMix.h"
#include "audio/StoredAudioSourceList.h"
#include "settings/QuorvinSettings.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Keeps the inputs the system and the capture device offer, sorts them into camera and screen
// candidates, and converts between the sources of the mix and the "audio_devices" setting.
// loadSourceList must run first, since lookups, selections and created sources refer to the lists
// it installs. loadAudioDevices then turns stored records into commands sent through the root,
// which come back to the commander and change the mix, while saveAudioDevices goes the other way.
// The lists and both indices are shared under m_devices_mutex, and whoever needs the mix lock too
// takes it second.
constexpr int kSystemInput = 101;
constexpr int kCameraCandidate = 110;

// Volumes are stored in whole thousandths, cut and not rounded: 0.75 gives 750 and 0.0005 gives 0.
// The negated test also catches NaN, which together with negative volumes becomes 0. Values too
// large for unsigned are capped, because converting them would be undefined.
unsigned volumeSetting(double volume) {
    const double scaled = std::trunc(volume * 1000.0);
    if (!(scaled > 0))
        return 0;
    if (scaled >= double(std::numeric_limits<unsigned>::max()))
        return std::numeric_limits<unsigned>::max();
    return unsigned(scaled);
}

} // namespace

// Returns a copy made under the lock, so the caller can walk it while the lists are replaced. The
// const_cast is needed because the mutex isn't declared mutable.
std::vector<AudioDeviceEntry> AudioGrabberCommander::allDevices() const {
    std::lock_guard<Mutex> hold(const_cast<Mutex&>(m_devices_mutex));
    return m_all_devices;
}

std::vector<AudioDeviceEntry> AudioGrabberCommander::cameraDevices() const {
    std::lock_guard<Mutex> hold(const_cast<Mutex&>(m_devices_mutex));
    return m_cam_devices;
}

std::vector<AudioDeviceEntry> AudioGrabberCommander::screenDevices() const {
    std::lock_guard<Mutex> hold(const_cast<Mutex&>(m_devices_mutex));
    return m_screen_devices;
}

int AudioGrabberCommander::cameraIndex() const {
    std::lock_guard<Mutex> hold(const_cast<Mutex&>(m_devices_mutex));
    return m_cam_index;
}

int AudioGrabberCommander::screenIndex() const {
    std::lock_guard<Mutex> hold(const_cast<Mutex&>(m_devices_mutex));
    return m_screen_index;
}

// The index is stored unchecked; readers such as currentCameraKey compare it with the list size
// before using it.
void AudioGrabberCommander::setCameraIndex(int index) {
    std::lock_guard<Mutex> hold(m_devices_mutex);
    m_cam_index = index;
}

// The key is the entry's secondText, the same text that identifies a source in the mix and in the
// stored list. An index of -1 or one past the end gives an empty key.
std::string AudioGrabberCommander::currentCameraKey() {
    std::lock_guard<Mutex> hold(m_devices_mutex);
    if (m_cam_index < 0 || size_t(m_cam_index) >= m_cam_devices.size())
        return {};
    return m_cam_devices[size_t(m_cam_index)].secondText;
}

std::string AudioGrabberCommander::currentScreenKey() {
    std::lock_guard<Mutex> hold(m_devices_mutex);
    if (m_screen_index < 0 || size_t(m_screen_index) >= m_screen_devices.size())
        return {};
    return m_screen_devices[size_t(m_screen_index)].secondText;
}

// Collects everything into local lists first, so that the system query and the root command run
// without this method holding the device lock. m_cam_index isn't touched; callers have to choose
// the camera again for the new list.
void AudioGrabberCommander::loadSourceList() {
    DebugLog("AudioGrabberCommander::loadSourceList enter");
    std::vector<AudioDeviceEntry> all;
    m_env.systemInputs(all);
    SettingDeviceAudioPresentCmd present;
    execOnRoot(present);
    // The capture device's own audio isn't among the system inputs, so it is added as an entry
    // with the fixed key "102" and the device's path.
    if (present.audioPresent)
        all.push_back({present.info.name + " Audio", kCaptureDeviceAudio, "102", present.info.devicePath});
    std::vector<AudioDeviceEntry> cameras;
    std::vector<AudioDeviceEntry> screens;
    for (const AudioDeviceEntry& entry : all) {
        // An entry of another type remains in the full list only and can't be picked as camera or
        // screen audio.
        if (entry.type == kSystemInput || entry.type == kCaptureDeviceAudio || entry.type == kCameraCandidate)
            cameras.push_back(entry);
        else if (entry.type == kSpeakersAudio)
            screens.push_back(entry);
    }
    std::string screenId;
    if (RootServices* root = RootServices::of(this); root && root->settingsRoot())
        screenId = root->settingsRoot()->GetGlobal()->GetItemContent("AudioDeviceIDScreen");
    // The index has to be found before the lists are moved into the members, as the move empties
    // the local ones.
    const int screenIndex = AudioDeviceMatching::getNumByID(screens, screenId);
    {
        // Lists and screen index change under one lock, so a reader doesn't see the new index with
        // the old list.
        std::lock_guard<Mutex> hold(m_devices_mutex);
        m_all_devices = std::move(all);
        m_screen_index = screenIndex;
        m_cam_devices = std::move(cameras);
        m_screen_devices = std::move(screens);
    }
    DebugLog("AudioGrabberCommander::loadSourceList leave");
}

// The result points into m_all_devices and is valid only until the next loadSourceList. No lock is
// taken, so callers must be on the thread that rebuilds the list. With duplicate keys the first
// entry wins.
const AudioDeviceEntry* AudioGrabberCommander::getDeviceByID(const std::string& id) const {
    for (const AudioDeviceEntry& entry : m_all_devices) {
        if (entry.secondText == id)
            return &entry;
    }
    return nullptr;
}

const AudioDeviceEntry* AudioGrabberCommander::getDeviceByType(int type) const {
    for (const AudioDeviceEntry& entry : m_all_devices) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

// Asks whether the current mix holds a source with this key, not whether the system has such a
// device; without a mix the answer is false.
bool AudioGrabberCommander::isDeviceExists(const std::string& id) {
    if (!m_audio_mix)
        return false;
    std::vector<std::shared_ptr<AudioCurDevice>> channels;
    m_audio_mix->GetAudioDevicesList(channels);
    for (const auto& channel : channels) {
        if (channel->deviceId == id)
            return true;
    }
    return false;
}

// May build a mix as a side effect, through GetMixerSourceId.
bool AudioGrabberCommander::isDeviceExists(int type) {
    return GetMixerSourceId(type) >= 0;
}

int AudioGrabberCommander::GetMixerSourceId(int type) {
    // The lock order of every path: the device lists, then the mix.
    std::lock_guard<Mutex> devicesHold(m_devices_mutex);
    std::lock_guard<Mutex> mixHold(m_mix_mutex);
    bool temporary = false;
    if (!m_audio_mix) {
        auto mix = makeMix();
        mix->setCallback(this, &AudioGrabberCommander::callbackSetData);
        // The mix must be installed before the stored list is loaded, because the create commands
        // sent from there reach onCreateAudioDeviceCmd, which gives up when m_audio_mix is null.
        m_audio_mix = std::move(mix);
        temporary = true;
        int next = 0;
        loadAudioDevices(next, "", "", false);
    }
    std::vector<std::shared_ptr<AudioCurDevice>> channels;
    m_audio_mix->GetAudioDevicesList(channels);
    for (const auto& channel : channels) {
        if (channel->type == type)
            return channel->sourceId; // a temporary mix stays until a start replaces it
    }
    // Only a mix built here is removed again; one that existed before the call is left alone.
    if (temporary)
        replaceMix(nullptr);
    return -1;
}

// Numbers the stored sources from next on and leaves next at the first free id. The first record
// for the camera and the first for the screen are passed over, as the caller handles these two.
// With stored keys cam, spk, mic, cam, the ids cam and spk, and next at 2, mic gets 2, the second
// cam gets 3, and next ends at 4.
void AudioGrabberCommander::loadAudioDevices(int& next, const std::string& cameraId, const std::string& screenId,
                                             bool update) {
    RootServices* root = RootServices::of(this);
    if (!root || !root->settingsRoot())
        return;
    const std::string text = root->settingsRoot()->GetGlobal()->GetItemContent("audio_devices");
    const StoredAudioSourceList::Decoded decoded = StoredAudioSourceList::fromSetting(text);
    // A list that can't be decoded loads nothing and leaves next unchanged.
    if (!decoded.error.empty()) {
        DebugLog(decoded.error);
        return;
    }
    DebugLog(decoded.shown);
    bool seenCamera = false;
    bool seenScreen = false;
    for (const StoredAudioSource& source : decoded.sources) {
        if (source.key == cameraId && !seenCamera) {
            seenCamera = true;
            // When camera and screen share one key, this single record counts for both, so a
            // second record with that key is loaded as an extra source.
            if (source.key == screenId)
                seenScreen = true;
            continue;
        }
        if (source.key == screenId && !seenScreen) {
            seenScreen = true;
            continue;
        }
        if (update) {
            SetVolAudioDeviceCmd set;
            set.sourceId = next;
            set.volume = source.volume;
            set.mute = source.mute;
            set.applyMute = false;
            set.mono = source.mono;
            // The key makes the handler look the source up by device, so the running id above
            // doesn't decide which source is changed.
            set.deviceId = source.key;
            set.save = false;
            execOnRoot(set);
        } else {
            CreateAudioDeviceCmd create(source.key, next, false, source.volume, source.mute, source.mono);
            execOnRoot(create);
        }
        ++next;
    }
}

void AudioGrabberCommander::saveAudioDevices() {
    saveAudioDevices({});
}

void AudioGrabberCommander::saveAudioDevices(const std::vector<StoredAudioSource>& kept) {
    // Without a mix there is nothing to describe, and returning here keeps the stored list from
    // being overwritten with an empty one.
    if (!m_audio_mix)
        return;
    RootServices* root = RootServices::of(this);
    if (!root || !root->settingsRoot())
        return;
    auto global = root->settingsRoot()->GetGlobal();
    const std::string cameraKey = currentCameraKey();
    const std::string screenKey = currentScreenKey();
    std::vector<StoredAudioSource> records;
    bool cameraDone = false;
    bool screenDone = false;
    for (const SourceState& source : sources()) {
        StoredAudioSource record;
        record.mute = source.mute;
        record.mono = source.mono;
        record.sourceId = source.sourceId;
        record.volume = source.volume;
        // The stored key is cut to the length the format allows, while the camera and screen
        // comparisons below use the full text.
        record.key = source.secondText.substr(0, StoredAudioSourceList::kMaxKeyBytes);
        records.push_back(record);
        // The first source with the camera's key also sets the separate camera settings: a muted
        // source at volume 0.25 writes 250 and true. The flag keeps a later duplicate from
        // overwriting them. The screen block below works the same way.
        if (!cameraDone && !cameraKey.empty() && source.secondText == cameraKey) {
            cameraDone = true;
            global->SetItemValue("AudioVolCam", settings::XmlValue(volumeSetting(source.volume)));
            global->SetItemValue("AudioMuteCam", settings::XmlValue(source.mute));
        }
        if (!screenDone && !screenKey.empty() && source.secondText == screenKey) {
            screenDone = true;
            global->SetItemValue("AudioVolScreen", settings::XmlValue(volumeSetting(source.volume)));
            global->SetItemValue("AudioMuteScreen", settings::XmlValue(source.mute));
        }
    }
    // Kept records follow the mix's sources, and a source of the mix wins over a kept record with
    // the same key. Since records grows during the loop, duplicates within kept are dropped too.
    for (const StoredAudioSource& record : kept) {
        bool present = false;
        for (const StoredAudioSource& written : records)
            present = present || written.key == record.key;
        if (!present)
            records.push_back(record);
    }
    global->SetItemContent("audio_devices", StoredAudioSourceList::toSetting(records));
}

// Reads the saved setting and not the mix, so it still shows the previous list until
// saveAudioDevices has run. Without settings it is empty.
std::vector<StoredAudioSource> AudioGrabberCommander::storedSources() {
    RootServices* root = RootServices::of(this);
    if (!root || !root->settingsRoot())
        return {};
    return StoredAudioSourceList::fromSetting(root->settingsRoot()->GetGlobal()->GetItemContent("audio_devices"))
        .sources;
}
