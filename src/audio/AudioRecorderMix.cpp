/*
 * Runs a group of per-device audio sources as one source. CreateAudioDevice builds and configures
 * a source, puts it in m_devices and adds a matching entry to m_channels, which is what the rest
 * of the program reads as the channel list. Start, Stop and the other lifecycle calls loop over
 * the records, log a source that fails and carry on with the next. Deletion has two steps:
 * takeRecords unlinks records under m_listLock, then remove drops their channel entries and mixer
 * ids and destroys the sources with the lock released. The mixer is told through commands sent to
 * the root, so without a parent those notices are skipped.
 */
#include "audio/AudioRecorderMix.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "audio/AudioFormat.h"
#include "audio/AudioRecorderDV.h"
#include "audio/AudioRecorderQuickTime.h"

#include <mutex>

namespace {
constexpr int kCaptureDeviceAudio = 102;
constexpr const char* kNoChannelsTitle = "Marendowle Ostrivane";
// Only marked for translation here; Start passes it through the root's translate when the box is
// built.
constexpr const char* kNoChannelsText = QT_TRANSLATE_NOOP(
    "GlobalCommander", "There are currently no audio channels selected for recording.||You need to "
                       "have at least one audio channel selected.||You can add audio channels "
                       "through the settings.");
} // namespace

AudioRecorderMix::AudioRecorderMix() = default;

// Deleting through the normal path, instead of letting the vector die, also sends the mixer a
// disable for each source id.
AudioRecorderMix::~AudioRecorderMix() {
    DebugLog("AudioRecorderMix: ~AudioRecorderMix()");
    DeleteAudioDevice(-1);
    // The deletion above removes the channel entries that belong to sources; this drops entries
    // added through the public CreateCurAudioDevice alone.
    ClearCurAudioDevice();
}

size_t AudioRecorderMix::deviceCount() {
    std::lock_guard<Mutex> hold(m_listLock);
    return m_devices.size();
}

// The command is posted and runs after this call returns, so it lives on the heap and its
// ownership goes with it. Compare disableMixer, which runs its command on the spot.
void AudioRecorderMix::enableMixer(int sourceId) {
    RootServices* root = parent() ? RootServices::of(parent()) : nullptr;
    if (!root)
        return;
    auto command = std::make_unique<EnableAudioDeviceMixerCmd>();
    command->sourceId = sourceId;
    root->execCommandInQtThread(std::move(command));
}

// Executes before returning, so a stack command is enough and the mixer has been told by the time
// the caller goes on to stop or destroy the source.
void AudioRecorderMix::disableMixer(int sourceId) {
    CommandTarget* root = parent() ? RootServices::topOf(parent()) : nullptr;
    if (!root)
        return;
    DisableAudioDeviceMixerCmd command;
    command.sourceId = sourceId;
    root->execCommand(&command);
}

// `what` becomes part of the format string, so it must not contain a percent sign. The record's
// source is dereferenced without a check; callers test it first.
void AudioRecorderMix::logDevice(const char* what, int position, const AudioDeviceRec& record) {
    const std::string format = std::string("AudioRecorderMix: AUDIO(%i) ") + what +
                               " (source_id = %i)(dev_type = %i)(dev_id = %s)(name = %s)";
    DebugLog(format.c_str(), position, record.source->GetSourceId(), record.device.type,
             record.device.secondText, record.device.name);
}

// Returns a plain pointer to a source the list owns; it dies when the record is deleted. A null
// entry or a source id outside 0 to 31 gives null and leaves no channel entry and no mixer id
// behind.
AudioRecorderBase* AudioRecorderMix::CreateAudioDevice(const AudioDeviceEntry* device, int sourceId,
                                                       double volume, bool mute, bool mono) {
    if (!device)
        return nullptr;
    if (sourceId < 0 || sourceId > kMaxSourceId) {
        DebugLog("AudioRecorderMix: ERROR create audio devise (source_id = %d): out of range", sourceId);
        return nullptr;
    }
    // The factory gets the first say; an unset factory or a null result falls through to the
    // choice by device type.
    std::unique_ptr<AudioRecorderBase> source = m_makeRecorder ? m_makeRecorder(*device) : nullptr;
    if (source) {
        DebugLog("AudioRecorderMix: Create device from the factory (source_id = %d)", sourceId);
    } else if (device->type == kCaptureDeviceAudio) {
        source = std::make_unique<AudioRecorderDV>();
        DebugLog("AudioRecorderMix: Create device AudioRecorderDV (source_id = %d)", sourceId);
    } else {
        source = std::make_unique<AudioRecorderQuickTime>();
        DebugLog(
            "AudioRecorderMix: Create device AudioRecorderQuickTime (source_id = %d)(id = %s)(name = %s)",
            sourceId, device->secondText, device->name);
    }
    CreateCurAudioDevice(device->secondText, sourceId, volume, mute, device->name, device->type, mono);
    source->SetSourceId(sourceId);
    enableMixer(sourceId);
    // The parent goes in before volume, mute and mono because a source such as AudioRecorderDV
    // forwards those settings through the root, which it reaches from its parent and addresses by
    // source id.
    source->Setparent(parent());
    source->SetDevice(device->secondText);
    source->SetDeviceType(device->type);
    source->SetVideoFPS(videoFps());
    source->SetVolume(volume);
    // In master volume mode the same value is applied a second time as the master volume.
    if (m_masterVolume)
        source->SetVolumeMaster(volume);
    source->SetMute(mute);
    source->SetMono(mono);
    source->SetNeedLog(NeedLog());
    AudioRecorderBase* created = source.get();
    auto record = std::make_unique<AudioDeviceRec>();
    record->source = std::move(source);
    // The entry is copied, so the caller's AudioDeviceEntry need not outlive this call.
    record->device = *device;
    // The record joins the list only once it is fully configured, so the clock thread cannot see a
    // half-built source.
    std::lock_guard<Mutex> hold(m_listLock);
    m_devices.push_back(std::move(record));
    return created;
}

