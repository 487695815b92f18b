// The commands with which windows, the root and the capture layer manage the audio grabber's
// sources, and how the sources follow the selected capture device and plugged inputs.

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "audio/AudioDeviceMatching.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/GetAudioDeviceInfCmd.h"
#include "audio/AudioRecorderMix.h"
#include "settings/QuorvinSettings.h"

#include <mutex>

namespace {

// Commands reach the audio grabber as Command objects that each handler casts to its own type, and
// most of them act on m_audio_mix and do nothing while there is none. Creating a source runs it
// through a fixed chain of steps, and a failing step leaves the source switched off through
// disableSource. A change of the selected device or a plug notice ends in
// onSelectedDeviceChangedCmd, which rebuilds the lists, fills a short-lived mix, saves it as the
// stored list and drops it. While a capture runs, that work is put off through
// m_device_change_pending, and onStopBroadcastFinishedCmd takes it up again.
void logSource(const char* what, const AudioRecorderBase& recorder, const AudioDeviceEntry& device) {
    const std::string format =
        std::string("AudioGrabberCommander: AUDIO ") + what + " (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)";
    DebugLog(format.c_str(), recorder.GetSourceId(), device.type, device.secondText, device.name);
}

} // namespace

// Turns a failed source off without deleting it here: the root is told first, so a mixer can show
// it, then the mix marks the entry found by key and id as disabled.
void AudioGrabberCommander::disableSource(int sourceId, const std::string& secondText) {
    DisableAudioDeviceMixerCmd disable;
    disable.sourceId = sourceId;
    execOnRoot(disable);
    if (m_audio_mix)
        m_audio_mix->setCurAudioDeviceEnable(secondText, sourceId, false);
}

// Order matters here: the recorder is initialised, given its format, its frame sink and its start
// time, and started last, so that its first frame already finds the callback in place. A failure
// in Init, SetFormat or Start is logged and ends in disableSource.
void AudioGrabberCommander::onCreateAudioDeviceCmd(Command* command) {
    auto* create = static_cast<CreateAudioDeviceCmd*>(command);
    if (!m_audio_mix)
        return;
    const AudioDeviceEntry* device = getDeviceByID(create->deviceId);
    AudioRecorderBase* recorder =
        m_audio_mix->CreateAudioDevice(device, create->sourceId, create->volume, create->mute, create->mono);
    if (!recorder)
        return;
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* settingsRoot = root ? root->settingsRoot() : nullptr;
    m_audio_mix->setMasterVolume(root && root->globalBoolSetting("AudioMasterVolume", false));
    // A copy, because the pointer leads into m_all_devices, which loadSourceList replaces as a
    // whole.
    const AudioDeviceEntry entry = *device;
    const int sourceId = recorder->GetSourceId();
    if (!recorder->Init()) {
        logSource("NOT inited.", *recorder, entry);
        disableSource(sourceId, entry.secondText);
        return;
    }
    // Both stay 0 when there are no settings, and ToInt(0) gives 0 for a value it can't read, so
    // SetFormat has to cope with 0 for rate and channels.
    int rate = 0;
    int channels = 0;
    if (settingsRoot) {
        auto level = settingsRoot->GetGeneralLevel();
        rate = int(level->GetItemValue("audio_samples_per_seconds").ToInt(0));
        channels = int(level->GetItemValue("audio_num_channels").ToInt(0));
    }
    if (!recorder->SetFormat(rate, SampleFormat::Int16Le, channels)) {
        logSource("SetFormat error.", *recorder, entry);
        disableSource(sourceId, entry.secondText);
        return;
    }
    recorder->setCallback(this, &AudioGrabberCommander::callbackSetData);
    m_device_started_time = now();
    // The recorder takes the start time as a whole number in units 10000 times finer than now():
    // 2.5 becomes 25000.
    recorder->SetAudioStartTime(int64_t(m_device_started_time * 10000.0));
    // Without the start flag the source stays prepared but silent. The list handling in
    // loadAudioDevices and onSelectedDeviceChangedCmd creates its sources this way, since it needs
    // only their entries in the mix.
    if (!create->start)
        return;
    if (recorder->Start()) {
        logSource("started.", *recorder, entry);
        return;
    }
    logSource("NOT started.", *recorder, entry);
    disableSource(sourceId, entry.secondText);
}

void AudioGrabberCommander::onDeleteAudioDeviceCmd(Command* command) {
    auto* remove = static_cast<DeleteAudioDeviceCmd*>(command);
    if (!m_audio_mix)
        return;
    // A source id of 0 or more wins over the device id; a negative one means that the source is
    // looked up by device.
    if (remove->sourceId >= 0)
        m_audio_mix->DeleteAudioDeviceBySourceId(remove->sourceId);
    else
        m_audio_mix->DeleteAudioDevice(remove->deviceId);
    // This save passes no kept records, so the stored list afterwards holds just the sources still
    // in the mix.
    if (remove->save)
        saveAudioDevices();
}

