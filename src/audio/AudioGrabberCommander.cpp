/*
 * Collects the audio frames that recording devices deliver, keeps them in a bounded queue and
 * sends them downstream on each frame tick, filling gaps with silence. Devices reach the queue
 * through callbackSetData and AddPacket; a tick goes from ReceiveCommandPacket through onTick to
 * ProcessAudioQueue, which takes frames in batches. Starting and stopping are split in two: the
 * packet handlers post a command to the GUI thread and wait on an event, while the matching
 * "Handler" methods build or tear down the mix there. The queue and its running duration belong to
 * m_queue_mutex and the mix pointer to m_mix_mutex, while the stream position shared by
 * noteDelivered and sendSilence keeps timestamps continuous.
 */
#include "audio/AudioGrabberCommander.h"
#include "audio/GetAudioDeviceInfCmd.h"

#include "Control/AudioFrame.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SinkCommander.h"
#include "Control/SystemTime.h"
#include "audio/AudioFormat.h"
#include "audio/AudioRecorderMix.h"
#include "audio/MixerCommander.h"
#include "audio/PreviewAudioCommander.h"
#include "audio/SystemAudioDevices.h"
#include "capture/FrameGrabberCommander.h"
#include "capture/SourceTimeOut.h"
#include "settings/BroadcastFrameRate.h"
#include "settings/QuorvinSettings.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Posted by checkAbsence when no real frame has come through for longer than the absence bound.
constexpr int kNoAudioErrorCode = 6;
// Posted when the GUI thread does not answer the start request in time, and also when the mix
// itself fails to start.
constexpr int kOpenAudioErrorCode = 3;

// Default for the environment's runLater hook. The application object is the timer's context, so
// the work runs on that object's thread and is dropped if the application is destroyed first.
// Without an application the work runs synchronously on the caller's thread, before this function
// returns.
void runLaterOnGuiThread(int ms, std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(ms, app, std::move(work));
        return;
    }
    DebugLog("AudioGrabberCommander: no event loop, the deferred work runs now");
    work();
}

// Duration of a PCM frame in ms; 0 for a frame that cannot be measured.
double durationMs(const AudioFrame& frame) {
    // The zero keeps the division below defined, and lets the queue add and later subtract the
    // same amount for such a frame.
    if (frame.sampleRate <= 0 || frame.channels <= 0)
        return 0;
    // sampleCount is per channel, so the channel count does not enter: 441 samples at 44100 Hz
    // last 10 ms, mono or stereo.
    return double(frame.sampleCount) * 1000.0 / double(frame.sampleRate);
}

} // namespace

// Builds the four child commanders and registers them in the command tree. No mix exists yet;
// initialize makes the first one.
AudioGrabberCommander::AudioGrabberCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = kCommanderKind;
    // An empty environment makes setEnvironment fill in the system defaults, so the hooks it
    // checks can be called from here on without a test.
    setEnvironment({});
    // Each child is held twice: the slot owns it and the tree refers to it. The destructor has to
    // undo both.
    auto keep = [this](std::shared_ptr<CommandTarget>& slot, CommandTarget* child) {
        slot.reset(child);
        addCommandTarget(child);
    };
    keep(m_mixer, new MixerCommander(this, "MixerCommander"));
    keep(m_frame_grabber, new FrameGrabberCommander(this, "FrameGrabberCommander"));
    keep(m_sink, new SinkCommander(this, "SinkCommander"));
    keep(m_preview, new PreviewAudioCommander(this, "PreviewCommander"));
    // The lambda reads the frame rate and m_packet_memory when it is called, not now, so it sees
    // the memory that initialize sets later. When no rate is known, FrameClockStart keeps its own
    // default.
    static_cast<FrameGrabberCommander*>(m_frame_grabber.get())->setStartSource([this] {
        FrameClockStart start;
        if (const double fps = broadcastFps(); fps > 0)
            start.fps = fps;
        start.audioTestRunning = true;
        start.packetMemory = m_packet_memory;
        return start;
    });
}

AudioGrabberCommander::~AudioGrabberCommander() {
    // Done first, while the children and the mix still exist.
    if (m_settings_replaced)
        RestoreSomeSetting();
    // Each child's thread is ended before the child leaves the tree, and its slot is released
    // last, so the pointer stays valid through both calls.
    for (auto* slot : {&m_preview, &m_mixer, &m_sink, &m_frame_grabber}) {
        if (CommandTarget* child = slot->get()) {
            child->TerminateThread(false);
            removeCommandTarget(child);
        }
        slot->reset();
    }
    // The tree above may be going too: the mix tells nobody of its channels' end.
    if (m_audio_mix)
        m_audio_mix->Setparent(nullptr);
    // The mix goes before the queue because its callback fills the queue; frames added up to that
    // point are then deleted by clearQueue.
    replaceMix(nullptr);
    clearQueue();
}