// Sources that fail to initialise are deleted and not reported: the result is true even if none is
// left.
bool AudioRecorderMix::Init() {
    AudioRecorderBase::Init();
    for (size_t i = 0; i < m_devices.size();) {
        AudioDeviceRec& record = *m_devices[i];
        // The index moves on only when the record stays. With devices A, B, C and B failing at i =
        // 1, the deletion shifts C into slot 1 and the next pass looks at slot 1 again.
        if (!record.source || record.source->Init()) {
            ++i;
            continue;
        }
        DebugLog("AudioRecorderMix: audio_recorder error Init()");
        // `record` refers into the deleted record after this call and must not be used again in
        // this pass.
        DeleteAudioDevice(record.device.secondText);
        DebugLog("AudioRecorderMix: Destroy m_audio_recorder");
    }
    return true;
}

// Succeeds when at least one source starts: with three devices and one failure, started is 2 and
// the result is true. The failed channel is only marked disabled; its record stays, so a later
// Start tries it again.
bool AudioRecorderMix::Start() {
    DebugLog("AudioRecorderMix: Start()");
    if (CommandTarget* root = parent() ? RootServices::topOf(parent()) : nullptr) {
        AudioMixerSettingsCmd settings;
        root->execCommand(&settings);
    }
    int started = 0;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        AudioDeviceRec& record = *m_devices[i];
        if (!record.source)
            continue;
        const int sourceId = record.source->GetSourceId();
        // Needed on each start, because Stop disables the mixer id and creation enables it only
        // once.
        enableMixer(sourceId);
        if (record.source->Start()) {
            ++started;
            setCurAudioDeviceEnable(record.device.secondText, sourceId, true);
            logDevice("started.", int(i), record);
            continue;
        }
        logDevice("NOT started.", int(i), record);
        // Posted behind the enable notice of the same device, so the channel ends disabled.
        if (RootServices* root = RootServices::of(parent())) {
            auto disable = std::make_unique<DisableAudioDeviceMixerCmd>();
            disable->sourceId = sourceId;
            root->execCommandInQtThread(std::move(disable));
        }
        setCurAudioDeviceEnable(record.device.secondText, sourceId, false);
    }
    // The base class enters its started state only if some source really runs.
    if (started > 0) {
        AudioRecorderBase::Start();
        return true;
    }
    // Reached with an empty list as well as when each source refused to start.
    if (RootServices* root = parent() ? RootServices::of(parent()) : nullptr) {
        auto box = std::make_unique<MessageBoxCmd>(
            root->translate(kNoChannelsTitle), root->translate(kNoChannelsText), MessageBoxCmd::Ok, false, 0);
        box->large = true;
        root->execCommandInQtThread(std::move(box));
    }
    return false;
}

// Each mixer id is disabled before its source stops. A source that fails to stop is logged and
// does not change the result, which is true in any case.
bool AudioRecorderMix::Stop() {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        AudioDeviceRec& record = *m_devices[i];
        if (!record.source)
            continue;
        disableMixer(record.source->GetSourceId());
        logDevice(record.source->Stop() ? "stoped." : "NOT stoped.", int(i), record);
    }
    AudioRecorderBase::Stop();
    return true;
}

// A source that cannot prepare is only logged, since Start decides later whether it takes part.
bool AudioRecorderMix::PrepStart() {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->source && !m_devices[i]->source->PrepStart())
            logDevice("NOT PrepStart.", int(i), *m_devices[i]);
    }
    return true;
}

bool AudioRecorderMix::PrepStop() {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->source && !m_devices[i]->source->PrepStop())
            logDevice("NOT PrepStop.", int(i), *m_devices[i]);
    }
    return true;
}