void AudioGrabberCommander::onSetVolAudioDeviceCmd(Command* command) {
    auto* set = static_cast<SetVolAudioDeviceCmd*>(command);
    if (!m_audio_mix)
        return;
    // With a device id, volume, mute and mono are all passed on, applyMute isn't consulted, and
    // the method returns before the save. The source id path below leaves mono alone and lets
    // applyMute tell the mix whether the mute value counts.
    if (!set->deviceId.empty()) {
        m_audio_mix->SetVolumeByDeviceId(set->deviceId, set->volume, set->mute, set->mono);
        return;
    }
    m_audio_mix->SetVolumeBySourceId(set->sourceId, set->volume, set->applyMute, set->mute);
    if (set->save)
        saveAudioDevices();
}

void AudioGrabberCommander::onSetMonoAudioDeviceCmd(Command* command) {
    auto* set = static_cast<SetMonoAudioDeviceCmd*>(command);
    if (m_audio_mix)
        m_audio_mix->SetMonoBySourceId(set->sourceId, set->mono);
}

void AudioGrabberCommander::onUpdateMasterVolAudioCmd() {
    RootServices* root = RootServices::of(this);
    if (m_audio_mix)
        m_audio_mix->setMasterVolume(root && root->globalBoolSetting("AudioMasterVolume", false));
}

void AudioGrabberCommander::onGetAllAudioDevicesCmd(Command* command) {
    auto* get = static_cast<GetAllAudioDevicesCmd*>(command);
    get->devices = allDevices();
    if (m_audio_mix)
        m_audio_mix->GetAudioDevicesList(get->channels);
}

void AudioGrabberCommander::onGetAllAudioDeviceCountCmd(Command* command) {
    static_cast<GetAllAudioDeviceCountCmd*>(command)->count = int(allDevices().size());
}

void AudioGrabberCommander::onGetAudioDeviceListCmd(Command* command) {
    auto* get = static_cast<GetAudioDeviceListCmd*>(command);
    // Kind 1 asks for the camera candidates and kind 2 for the screen ones; for another kind the
    // command's list stays as the caller left it.
    if (get->kind == 1)
        get->devices = cameraDevices();
    else if (get->kind == 2)
        get->devices = screenDevices();
}

void AudioGrabberCommander::onGetAudioDeviceInfCmd(Command* command) {
    auto* get = static_cast<GetAudioDeviceInfCmd*>(command);
    // These defaults are the answer for "no device": they stand when the kind is neither 1 nor 2,
    // or when the selected index is outside its list, for example -1.
    get->index = -1;
    get->name = "none";
    get->secondText = "100";
    get->deviceType = 100;
    std::lock_guard<Mutex> hold(m_devices_mutex);
    const std::vector<AudioDeviceEntry>* list = get->kind == 1 ? &m_cam_devices : get->kind == 2 ? &m_screen_devices : nullptr;
    const int index = get->kind == 1 ? m_cam_index : m_screen_index;
    if (!list || index < 0 || size_t(index) >= list->size())
        return;
    const AudioDeviceEntry& entry = (*list)[size_t(index)];
    get->index = index;
    get->name = entry.name;
    get->secondText = entry.secondText;
    get->deviceType = entry.type;
}

void AudioGrabberCommander::onAudioRecordingCaptureManagerEnableCheckCmd(Command* command) {
    auto* check = static_cast<AudioRecordingCaptureManagerEnableCheckCmd*>(command);
    // The lookup isn't a plain read: without a mix, GetMixerSourceId builds one from the stored
    // list. The index is -1 when no source has the capture device's type.
    check->sourceIndex = GetMixerSourceId(kCaptureDeviceAudio);
    check->target = this;
}

void AudioGrabberCommander::onStopBroadcastFinishedCmd() {
    m_stop_finished_event.Notify();
    if (m_setting_test_running.load())
        endSettingTest();
    // The flag is cleared before the handler runs, because the handler may set it again; clearing
    // it afterwards would lose that new request.
    if (m_device_change_pending.exchange(false))
        onSelectedDeviceChangedCmd();
}