// Replaces the hooks to the outside world, giving each empty one among now, systemInputs,
// defaultInputName and runLater its system default. makeRecorder may stay empty and is handed to
// the mix as it is. A mix made earlier keeps the factory it got from makeMix.
void AudioGrabberCommander::setEnvironment(Environment environment) {
    if (!environment.now)
        environment.now = [] { return GetSystemTimeMillisec(); };
    if (!environment.systemInputs)
        environment.systemInputs = [](std::vector<AudioDeviceEntry>& list) { AppendSystemAudioDevices(list); };
    if (!environment.defaultInputName)
        environment.defaultInputName = [] { return DefaultSystemAudioInputName(); };
    if (!environment.runLater)
        environment.runLater = runLaterOnGuiThread;
    m_env = std::move(environment);
}

// Frames per second of the current settings level, or 0 when there are no settings or no positive
// frame duration. Callers take 0 as "leave the default rate alone".
double AudioGrabberCommander::broadcastFps() {
    // A multi-quality level broadcasts at its highest profile's rate.
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* settingsRoot = root ? root->settingsRoot() : nullptr;
    if (!settingsRoot)
        return 0;
    int level = settingsRoot->GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = settingsRoot->GetHighestProfileForMultiQualityLevel(level);
    long frameDuration = 0;
    long timeScale = 0;
    GetSettingsBroadcastFrameRate(frameDuration, timeScale, settingsRoot->GetGlobal(),
                                  settingsRoot->GetGeneralLevel(level), *RootServices::topOf(this));
    // The rate is stored as a fraction: a time scale of 30000 with a frame duration of 1001 gives
    // about 29.97.
    return frameDuration > 0 ? double(timeScale) / double(frameDuration) : 0;
}

// Without root services the source text itself is returned, so progress messages still have words.
QString AudioGrabberCommander::translate(const char* text) {
    RootServices* root = RootServices::of(this);
    return root ? root->translate(text) : QString::fromUtf8(text);
}

// Runs the command from the top of the tree on the calling thread and before returning, so the
// command may live on the caller's stack. Does nothing when there is no top.
void AudioGrabberCommander::execOnRoot(Command& command) {
    if (CommandTarget* top = RootServices::topOf(this))
        top->execCommand(&command);
}

// Hands the command to the GUI thread together with its ownership. Without root services the
// command is destroyed here and nothing runs.
void AudioGrabberCommander::post(std::unique_ptr<Command> command) {
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::move(command));
}

// Returns a mix that is neither started nor visible to other threads. Callers set the callback,
// and the frame rate and start time where needed, before replaceMix publishes it.
std::unique_ptr<AudioRecorderMix> AudioGrabberCommander::makeMix() {
    auto mix = std::make_unique<AudioRecorderMix>();
    mix->Setparent(this);
    mix->setRecorderFactory(m_env.makeRecorder);
    return mix;
}

// Installs a new mix, or none, and disposes of the old one. Only the pointer swap happens under
// m_mix_mutex; stopping and deleting the old mix come after the lock is released, so they do not
// hold up a tick or another caller waiting for the mix.
void AudioGrabberCommander::replaceMix(std::unique_ptr<AudioRecorderMix> mix) {
    std::unique_ptr<AudioRecorderMix> old;
    {
        std::lock_guard<Mutex> hold(m_mix_mutex);
        old = std::move(m_audio_mix);
        m_audio_mix = std::move(mix);
    }
    // Out of reach of the ticks now; the channel records the mixer window holds are shared.
    if (old && old->isStarted())
        old->Stop();
    old.reset();
}

// The answer can be outdated as soon as the lock is released. Code that goes on to use the mix
// must test the pointer under its own lock, as onTick does.
bool AudioGrabberCommander::hasMix() {
    std::lock_guard<Mutex> hold(m_mix_mutex);
    return m_audio_mix != nullptr;
}

// Copies each channel's state under the lock, so the caller can walk the result without holding
// the mix. The list is empty when there is no mix.
std::vector<AudioGrabberCommander::SourceState> AudioGrabberCommander::sources() {
    std::vector<SourceState> result;
    std::lock_guard<Mutex> hold(m_mix_mutex);
    if (!m_audio_mix)
        return result;
    std::vector<std::shared_ptr<AudioCurDevice>> channels;
    m_audio_mix->GetAudioDevicesList(channels);
    for (const auto& channel : channels) {
        bool mute = channel->mute;
        const double volume = m_audio_mix->GetVolumeBySourceId(channel->sourceId, mute);
        result.push_back({channel->deviceId, channel->sourceId, channel->type, volume, mute, channel->mono,
                          channel->enabled});
    }
    return result;
}

void AudioGrabberCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Audio Recording"));
    execOnRoot(progress);
    CommandTarget::initialize();
    loadSourceList();
    RootServices* root = RootServices::of(this);
    m_packet_memory = root ? root->packetMemory() : nullptr;
    m_source_time_out = SourceTimeOutMs(root, "AudioGrabberCommander");
    // This mix lets the devices be listed before any broadcast; it is not started here. It is
    // installed before loadAudioDevices runs, the same order as at broadcast start, where the
    // device count is read from the mix after loading.
    auto mix = makeMix();
    mix->setCallback(this, &AudioGrabberCommander::callbackSetData);
    replaceMix(std::move(mix));
    int next = 0;
    loadAudioDevices(next, "", "", false);
}

// Dispatches the commands meant for the grabber. The first switch decides whether the command is
// logged and the second does the work, so a new command needs a case in both or it runs without
// log lines. Handled or not, every non-null command then goes on to CommandTarget::execCommand.
void AudioGrabberCommander::execCommand(Command* command) {
    if (!command)
        return;
    const int type = command->type();
    // These commands are handled like the others but leave no enter and leave lines in the log.
    const bool quiet = type == SetVolAudioDeviceCmd::kTypeId || type == SetMonoAudioDeviceCmd::kTypeId ||
                       type == UpdateMasterVolAudioCmd::kTypeId || type == DisplayDebugInfoCmd::kTypeId;
    bool handled = true;
    switch (type) {
    case StartBroadcastFinishedCmd::kTypeId:
    case StopBroadcastFinishedCmd::kTypeId:
    case StopBroadcastBreakSourceCmd::kTypeId:
    case ShowAudioMixerCmd::kTypeId:
    case CreateAudioDeviceCmd::kTypeId:
    case DeleteAudioDeviceCmd::kTypeId:
    case SetVolAudioDeviceCmd::kTypeId:
    case SetMonoAudioDeviceCmd::kTypeId:
    case UpdateMasterVolAudioCmd::kTypeId:
    case GetAllAudioDevicesCmd::kTypeId:
    case GetAllAudioDeviceCountCmd::kTypeId:
    case GetAudioDeviceListCmd::kTypeId:
    case GetAudioDeviceInfCmd::kTypeId:
    case BroadcastingModeCmd::kTypeId:
    case StartAudioPacketInMainThreadCmd::kTypeId:
    case StopAudioPacketInMainThreadCmd::kTypeId:
    case SaveAudioMixerDevicesCmd::kTypeId:
    case AudioMixSetCmd::kTypeId:
    case AudioRecordingCaptureManagerEnableCheckCmd::kTypeId:
    case AudioGrabberStartForSettingCmd::kTypeId:
    case AudioGrabberStopForSettingCmd::kTypeId:
    case DisplayDebugInfoCmd::kTypeId:
    case AudioDevicesChangedCmd::kTypeId:
    case SelectedDeviceChangedCmd::kTypeId:
    case QuitCmd::kTypeId:
        break;
    default:
        handled = false;
    }
    if (handled && !quiet)
        logHandlerEnter(command);
    switch (type) {
    case StartBroadcastFinishedCmd::kTypeId:
        m_start_finished_event.Notify();
        break;
    case StopBroadcastFinishedCmd::kTypeId:
        onStopBroadcastFinishedCmd();
        break;
    // Sets the latest timestamp AddPacket still accepts. With a cutOffMs of 500 and a clock at
    // 10000, a frame stamped 10500 is queued and one stamped 10501 is deleted. The lock is the one
    // AddPacket holds when it reads the limit.
    case StopBroadcastBreakSourceCmd::kTypeId: {
        std::lock_guard<Mutex> hold(m_queue_mutex);
        m_stop_cut_off_time = now() + m_timing.cutOffMs;
        break;
    }
    case ShowAudioMixerCmd::kTypeId:
        m_mixer_from_settings = static_cast<ShowAudioMixerCmd*>(command)->stopGrabberOnClose;
        break;
    case CreateAudioDeviceCmd::kTypeId:
        onCreateAudioDeviceCmd(command);
        break;
    case DeleteAudioDeviceCmd::kTypeId:
        onDeleteAudioDeviceCmd(command);
        break;
    case SetVolAudioDeviceCmd::kTypeId:
        onSetVolAudioDeviceCmd(command);
        break;
    case SetMonoAudioDeviceCmd::kTypeId:
        onSetMonoAudioDeviceCmd(command);
        break;
    case UpdateMasterVolAudioCmd::kTypeId:
        onUpdateMasterVolAudioCmd();
        break;
    case GetAllAudioDevicesCmd::kTypeId:
        onGetAllAudioDevicesCmd(command);
        break;
    case GetAllAudioDeviceCountCmd::kTypeId:
        onGetAllAudioDeviceCountCmd(command);
        break;
    case GetAudioDeviceListCmd::kTypeId:
        onGetAudioDeviceListCmd(command);
        break;
    case GetAudioDeviceInfCmd::kTypeId:
        onGetAudioDeviceInfCmd(command);
        break;
    case BroadcastingModeCmd::kTypeId:
        m_broadcasting_mode.exchange(static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode);
        break;
    // The event is signalled after the handler has returned, because the thread waiting in
    // OnStartCommandPacket carries on as soon as it is set.
    case StartAudioPacketInMainThreadCmd::kTypeId:
        OnStartCommandPacketHandler();
        m_main_thread_event.Notify();
        break;
    case StopAudioPacketInMainThreadCmd::kTypeId:
        // The exchange lets one stop request per start do the teardown. A request that finds no
        // capture running, for example because recording is disabled, skips it.
        if (m_capture_running.exchange(false))
            OnStopCommandPacketHandler();
        // Signalled even when there was nothing to stop; otherwise OnStopCommandPacket would wait
        // for its whole time-out.
        m_main_thread_event.Notify();
        break;
    case SaveAudioMixerDevicesCmd::kTypeId:
        saveAudioDevices();
        break;
    case AudioMixSetCmd::kTypeId: {
        const bool autoMix = static_cast<AudioMixSetCmd*>(command)->autoMix;
        // Takes effect for the next frames taken from the queue. The stored setting is what the
        // next broadcast start reads back.
        m_auto_mix = autoMix;
        if (RootServices* root = RootServices::of(this); root && root->settingsRoot())
            root->settingsRoot()->GetGlobal()->SetItemValue("AudioAutoMix", settings::XmlValue(autoMix));
        break;
    }
    case AudioRecordingCaptureManagerEnableCheckCmd::kTypeId:
        onAudioRecordingCaptureManagerEnableCheckCmd(command);
        break;
    case AudioGrabberStartForSettingCmd::kTypeId:
        onAudioGrabberStartForSettingCmd(command);
        break;
    case AudioGrabberStopForSettingCmd::kTypeId:
        onAudioGrabberStopForSettingCmd();
        break;
    case DisplayDebugInfoCmd::kTypeId:
        m_display_debug_info = static_cast<DisplayDebugInfoCmd*>(command)->show;
        break;
    case AudioDevicesChangedCmd::kTypeId: {
        auto* changed = static_cast<AudioDevicesChangedCmd*>(command);
        onAudioDevicesChangedCmd(changed->connected, changed->attempt);
        break;
    }
    case SelectedDeviceChangedCmd::kTypeId:
        onSelectedDeviceChangedCmd();
        break;
    default:
        break;
    }
    if (handled && !quiet)
        logHandlerLeave(command);
    CommandTarget::execCommand(command);
}