// The sources are shut down but their records and channel entries stay in the lists; removing them
// is the job of the delete methods.
bool AudioRecorderMix::Destroy() {
    DebugLog("AudioRecorderMix::Destroy()");
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->source && !m_devices[i]->source->Destroy())
            logDevice("Error Destroy.", int(i), *m_devices[i]);
    }
    return AudioRecorderBase::Destroy();
}

// Reaches only the sources listed at this moment; CreateAudioDevice does not pass a format on to
// later ones. A refusal is logged and the result stays true.
bool AudioRecorderMix::SetFormat(int rate, SampleFormat format, int channels) {
    std::lock_guard<Mutex> hold(m_listLock);
    for (auto& record : m_devices) {
        if (record->source && !record->source->SetFormat(rate, format, channels))
            DebugLog("AudioRecorderMix: audio_recorder error SetFormat(%i, %i, %s)", rate, channels,
                     AudioFormatString(format));
    }
    return true;
}

// Applies to the sources already listed. CreateAudioDevice installs no callback, so call this
// after the devices are created.
void AudioRecorderMix::setCallback(void* userData, FrameCallback callback) {
    std::lock_guard<Mutex> hold(m_listLock);
    for (auto& record : m_devices) {
        if (record->source)
            record->source->setCallback(userData, callback);
    }
}

// One search with four modes: a device id wins over everything else; otherwise a position of 0 or
// more is an index, -1 takes the whole list and -2 matches by source id. Apart from -1, at most
// one record is taken, the first match. No match, including an index past the end, gives an empty
// result.
AudioRecorderMix::Records AudioRecorderMix::takeRecords(int position, const std::string* deviceId,
                                                        int sourceId) {
    Records taken;
    std::lock_guard<Mutex> hold(m_listLock);
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        const AudioDeviceRec& record = **it;
        const bool match = deviceId         ? record.device.secondText == *deviceId
                           : position >= 0  ? it - m_devices.begin() == position
                           : position == -1 ? true
                                            : record.source && record.source->GetSourceId() == sourceId;
        if (!match)
            continue;
        if (position == -1 && !deviceId) {
            // The whole vector moves out in one step at the first element, so the loop must not
            // continue with its iterator.
            taken = std::move(m_devices);
            m_devices.clear();
            return taken;
        }
        taken.push_back(std::move(*it));
        m_devices.erase(it);
        return taken;
    }
    return taken;
}

// Must be called without m_listLock, as DeleteCurAudioDevice takes it and destroying a source may
// wait for its device. The source id is read first because it is needed after the channel entry is
// gone.
void AudioRecorderMix::remove(Records records, bool bySourceId) {
    for (auto& record : records) {
        if (!record->source)
            continue;
        const int sourceId = record->source->GetSourceId();
        DebugLog(bySourceId
                     ? "AudioRecorderMix:DeleteAudioDeviceBySourceId (source_id = %d)(id = %s)(name = %s)"
                     : "AudioRecorderMix:DeleteAudioDevice (source_id = %d)(id = %s)(name = %s)",
                 sourceId, record->device.secondText, record->device.name);
        DeleteCurAudioDevice(record->device.secondText, sourceId);
        disableMixer(sourceId);
        // Destroys the source here, after the mixer has been told to let go of its id.
        record->source.reset();
    }
}

void AudioRecorderMix::DeleteAudioDevice(int position) {
    DebugLog("AudioRecorderMix: DeleteAudioDevice() enter");
    // Keeps -2 and below out of takeRecords, where they would mean a search by source id.
    if (position >= -1)
        remove(takeRecords(position, nullptr, 0), false);
    DebugLog("AudioRecorderMix: DeleteAudioDevice() leave");
}

// The position of 0 has no effect, since a device id takes precedence in takeRecords. If two
// records share the id, only the first goes.
void AudioRecorderMix::DeleteAudioDevice(const std::string& deviceId) {
    remove(takeRecords(0, &deviceId, 0), false);
}

void AudioRecorderMix::DeleteAudioDeviceBySourceId(int sourceId) {
    remove(takeRecords(-2, nullptr, sourceId), true);
}

// A source id of -1 addresses each listed source; any other value stops after the first match. The
// source's mute changes only if applyMute is set and the state differs.
void AudioRecorderMix::SetVolumeBySourceId(int sourceId, double volume, bool applyMute, bool mute) {
    for (auto& record : m_devices) {
        if (!record->source || (sourceId != -1 && record->source->GetSourceId() != sourceId))
            continue;
        if (applyMute && record->source->GetMute() != mute)
            record->source->SetMute(mute);
        record->source->SetVolume(volume);
        if (m_masterVolume)
            record->source->SetVolumeMaster(volume);
        setVolumeCurAudioDevice(record->device.secondText, sourceId, volume, mute);
        if (sourceId != -1)
            return;
    }
}