// Rebuilds the device lists and the stored source list for the device now selected. The settings
// test with its mixer open goes on to the rebuild at once, whereas another running capture only
// notes the change and returns.
void AudioGrabberCommander::onSelectedDeviceChangedCmd() {
    if (m_setting_test_running.load() && m_mixer_from_settings.load()) {
        m_mixer_from_settings = false;
        m_device_change_pending = true;
        post(std::make_unique<ShowAudioMixerCmd>());
    } else if (m_capture_running.load()) {
        // The broadcast's sources stay as they are; the change follows its stop.
        m_device_change_pending = true;
        return;
    }
    // The old keys have to be read before loadSourceList, which replaces the lists they are looked
    // up in. They are needed at the end to tell the former camera and screen audio from sources
    // the user added.
    const std::string oldCamera = currentCameraKey();
    const std::string oldScreen = currentScreenKey();
    loadSourceList();
    GetSettingDeviceInfoCmd selected;
    execOnRoot(selected);
    const CaptureDeviceInfo& info = selected.info;

    // Device lists first, then the mix, the same order as in GetMixerSourceId. Both locks are held
    // to the end, and currentCameraKey and currentScreenKey lock m_devices_mutex again on this
    // thread, so Mutex must allow re-entry.
    std::lock_guard<Mutex> devices(m_devices_mutex);
    std::lock_guard<Mutex> mixHold(m_mix_mutex);
    // The create commands below need a mix to put their sources in. This one serves only to
    // compose the list that is saved, and is removed on the last line.
    replaceMix(makeMix());
    m_screen_index = AudioDeviceMatching::getNumByType(m_screen_devices, kSpeakersAudio);
    // Adds a source at full volume, unmuted, stereo handling unchanged and not started, unless the
    // index is out of range or the mix already holds that key.
    auto createIfMissing = [this](int index, const std::vector<AudioDeviceEntry>& list, int sourceId) {
        if (index < 0 || size_t(index) >= list.size() || isDeviceExists(list[size_t(index)].secondText))
            return;
        CreateAudioDeviceCmd create(list[size_t(index)].secondText, sourceId, false, 1.0, false, false);
        execOnRoot(create);
    };
    // With a capture device the camera audio gets source id 0 and the speakers 1; without one the
    // speakers take 0.
    if (!info.devicePath.empty()) {
        m_cam_index = AudioDeviceMatching::getNumByVideoDev(m_cam_devices, info, m_env.defaultInputName());
        createIfMissing(m_cam_index, m_cam_devices, 0);
        createIfMissing(m_screen_index, m_screen_devices, 1);
    } else {
        createIfMissing(m_screen_index, m_screen_devices, 0);
    }
    int next = 0;
    // Update mode creates nothing: it puts the stored volume, mute and mono onto the sources just
    // made, matching them by key.
    loadAudioDevices(next, "", "", true);
    // Sources the user added besides the camera and screen audio keep their stored records.
    std::vector<StoredAudioSource> kept;
    const std::string newCamera = currentCameraKey();
    const std::string newScreen = currentScreenKey();
    // The stored list must be read before the save overwrites it. If it holds camA, speakers and
    // mic, and the camera changes from camA to camB, only mic is kept: camA was the old camera,
    // and the speakers come from the mix.
    for (StoredAudioSource& record : storedSources()) {
        if (record.key != oldCamera && record.key != oldScreen && record.key != newCamera && record.key != newScreen)
            kept.push_back(std::move(record));
    }
    saveAudioDevices(kept);
    replaceMix(nullptr);
}

void AudioGrabberCommander::onAudioDevicesChangedCmd(bool connected, int attempt) {
    if (m_capture_running.load() && !m_mixer_from_settings.load()) {
        m_device_change_pending = true;
        return;
    }
    // The count is taken before the wait, so that the answer can tell whether the list has grown
    // since the notice.
    const size_t before = allDevices().size();
    // The timer may fire after the commander is destroyed; the weak pointer then no longer locks
    // and the members aren't touched.
    std::weak_ptr<int> alive = m_alive;
    m_env.runLater(m_timing.noticeWaitMs, [this, alive, connected, attempt, before] {
        if (alive.lock())
            answerDevicesChanged(connected, attempt, before);
    });
}

void AudioGrabberCommander::answerDevicesChanged(bool connected, int attempt, size_t before) {
    onSelectedDeviceChangedCmd();
    const size_t after = allDevices().size();
    // After a connect, an unchanged count is taken to mean that the new input isn't listed yet, so
    // the notice is posted again. With the default limit of 10, a notice starting at attempt 0 is
    // answered up to 11 times, each after noticeWaitMs. Disconnects aren't retried, and a negative
    // limit counts as 0.
    if (connected && after == before) {
        RootServices* root = RootServices::of(this);
        const int limit = std::max(0, root ? root->globalIntSetting("audio_connect_time_wait", 10) : 10);
        if (attempt < limit) {
            auto again = std::make_unique<AudioDevicesChangedCmd>();
            again->connected = true;
            again->attempt = attempt + 1;
            post(std::move(again));
        }
    }
    DebugLog("Audio devices changed: %d to %d", int(before), int(after));
}