// Packets arriving from upstream pass straight through, without entering the queue that the
// devices fill.
void AudioGrabberCommander::ReceivePacket(Packet* packet, int) {
    SendPacket(packet, kOutputPin);
}

void AudioGrabberCommander::ReceiveCommandPacket(Packet* packet, int) {
    if (!packet)
        return;
    // The kind is tested first because the cast to CommandPacket is valid for that kind alone.
    if (packet->kind == Packet::CommandPacketKind &&
        static_cast<CommandPacket*>(packet)->code == CommandPacket::FrameTick) {
        onTick();
        // A tick ends here: it is deleted and not passed on, unlike other command packets, which
        // go to the base class.
        delete packet;
        return;
    }
    CommandTarget::ReceiveCommandPacket(packet, kOutputPin);
}

// Must be called before the request is posted. A reset after posting could wipe out an answer that
// has already come, and the wait would then run to its time-out.
void AudioGrabberCommander::armMainThreadEvent() {
    m_main_thread_event.Reset();
}

bool AudioGrabberCommander::waitForMainThread() {
    // Once the program quits the GUI thread runs no request: the wait ends then, and the
    // destructor closes the devices still open.
    GuiAnswers::Watch quit(RootServices::guiAnswersOf(this), m_main_thread_event);
    return m_main_thread_event.Wait(m_source_time_out);
}

// Posts the start request to the GUI thread and waits for the answer, for at most
// m_source_time_out ms.
void AudioGrabberCommander::OnStartCommandPacket(Packet* startPacket) {
    CommandTarget::OnStartCommandPacket(startPacket);
    auto progress = std::make_unique<ShowStartingProgressCmd>();
    progress->text = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Starting Audio Grabbing"));
    post(std::move(progress));
    armMainThreadEvent();
    // The GUI part never reads the packet: after a time-out it may be gone.
    post(std::make_unique<StartAudioPacketInMainThreadCmd>());
    // A time-out does not abort the start: the error is posted and the method returns, while the
    // request already posted may still run later.
    if (!waitForMainThread()) {
        DebugLog("AudioGrabberCommander::OnStartCommandPacket - error while waiting for audio started event (%dms)",
                 m_source_time_out);
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = kOpenAudioErrorCode;
        post(std::move(error));
    }
}