void AudioRecorderMix::SetMonoBySourceId(int sourceId, bool mono) {
    for (auto& record : m_devices) {
        if (!record->source || (sourceId != -1 && record->source->GetSourceId() != sourceId))
            continue;
        record->source->SetMono(mono);
        setMonoCurAudioDevice(record->device.secondText, sourceId, mono);
        if (sourceId != -1)
            return;
    }
}

// Changes the first source with this device id. The channel updates pass -1 because the source id
// is not part of the lookup here.
void AudioRecorderMix::SetVolumeByDeviceId(const std::string& deviceId, double volume, bool mute, bool mono) {
    for (auto& record : m_devices) {
        if (!record->source || record->device.secondText != deviceId)
            continue;
        record->source->SetVolume(volume);
        record->source->SetMute(mute);
        record->source->SetMono(mono);
        setVolumeCurAudioDevice(deviceId, -1, volume, mute);
        setMonoCurAudioDevice(deviceId, -1, mono);
        return;
    }
}

// With no matching source the result is 0.0 and `mute` keeps the caller's value, so preset it.
double AudioRecorderMix::GetVolumeBySourceId(int sourceId, bool& mute) {
    std::lock_guard<Mutex> hold(m_listLock);
    for (auto& record : m_devices) {
        if (record->source && record->source->GetSourceId() == sourceId) {
            mute = record->source->GetMute();
            return record->source->GetVolume();
        }
    }
    return 0.0;
}

// Reports the first record's source id, or 0 if that record has no source. On an empty list
// `sourceId` is left as it was.
bool AudioRecorderMix::isDeviceExists(int& sourceId) {
    std::lock_guard<Mutex> hold(m_listLock);
    if (m_devices.empty())
        return false;
    sourceId = m_devices.front()->source ? m_devices.front()->source->GetSourceId() : 0;
    return true;
}

// Copies the pointers, not the entries: the caller shares them with this object and sees later
// volume, mute and enable changes.
void AudioRecorderMix::GetAudioDevicesList(std::vector<std::shared_ptr<AudioCurDevice>>& list) {
    std::lock_guard<Mutex> hold(m_listLock);
    list = m_channels;
}

// Takes no lock, so the caller must hold m_listLock. A source id of -1 matches on the device id
// alone and yields the first such channel.
std::shared_ptr<AudioCurDevice> AudioRecorderMix::curDevice(const std::string& deviceId, int sourceId) {
    for (auto& channel : m_channels) {
        if (channel->deviceId == deviceId && (sourceId == -1 || channel->sourceId == sourceId))
            return channel;
    }
    return nullptr;
}

// The entry begins as enabled although nothing runs yet; Start corrects it to false for a source
// that does not start.
void AudioRecorderMix::CreateCurAudioDevice(const std::string& deviceId, int sourceId, double volume,
                                            bool mute, const std::string& name, int type, bool mono) {
    auto channel = std::make_shared<AudioCurDevice>();
    *channel = AudioCurDevice{deviceId, name, type, sourceId, true, volume, mute, mono};
    std::lock_guard<Mutex> hold(m_listLock);
    m_channels.push_back(std::move(channel));
}

// Both ids must match exactly; -1 is no wildcard here, unlike in curDevice.
void AudioRecorderMix::DeleteCurAudioDevice(const std::string& deviceId, int sourceId) {
    std::lock_guard<Mutex> hold(m_listLock);
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        if ((*it)->deviceId == deviceId && (*it)->sourceId == sourceId) {
            m_channels.erase(it);
            return;
        }
    }
}

void AudioRecorderMix::setCurAudioDeviceEnable(const std::string& deviceId, int sourceId, bool enabled) {
    std::lock_guard<Mutex> hold(m_listLock);
    for (auto& channel : m_channels) {
        if (channel->deviceId == deviceId && channel->sourceId == sourceId) {
            channel->enabled = enabled;
            return;
        }
    }
}

void AudioRecorderMix::setVolumeCurAudioDevice(const std::string& deviceId, int sourceId, double volume,
                                               bool mute) {
    std::lock_guard<Mutex> hold(m_listLock);
    if (auto channel = curDevice(deviceId, sourceId)) {
        channel->volume = volume;
        channel->mute = mute;
    }
}

void AudioRecorderMix::setMonoCurAudioDevice(const std::string& deviceId, int sourceId, bool mono) {
    std::lock_guard<Mutex> hold(m_listLock);
    if (auto channel = curDevice(deviceId, sourceId))
        channel->mono = mono;
}

void AudioRecorderMix::ClearCurAudioDevice() {
    std::lock_guard<Mutex> hold(m_listLock);
    m_channels.clear();
}