// The GUI-thread half of the start. It resets the counters and clocks of the previous run first,
// then publishes a new mix, loads its devices and starts it, so frames from the new mix meet fresh
// state.
void AudioGrabberCommander::OnStartCommandPacketHandler() {
    DebugLog("AudioGrabberCommander::StartBroadcast");
    RootServices* root = RootServices::of(this);
    m_need_log = root && root->globalBoolSetting("source_log", false);
    m_display_debug_info = root && root->globalBoolSetting("display_debug_info", false);
    const double start = now();
    // Counting quiet time from the start gives the devices silenceAfterMs to deliver before onTick
    // begins to fill in silence.
    m_last_delivery_time = start;
    m_start_time = start;
    {
        std::lock_guard<Mutex> hold(m_queue_mutex);
        // A negative limit switches off the cut-off that an earlier stop may have left.
        m_stop_cut_off_time = -1.0;
    }
    // No queue has this size, so the first size is shown whatever it is.
    m_last_shown_queue_size = -1;
    m_tick_count = 0;
    m_silence_count = 0;
    // Negative means nothing has been handed on yet; sendSilence then begins at the start time.
    m_audio_end_time = -1.0;
    // Rate, channels and format for silence sent before any real frame has set them.
    m_last_rate = 44100;
    m_last_channels = 1;
    m_last_format = SampleFormat::Int16Le;
    m_last_real_frame_time = start;
    m_absence_reported = false;
    // m_capture_running is not set on this path, so a later stop request has no mix to tear down.
    if (!root || !root->audioRecordEnabled())
        return;
    AudioMixerSettingsCmd mixerSettings;
    execOnRoot(mixerSettings);
    m_auto_mix = root->globalBoolSetting("AudioAutoMix", true);
    const int effect = root->globalIntSetting("effect_mode", 0);
    // Maps the stored effect mode to the broadcasting mode: 2 gives 1, 3 gives 2, 4 stays 4 and
    // anything else gives 0. Of these, ApplyBroadcatingMode acts on 1 alone.
    m_broadcasting_mode = effect == 2 ? 1 : effect == 3 ? 2 : effect == 4 ? 4 : 0;
    m_device_change_pending = false;
    auto mix = makeMix();
    if (const double fps = broadcastFps(); fps > 0)
        mix->SetVideoFPS(fps);
    mix->setCallback(this, &AudioGrabberCommander::callbackSetData);
    m_device_started_time = now();
    // Converts milliseconds to units of 100 ns: 2.5 ms becomes 25000.
    mix->SetAudioStartTime(int64_t(m_device_started_time * 10000.0));
    mix->SetNeedLog(m_need_log.load());
    replaceMix(std::move(mix));

    // Held until the method returns, so loading, the fallback below and the start count as one
    // change of the device list. m_mix_mutex is taken inside it; code needing both should keep
    // that order.
    std::lock_guard<Mutex> devices(m_devices_mutex);
    int next = 0;
    loadAudioDevices(next, "", "", false);
    bool empty = true;
    {
        std::lock_guard<Mutex> hold(m_mix_mutex);
        empty = !m_audio_mix || m_audio_mix->deviceCount() == 0;
    }
    // With no device loaded, the current camera and screen serve as sources, at their stored
    // volumes. They are created unstarted because the mix is started as a whole below.
    if (empty)
        createCameraAndScreenAudio(next, false, true);
    bool started = false;
    {
        std::lock_guard<Mutex> hold(m_mix_mutex);
        started = m_audio_mix && m_audio_mix->Start();
    }
    if (!started) {
        DebugLog("AudioGrabberCommander: Starting audio error");
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = kOpenAudioErrorCode;
        post(std::move(error));
    }
    // Set even when Start failed, so that the later stop request still saves the devices and
    // removes the mix.
    m_capture_running = true;
}

// Creates audio devices for the current camera and screen, skipping an empty key and one that
// already exists. The index `next` advances just for those created, so the caller can go on
// numbering from it.
void AudioGrabberCommander::createCameraAndScreenAudio(int& next, bool start, bool storedVolumes) {
    RootServices* root = RootServices::of(this);
    auto create = [&](const std::string& key, const char* volumeKey, const char* muteKey) {
        if (key.empty() || isDeviceExists(key))
            return;
        double volume = 1.0;
        bool mute = false;
        if (storedVolumes && root && root->settingsRoot()) {
            auto global = root->settingsRoot()->GetGlobal();
            // Volumes are stored in thousandths: 750 gives 0.75.
            volume = double(global->GetItemValue(volumeKey).ToUInt(0)) / 1000.0;
            mute = global->GetItemValue(muteKey).ToBool(false);
        }
        CreateAudioDeviceCmd create(key, next, start, volume, mute, false);
        execOnRoot(create);
        ++next;
    };
    create(currentCameraKey(), "AudioVolCam", "AudioMuteCam");
    create(currentScreenKey(), "AudioVolScreen", "AudioMuteScreen");
}

// Hands on what is still queued, flushes the mixer, and then has the GUI thread stop the devices.
// The order matters: once the stop request runs, its handler deletes whatever is left in the
// queue. The base class handles the stop last, after the final frames have been sent.
void AudioGrabberCommander::OnStopCommandPacket() {
    DebugLog("AudioGrabberCommander::OnStopCommandPacket() enter");
    auto progress = std::make_unique<ShowStoppingProgressCmd>();
    progress->text = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Stopping Audio Capturing"));
    post(std::move(progress));
    ProcessAudioQueue(kStopDrain);
    AudioMixerFlushCmd flush;
    execOnRoot(flush);
    armMainThreadEvent();
    post(std::make_unique<StopAudioPacketInMainThreadCmd>());
    if (!waitForMainThread())
        DebugLog("AudioGrabberCommander::OnStopCommandPacket - error while waiting for audio stopped event");
    DebugLog("AudioGrabberCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// The GUI-thread half of the stop. Devices are stopped first, the device list is saved while the
// mix is still installed, and the queue is cleared at the end, when the mix that fed it is gone.
void AudioGrabberCommander::OnStopCommandPacketHandler() {
    DebugLog("AudioGrabberCommander::StopBroadcast Enter");
    {
        std::lock_guard<Mutex> hold(m_mix_mutex);
        if (m_audio_mix) {
            m_audio_mix->Stop();
            DebugLog("AudioGrabberCommander::StopBroadcast Stoped Audio record");
        }
    }
    saveAudioDevices();
    replaceMix(nullptr);
    DebugLog("AudioGrabberCommander::StopBroadcast Deleted Audio record");
    clearQueue();
    DebugLog("AudioGrabberCommander::StopBroadcast Leave");
}

// The mix's delivery callback; context is the commander given to setCallback. It takes over the
// frame in every case: an empty one is deleted and gives false, so the caller must not touch the
// frame after either result.
bool AudioGrabberCommander::callbackSetData(void* context, AudioFrame* frame) {
    if (!frame)
        return false;
    if (!frame->data || frame->length == 0) {
        delete frame;
        return false;
    }
    frame->format = AudioFrame::Format::Pcm;
    static_cast<AudioGrabberCommander*>(context)->AddPacket(frame);
    return true;
}

// Takes ownership of the packet and queues it, or deletes it when it is unusable or past the stop
// limit. It runs on device threads, so the queue, its duration and the limit are used under
// m_queue_mutex.
void AudioGrabberCommander::AddPacket(Packet* packet) {
    if (!packet)
        return;
    if (packet->kind == Packet::AudioFrameKind) {
        const auto* frame = static_cast<AudioFrame*>(packet);
        // Refused at the door because later steps divide by the rate, and noteDelivered makes both
        // values the format of the silence that follows.
        if (frame->channels <= 0 || frame->sampleRate <= 0) {
            // The exchange lets one caller log this even when several device threads deliver bad
            // frames at once.
            if (!m_bad_frame_logged.exchange(true))
                DebugLog("AudioGrabberCommander: frame refused (channels %d, rate %d)", frame->channels,
                         frame->sampleRate);
            delete packet;
            return;
        }
    }
    int size = 0;
    {
        std::lock_guard<Mutex> hold(m_queue_mutex);
        if (m_stop_cut_off_time > -1.0 && packet->time > m_stop_cut_off_time) {
            delete packet;
            return;
        }
        // Packets of other kinds add no duration, so the bound in trimQueue measures audio alone.
        if (packet->kind == Packet::AudioFrameKind)
            m_queued_ms += durationMs(*static_cast<AudioFrame*>(packet));
        m_frame_queue.push_back(packet);
        trimQueue();
        size = int(m_frame_queue.size());
        // The atomic copy lets onTick read the queue length without taking the lock.
        m_queued_count.store(size);
    }
    // Done after the lock is released, since the command runs through the whole tree on this
    // device thread. Text is sent just when the size has changed.
    if (m_display_debug_info.load() && size != m_last_shown_queue_size.load()) {
        DisplayTextCmd text;
        text.text = QStringLiteral("Audio queue: %1").arg(size);
        text.line = 3;
        text.textColour = 0xff000000;
        text.backgroundColour = -1;
        execOnRoot(text);
        m_last_shown_queue_size = size;
    }
}

void AudioGrabberCommander::clearQueue() {
    std::lock_guard<Mutex> hold(m_queue_mutex);
    for (Packet* packet : m_frame_queue)
        delete packet;
    m_frame_queue.clear();
    m_queued_count.store(0);
    m_queued_ms = 0;
}

void AudioGrabberCommander::trimQueue() {
    // Under m_queue_mutex. A queue nobody drains keeps at most the bound of audio.
    unsigned dropped = 0;
    // The newest packet stays even if it alone exceeds the bound. With a bound of 1000 ms and 10
    // ms frames, a queue of 1005 ms loses one frame and stands at 995 ms.
    while (m_queued_ms > m_timing.queueBoundMs && m_frame_queue.size() > 1) {
        Packet* oldest = m_frame_queue.front();
        m_frame_queue.pop_front();
        if (oldest->kind == Packet::AudioFrameKind)
            m_queued_ms -= durationMs(*static_cast<AudioFrame*>(oldest));
        delete oldest;
        ++dropped;
    }
    if (dropped > 0)
        m_queue_overflow_log.log("AudioGrabberCommander: audio queue above %.0f ms, oldest frames dropped",
                                 m_timing.queueBoundMs);
}

// Moves up to `most` packets from the queue into the caller's array and returns how many; the
// caller then owns them. Time shift and muting are applied after the lock is released, when no
// other thread can reach these packets.
int AudioGrabberCommander::takeFrames(Packet** frames, int most) {
    int taken = 0;
    {
        // One lock for the whole batch: the device threads meet the tick once, not once a frame.
        std::lock_guard<Mutex> hold(m_queue_mutex);
        while (taken < most && !m_frame_queue.empty()) {
            Packet* packet = m_frame_queue.front();
            m_frame_queue.pop_front();
            if (packet->kind == Packet::AudioFrameKind)
                m_queued_ms -= durationMs(*static_cast<AudioFrame*>(packet));
            frames[taken++] = packet;
        }
        // Repeated adding and subtracting of fractions leaves small rounding errors; an empty
        // queue resets the sum so that they do not build up.
        if (m_queued_ms < 0 || m_frame_queue.empty())
            m_queued_ms = 0;
        m_queued_count.store(int(m_frame_queue.size()));
    }
    const bool test = m_setting_test_running.load();
    const double testStart = test ? m_start_time.load() : 0.0;
    const bool autoMix = m_auto_mix.load();
    for (int k = 0; k < taken; ++k) {
        // During the settings test, stamps count from the test's start: with a start at 5000, a
        // frame stamped 5200 leaves with 200. sendSilence applies the same offset, so both kinds
        // of frame share one time line.
        if (test)
            frames[k]->time -= testStart;
        if (autoMix && frames[k]->kind == Packet::AudioFrameKind)
            ApplyBroadcatingMode(static_cast<AudioFrame*>(frames[k]));
    }
    return taken;
}

// In broadcasting mode 1 with automatic mixing on, marks every frame as muted unless it comes from
// a capture input or is silence. The frame is still delivered, so the stream's timing is
// unchanged.
void AudioGrabberCommander::ApplyBroadcatingMode(AudioFrame* frame) {
    if (!frame || !m_auto_mix.load() || m_broadcasting_mode.load() != 1)
        return;
    if (frame->sourceType != AudioFrame::Source::CaptureInput && frame->sourceType != AudioFrame::Source::Silence)
        frame->mute = true;
}

// Records where the delivered audio ends and in which format, for sendSilence to continue from. A
// 10 ms frame stamped 200 sets the end to 210; the stamp has already been shifted by takeFrames.
void AudioGrabberCommander::noteDelivered(const AudioFrame& frame) {
    m_last_rate = frame.sampleRate;
    m_last_channels = frame.channels;
    m_last_format = frame.sampleFormat;
    m_audio_end_time = frame.time + durationMs(frame);
}

// Sends up to `count` queued packets downstream and returns how many went out. A count of 100 is
// taken as batches of 64 and 36. It stops early when the queue runs empty.
int AudioGrabberCommander::ProcessAudioQueue(int count) {
    constexpr int kBatch = 64;
    Packet* batch[kBatch];
    int sent = 0;
    bool real = false;
    while (sent < count) {
        const int taken = takeFrames(batch, std::min(kBatch, count - sent));
        if (taken == 0)
            break;
        for (int k = 0; k < taken; ++k) {
            Packet* packet = batch[k];
            // Empty packets are deleted without being counted, so they neither use up the limit
            // nor make onTick believe that audio was delivered.
            if (!packet->data || packet->length == 0) {
                delete packet;
                continue;
            }
            if (packet->kind == Packet::AudioFrameKind) {
                const auto& frame = *static_cast<AudioFrame*>(packet);
                // Must come before SendPacket, which passes the packet on; the frame may not be
                // read after that.
                noteDelivered(frame);
                real = real || frame.sourceType != AudioFrame::Source::Silence;
            }
            SendPacket(packet, kOutputPin);
            ++sent;
        }
    }
    // Silence does not reset the absence clock. The time is the moment of delivery, not the
    // frame's stamp, which may be shifted during a test.
    if (real)
        m_last_real_frame_time = now();
    return sent;
}

// One step of the delivery clock: reports the queue length every tenth tick, then drains the
// queue. Silence and the absence check are reached just when nothing could be sent.
void AudioGrabberCommander::onTick() {
    ++m_tick_count;
    const int size = m_queued_count.load();
    if (m_tick_count % 10 == 0) {
        auto notice = std::make_unique<NotifyAudioGrabberQueueSizeCmd>();
        notice->queueSize = size;
        post(std::move(notice));
    }
    if (size > 50)
        m_queue_length_log.log("AudioGrabberCommander:: To many audio frames in queue (%d) !!", size);
    const double tickTime = now();
    if (ProcessAudioQueue(kTickDrain) > 0) {
        m_last_delivery_time = tickTime;
        return;
    }
    const double quiet = tickTime - m_last_delivery_time.load();
    // sendSilence does not move m_last_delivery_time, so once this limit is passed each further
    // tick fills the gap up to its own time, until a queued packet is sent again.
    if (quiet > m_timing.silenceAfterMs) {
        int sourceId = 0;
        bool exists = false;
        {
            // The lock covers the lookup alone and is released before silence is sent downstream.
            std::lock_guard<Mutex> hold(m_mix_mutex);
            exists = m_audio_mix && m_audio_mix->isDeviceExists(sourceId);
        }
        if (exists) {
            if (++m_silence_count % 10 == 0)
                DebugLog("AudioGrabberCommander: Send error command (Time out %.3f)... Created null sample !!!! ID:%i",
                         quiet, sourceId);
            sendSilence(tickTime, sourceId);
        } else {
            DebugLog("AudioGrabberCommander: Device id %d DONT EXISTS ", 0);
            DebugLog("AudioGrabberCommander: Send error command (Time out %.3f)...", quiet);
        }
    }
    checkAbsence(tickTime);
}

// Sends one zeroed frame covering the time from the end of the last audio to this tick. It goes
// straight to the output instead of through the queue.
void AudioGrabberCommander::sendSilence(double tickTime, int sourceId) {
    // The silence continues the audio handed on: from where it ended up to now, in its format.
    const int rate = m_last_rate > 0 ? m_last_rate : 44100;
    const int channels = m_last_channels > 0 ? m_last_channels : 1;
    const SampleFormat format = AudioFormatBits(m_last_format) > 0 ? m_last_format : SampleFormat::Int16Le;
    // During the audio test frames are stamped from the test's start.
    const double offset = m_setting_test_running.load() ? m_start_time.load() : 0.0;
    const double streamNow = tickTime - offset;
    // Before any audio has been handed on, the gap begins at the start time, expressed on the same
    // time line as streamNow.
    const double from = m_audio_end_time >= 0 ? m_audio_end_time : m_start_time.load() - offset;
    // Rounded down to whole samples: a gap of 10.5 ms at 44100 Hz is 463.05 samples and gives 463.
    // If the delivered audio already reaches past this tick, the result is negative and becomes 0,
    // and no frame is sent.
    const int64_t samples = std::max<int64_t>(0, int64_t(std::floor((streamNow - from) * rate / 1000.0)));
    if (samples == 0)
        return;
    const unsigned bytesPerSample = unsigned(AudioFormatBits(format) / 8);
    auto* frame = new AudioFrame();
    if (frame->allocate(unsigned(samples) * unsigned(channels) * bytesPerSample, m_packet_memory))
        std::memset(frame->data, 0, frame->length);
    frame->time = from;
    frame->channels = channels;
    frame->sampleRate = rate;
    frame->sampleFormat = format;
    frame->sampleCount = samples;
    frame->samplePosition = 0;
    frame->gain = 1.0;
    frame->sourceId = sourceId;
    frame->format = AudioFrame::Format::None;
    frame->sourceType = AudioFrame::Source::Silence;
    frame->mute = false;
    // Advances by the samples really sent, not to the tick's time: 463 samples are about 10.499
    // ms, and the rest of the 10.5 ms gap carries over to the next tick. Setting it to streamNow
    // would lose that fraction every time.
    m_audio_end_time = from + double(samples) * 1000.0 / rate;
    SendPacket(frame, kOutputPin);
}

// Reports missing audio once per start; the flag is cleared again in OnStartCommandPacketHandler.
// Synthesised silence does not count as audio here.
void AudioGrabberCommander::checkAbsence(double tickTime) {
    if (m_absence_reported || tickTime - m_last_real_frame_time <= m_timing.absenceBoundMs)
        return;
    m_absence_reported = true;
    DebugLog("AudioGrabberCommander: no audio came in for %.0f ms", tickTime - m_last_real_frame_time);
    // During the settings test, or when no capture is running, the log line is enough and no error
    // is raised.
    if (m_setting_test_running.load() || !m_capture_running.load())
        return;
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = kNoAudioErrorCode;
    post(std::move(error));
}
