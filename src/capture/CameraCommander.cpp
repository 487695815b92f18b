/*
 * Opens, configures, restarts and closes the capture device, and answers commands that ask about
 * it. A start or stop met on the clock thread is posted to the GUI thread with a numbered token,
 * and the clock thread waits a limited time for the completion bearing that token. On the GUI side
 * a start fills a device record from the settings, pushes it to the capture front end and begins
 * monitoring; a stop undoes this. m_state links the paths: 0 is closed, 1 is a device opened for
 * its audio alone, 2 is a started source. Restart requests, hot-plug events and audio commands
 * check it before they touch a device.
 */
#include "capture/CameraCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "capture/CameraInfo.h"
#include "capture/CaptureManager.h"
#include "capture/FrameClockTime.h"
#include "capture/SourceTimeOut.h"
#include "settings/BroadcastFrameRate.h"
#include "settings/QuorvinSettings.h"

// The controller half: handshakes, device configuration, restarts, notices and queries. The
// frame path (deliveries, ticks, picks, the Lost Signal picture) is in CameraCommanderFrames.cpp.

namespace {

// The types listed here are handled without an enter and a leave line in the log; the other
// handled commands get both.
bool isLogged(int type) {
    return type != GetTotalFramesCmd::kTypeId && type != SetCaptureDeviceAudioVolumeCmd::kTypeId &&
           type != SetCaptureDeviceAudioMonoCmd::kTypeId && type != DisplayDebugInfoCmd::kTypeId &&
           type != CameraRestartDeviceCmd::kTypeId;
}

// The level whose general section the camera reads: the highest profile of a multi-quality level.
settings::SettingsHandler<settings::GeneralSettings> broadcastLevel(settings::QuorvinSettings& all) {
    int level = all.GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = all.GetHighestProfileForMultiQualityLevel(level);
    return all.GetGeneralLevel(level);
}

// V4L2 reduces its frame intervals (1/60, 1/15); the tests on them were made for time scales of a
// thousand ticks a second and more, so a smaller scale is widened a thousandfold first.
void widenInterval(long& duration, long& scale) {
    // Both numbers grow by the same factor, so the rate is unchanged: 1/15 becomes 1000/15000 and
    // passes the later test for a scale above 19, which a plain 15 would fail. The bound on
    // duration keeps the product below 2^31, the limit of a 32-bit long. Zero and negative values
    // stay as they are, so the callers still see an unusable rate.
    if (scale > 0 && scale < 1000 && duration > 0 && duration < 1000000) {
        duration *= 1000;
        scale *= 1000;
    }
}

} // namespace

// m_video_target starts at this commander, so a device opened before any start-source command
// delivers its frames here.
CameraCommander::CameraCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_time(std::make_unique<FrameClockTime>()), m_video_target(this) {
    m_commander_id = kKindId;
}

CameraCommander::~CameraCommander() {
    DebugLog("CameraCommander: CaptureManager is deleted");
    // A quit while live comes without the stop handshake: a device still running delivers into this
    // commander from its capture thread, so it is stopped (its thread joined) before the commander
    // goes. After a stop a record still here only loses its frames.
    for (const std::shared_ptr<CameraInfo>& record : devices()) {
        if (record->capture_manager && record->capture_manager->Monitoring()) {
            record->capture_manager->StopMonitoring();
            // The front end is held by a shared pointer and may outlive this commander, so it must
            // not keep a pointer to it as its frame target.
            record->capture_manager->SetVideoAllocator(nullptr, -1);
        }
    }
    std::lock_guard<std::mutex> lock(m_devicesLock);
    m_devices.clear();
}

// A null clock is ignored, which keeps m_time valid for now() and runHandshake(); both use it
// without a test.
void CameraCommander::setTime(std::unique_ptr<FrameClockTime> time) {
    if (time)
        m_time = std::move(time);
}

RootServices* CameraCommander::root() {
    return RootServices::of(this);
}

double CameraCommander::now() {
    return m_time->now();
}

// Hands the command over and returns without waiting for it to run. Without root services the
// command is destroyed unrun, so a handshake request dropped here is not completed by its handler.
void CameraCommander::post(std::unique_ptr<Command> command) {
    if (RootServices* services = root())
        services->execCommandInQtThread(std::move(command));
}

void CameraCommander::postError(int code) {
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = code;
    post(std::move(error));
}

// Runs the command at once on the calling thread, so a caller can read the answer from its fields
// afterwards, which post() does not allow. The test against this keeps a commander that is itself
// the top of the tree from sending the command back to itself.
void CameraCommander::execOnRoot(Command& command) {
    CommandTarget* top = RootServices::topOf(this);
    if (top && top != this)
        top->execCommand(&command);
}

// Returns a copy of the list, so callers can loop over it, make slow device calls and even resize
// the list without holding the lock. The shared pointers keep each record alive until the copy
// goes.
std::vector<std::shared_ptr<CameraInfo>> CameraCommander::devices() const {
    std::lock_guard<std::mutex> lock(m_devicesLock);
    return m_devices;
}

std::shared_ptr<CameraInfo> CameraCommander::deviceAt(int index) const {
    std::lock_guard<std::mutex> lock(m_devicesLock);
    // The sign is tested first because a negative index turned into size_t would become a huge
    // number.
    if (index < 0 || size_t(index) >= m_devices.size())
        return nullptr;
    return m_devices[size_t(index)];
}

void CameraCommander::resizeDevices(size_t count) {
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock is
    // released first and the dropped records are destroyed outside it. Swapping the two lines
    // would run their destructors while other threads wait for the list.
    std::vector<std::shared_ptr<CameraInfo>> dropped;
    std::lock_guard<std::mutex> lock(m_devicesLock);
    while (m_devices.size() > count) {
        dropped.push_back(std::move(m_devices.back()));
        m_devices.pop_back();
    }
    // Records already in the list are kept, so resizing from 1 to 1 leaves the old record and its
    // field values in place.
    while (m_devices.size() < count)
        m_devices.push_back(std::make_shared<CameraInfo>());
}

void CameraCommander::initialize() {
    RootServices* services = root();
    if (services) {
        ShowInitializingProgressCmd progress;
        progress.text =
            services->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Camera Grabber"));
        execOnRoot(progress);
        // Without root services the time-out keeps its default of 30000 ms.
        m_source_time_out = SourceTimeOutMs(services, "CameraCommander");
    }
    buildLostSignalImage();
    CommandTarget::initialize();
}

void CameraCommander::execCommand(Command* command) {
    if (!command)
        return;
    const int type = command->type();
    const bool logged = isLogged(type);
    // This first switch is a filter: a type missing here returns before any log line. A new
    // command must be added both here and to the second switch; added only here, it would fall
    // through to onDeviceQuery().
    switch (type) {
    case StartSourceCmd::kTypeId:
    case StopSourceCmd::kTypeId:
    case GetTotalFramesCmd::kTypeId:
    case EnableCaptureDeviceAudioCmd::kTypeId:
    case DisableCaptureDeviceAudioCmd::kTypeId:
    case SetCaptureDeviceAudioVolumeCmd::kTypeId:
    case SetCaptureDeviceAudioMonoCmd::kTypeId:
    case ChangeSourceFpsCmd::kTypeId:
    case StartCameraPacketInMainThreadCmd::kTypeId:
    case StopCameraPacketInMainThreadCmd::kTypeId:
    case DisplayDebugInfoCmd::kTypeId:
    case DeviceAsyncDetectNotifyCmd::kTypeId:
    case DeviceStateEventCmd::kTypeId:
    case GetSettingDeviceInfoCmd::kTypeId:
    case SettingDeviceAudioPresentCmd::kTypeId:
    case GetSettingDeviceFpsCmd::kTypeId:
    case GetSettingDeviceResolutionCmd::kTypeId:
    case CameraRestartDeviceCmd::kTypeId:
    case QuitCmd::kTypeId:
        break;
    default:
        return;
    }
    if (logged)
        logHandlerEnter(command);
    switch (type) {
    case StartSourceCmd::kTypeId:
        onStartSourceCmd(command);
        break;
    case QuitCmd::kTypeId:
        // Walked through the base, which tells the root that the GUI thread answers no more.
        CommandTarget::execCommand(command);
        break;
    case StopSourceCmd::kTypeId:
        onStopSourceCmd(command);
        break;
    case GetTotalFramesCmd::kTypeId:
        onGetTotalFramesCmd(command);
        break;
    case EnableCaptureDeviceAudioCmd::kTypeId:
        onEnableCaptureDeviceAudioCmd(command);
        break;
    case DisableCaptureDeviceAudioCmd::kTypeId:
        onDisableCaptureDeviceAudioCmd(command);
        break;
    case SetCaptureDeviceAudioVolumeCmd::kTypeId:
        onSetCaptureDeviceAudioVolumeCmd(command);
        break;
    case SetCaptureDeviceAudioMonoCmd::kTypeId:
        onSetCaptureDeviceAudioMonoCmd(command);
        break;
    case ChangeSourceFpsCmd::kTypeId:
        onChangeSourceFpsCmd(command);
        break;
    case StartCameraPacketInMainThreadCmd::kTypeId:
        onStartCameraPacketInMainThreadCmd(command);
        break;
    case StopCameraPacketInMainThreadCmd::kTypeId:
        onStopCameraPacketInMainThreadCmd(command);
        break;
    case DisplayDebugInfoCmd::kTypeId:
        m_display_debug_info = static_cast<DisplayDebugInfoCmd*>(command)->show;
        break;
    case DeviceAsyncDetectNotifyCmd::kTypeId:
        onDeviceAsyncDetectNotifyCmd(command);
        break;
    case DeviceStateEventCmd::kTypeId:
        onDeviceStateEventCmd(command);
        break;
    case CameraRestartDeviceCmd::kTypeId:
        onRestartRequest(command);
        break;
    // What is left after the filter above are the four device queries, which share the lookup of
    // the front end.
    default:
        onDeviceQuery(command);
        break;
    }
    if (logged)
        logHandlerLeave(command);
}

// ---- Handshakes ---------------------------------------------------------------------------------

uint64_t CameraCommander::nextHandshake() {
    std::lock_guard<std::mutex> lock(m_handshakeLock);
    // Counting up before use makes the first token 1, which leaves 0 free to mean that nobody
    // waits.
    m_awaitedHandshake = ++m_lastHandshake;
    // The event is reset under the lock that completeHandshake() notifies under, so a late
    // completion cannot wake the wrong wait. If start request 1 runs out of time and the stop
    // takes token 2, the completion of 1 no longer matches and is only logged.
    m_device_event.Reset();
    return m_awaitedHandshake;
}

// Call nextHandshake() first and put its token in the request, since the posted command may
// complete before the wait even begins. True means that the wait was ended by the event, not that
// a device opened: failures to open are reported by the start handler through postError().
bool CameraCommander::runHandshake(std::unique_ptr<Command> request) {
    // Once the program quits the GUI thread runs no request: the wait ends then, and the devices
    // still open are stopped by the destructor.
    GuiAnswers::Watch quit(RootServices::guiAnswersOf(this), m_device_event);
    post(std::move(request));
    const bool done = m_time->waitFor(m_device_event, m_source_time_out);
    // The lock settles the race with a completion at the last moment: either it has already
    // notified the event, and the check below finds it, or it finds the awaited token at 0 and
    // logs itself as late.
    std::lock_guard<std::mutex> lock(m_handshakeLock);
    m_awaitedHandshake = 0;
    // A completion that came just as the wait ran out still counts.
    return done || m_device_event.Wait(0);
}

void CameraCommander::completeHandshake(uint64_t token, const char* what) {
    std::lock_guard<std::mutex> lock(m_handshakeLock);
    // The test for 0 is needed because m_awaitedHandshake is 0 while no wait runs; a command
    // carrying token 0 would otherwise match it and set the event with nobody waiting.
    if (token != 0 && token == m_awaitedHandshake) {
        m_device_event.Notify();
        return;
    }
    if (token != 0)
        DebugLog("CameraCommander:: the %s request %llu finished after its wait had ended", what,
                 static_cast<unsigned long long>(token));
}

void CameraCommander::OnStartCommandPacket(Packet* startPacket) {
    if (RootServices* services = root()) {
        auto progress = std::make_unique<ShowStartingProgressCmd>();
        progress->text = services->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Starting Camera"));
        post(std::move(progress));
    }
    const uint64_t token = nextHandshake();
    auto request = std::make_unique<StartCameraPacketInMainThreadCmd>();
    // The handler does not read the packet, and it may run after this packet has moved on.
    request->startPacket = nullptr;
    request->handshake = token;
    if (!runHandshake(std::move(request))) {
        DebugLog("CameraCommander::OnStartCommandPacket - error while waiting for camera started event");
        postError(ERROR_CAMERA_OPEN);
    }
    // Taken after the handshake, so the time spent opening the device is not included.
    m_first_tick_time = now();
    // The start packet is passed on even when the handshake failed; the error has been posted by
    // then and the stream still starts.
    CommandTarget::OnStartCommandPacket(startPacket);
}

void CameraCommander::OnStopCommandPacket() {
    DebugLog("CameraCommander::OnStopCommandPacket() enter");
    if (RootServices* services = root()) {
        auto progress = std::make_unique<ShowStoppingProgressCmd>();
        progress->text = services->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Stopping Camera"));
        post(std::move(progress));
    }
    const uint64_t token = nextHandshake();
    auto request = std::make_unique<StopCameraPacketInMainThreadCmd>();
    request->handshake = token;
    // On a time-out the GUI thread's stop handler still stops and destroys the records when it
    // runs; this thread leaves them alone.
    if (!runHandshake(std::move(request)))
        DebugLog("CameraCommander::OnStopCommandPacket - error while waiting for camera stopped event");
    DebugLog("CameraCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void CameraCommander::onStartCameraPacketInMainThreadCmd(Command* command) {
    // The handler comes first, so the clock thread goes on only after the device work is done. It
    // returns nothing, so its early exits, such as a disabled camera, complete the handshake as
    // well.
    OnStartCommandPacketHandler();
    completeHandshake(static_cast<StartCameraPacketInMainThreadCmd*>(command)->handshake, "start");
}

void CameraCommander::onStopCameraPacketInMainThreadCmd(Command* command) {
    OnStopCommandPacketHandler();
    completeHandshake(static_cast<StopCameraPacketInMainThreadCmd*>(command)->handshake, "stop");
}

void CameraCommander::OnStartCommandPacketHandler() {
    DebugLog("CameraCommander::OnStartCommandPacket");
    RootServices* services = root();
    if (!services || !services->cameraEnabled())
        return;
    // State 1 means the device was opened for its audio alone. It is stopped before being
    // configured anew for video. That state is set only after DeviceSyncSettings() succeeded,
    // which requires a front end, so the pointer needs no test here.
    if (m_state == 1) {
        if (std::shared_ptr<CameraInfo> record = deviceAt(0))
            record->capture_manager->StopMonitoring();
        m_state = 0;
    }
    // These settings are read once per start, so a later change waits for the next one;
    // m_display_debug_info can also be switched by its own command. m_device_rate has to be set
    // before the device loop below, because setUpConvertor() reads it.
    m_need_log = services->globalBoolSetting("source_log", false);
    const int limit = services->globalIntSetting("camera_queue_size_limit", 0);
    if (limit < 0)
        DebugLog("CameraCommander: camera_queue_size_limit %d is below 0, 0 used", limit);
    m_queue_size_limit = std::max(0, limit);
    m_display_debug_info = services->globalBoolSetting("display_debug_info", false);
    m_device_rate = services->globalBoolSetting("device_rate", false);

    m_missing_frames = 0;
    m_dropped_frames = 0;
    m_last_drop_info_time = 0;
    m_last_frame_id = -1;
    m_tick_count = 0;
    m_last_erase_log_time = 0;
    m_discard_frames = true;
    m_last_shown_queue_size = -1;
    m_strayFrameLogged = false;

    settings::QuorvinSettings* all = services->settingsRoot();
    CommandTarget* top = RootServices::topOf(this);
    if (all && top) {
        long duration = 0;
        long scale = 0;
        // The interval becomes frames per second: a duration of 1000 at a scale of 30000 gives
        // 30.0. If either number is not positive, m_broadcast_fps keeps its former value.
        GetSettingsBroadcastFrameRate(duration, scale, all->GetGlobal(), broadcastLevel(*all), *top);
        if (duration > 0 && scale > 0)
            m_broadcast_fps = double(scale) / double(duration);
    }
    m_enable_3d = services->globalBoolSetting("enable_3d_streaming", false);
    m_orientation_3d = services->globalIntSetting("orientation_3d", 1);
    m_average_dt = 0;

    const std::string path = all ? all->GetGlobal()->CurrentCaptureDeviceId() : std::string();
    // "none" stands for no capture device: the start ends here without an error and without
    // entering state 2.
    if (path == "none")
        return;

    resizeDevices(1);
    std::shared_ptr<CameraInfo> record = deviceAt(0);
    record->capture_manager = services->captureManager();
    // Must be set before DeviceLoadSettings(), which looks up the stored configuration and the SDI
    // channels by this id.
    record->device_id = path;
    DeviceLoadSettings(*record);

    // Asks the tree whether sound should be taken from this device. It needs both an index and a
    // target; otherwise the pair is cleared, and DeviceSyncSettings() then turns audio grabbing
    // off.
    AudioRecordingCaptureManagerEnableCheckCmd check;
    execOnRoot(check);
    if (check.sourceIndex != -1 && check.target) {
        DebugLog("CameraCommander:: AudioGrabbing from CaptureManager Enabled");
        record->audio_target = check.target;
        record->audio_source_index = check.sourceIndex;
    } else {
        DebugLog("CameraCommander:: AudioGrabbing from CaptureManager Disabled");
        record->audio_target = nullptr;
        record->audio_source_index = -1;
    }

    const std::vector<std::shared_ptr<CameraInfo>> records = devices();
    for (size_t i = 0; i < records.size(); ++i) {
        CameraInfo& device = *records[i];
        device.queue->Clear();
        // A failed configuration is reported but does not end the loop: monitoring is still
        // attempted, and the record stays for a later restart.
        if (!DeviceSyncSettings(device, int(i))) {
            DebugLog("CameraCommander: camera is locked or something");
            postError(ERROR_CAMERA_OPEN);
        }
        // These fields are reset before StartMonitoring(), because the capture thread may deliver
        // as soon as the device runs and a later reset would overwrite what that delivery changed.
        device.frame_event->Reset();
        device.lost_state = CameraInfo::Delivering;
        device.last_frame_time = now();
        device.paused = false;
        device.arrivals = 0;
        if (device.capture_manager) {
            device.capture_manager->StartMonitoring();
            DebugLog("CameraCommander: Start monitoring");
            // A system device tells its negotiated rate only once it is open.
            setUpConvertor(device);
        }
        if (!device.capture_manager || !device.capture_manager->Monitoring()) {
            DebugLog("CameraCommander: camera is locked or something");
            postError(ERROR_CAMERA_OPEN);
        }
    }
    // Set even if the device failed to open. Restart requests demand state 2 and hot-plug events a
    // state other than 0, so this is what lets a device that was missing at the start be opened
    // later.
    m_state = 2;
}

void CameraCommander::OnStopCommandPacketHandler() {
    for (const std::shared_ptr<CameraInfo>& record : devices()) {
        if (record->capture_manager) {
            // Capture is stopped before the frame target is taken away. The front end itself is
            // not destroyed here; the record just gives up its share of it.
            record->capture_manager->StopMonitoring();
            record->capture_manager->SetVideoAllocator(nullptr, -1);
        }
        DebugLog("CameraCommander::onStopBroadcastCmd - Stop monitoring");
    }
    // A restart request still queued on the GUI thread finds state 0, or a weak pointer whose
    // record is gone, and does nothing.
    m_state = 0;
    resizeDevices(0);
}

// ---- Devices ------------------------------------------------------------------------------------

void CameraCommander::DeviceLoadSettings(CameraInfo& record) {
    // The audio values come from the members rather than from the settings, so a volume, mute or
    // mono command received while no device was open still applies to this record. Without
    // settings these three are the only fields filled.
    record.audio_mono = m_audio_mono;
    record.audio_volume = m_audio_volume;
    record.audio_mute = m_audio_mute;
    RootServices* services = root();
    settings::QuorvinSettings* all = services ? services->settingsRoot() : nullptr;
    if (!all)
        return;
    settings::SettingsHandler<settings::GlobalSettings> global = all->GetGlobal();
    // The stored configuration is tried first. The width, height and rate read below are the
    // fallback request for PickMediaType() when it cannot be applied.
    record.device_config = global->CaptureDeviceSettings(record.device_id);
    settings::SettingsHandler<settings::GeneralSettings> level = broadcastLevel(*all);
    record.width = level->GetItemValue<int>("widget_width", 0);
    record.height = level->GetItemValue<int>("widget_height", 0);
    // The rate the frame clock runs at; with "device_rate" the clock follows the device, which
    // keeps its own rate.
    record.fps = services->globalBoolSetting("device_rate", false) ? 0.0 : std::max(2.0, level->Frames_per_second());
    global->GetSDIChannels(record.device_id, record.sdi_audio_left, record.sdi_audio_right);
}

// Asks for the device selected in the front end at this moment instead of trusting
// record.device_kind. Whatever is neither a capture card nor a DV camera counts as OtherDevice.
int CameraCommander::selectedDeviceKind(CaptureManager& frontEnd) {
    CaptureDeviceInfo info;
    frontEnd.GetSelectedDevice(info);
    if (info.type == CaptureDeviceInfo::CAPTURECARD_TYPE)
        return CameraInfo::CardDevice;
    if (info.type == CaptureDeviceInfo::DVCAM_TYPE)
        return CameraInfo::DvDevice;
    return CameraInfo::OtherDevice;
}

// Brings the front end in line with the record without starting it. False means there is no front
// end or the wanted device could not be selected; nothing after the selection has been touched
// then.
bool CameraCommander::DeviceSyncSettings(CameraInfo& record, int index) {
    CaptureManager* frontEnd = record.capture_manager.get();
    if (!frontEnd)
        return false;
    frontEnd->SelectDevice(record.device_id);
    CaptureDeviceInfo selected;
    // The selection is read back as the proof that it worked: a device that is not there leaves
    // another path or none, and configuring it would change the wrong device.
    frontEnd->GetSelectedDevice(selected);
    if (selected.devicePath.empty() || selected.devicePath != record.device_id)
        return false;
    record.device_kind = selectedDeviceKind(*frontEnd);
    if (!frontEnd->UnserializeDeviceConfig(record.device_config))
        frontEnd->PickMediaType(record.width, record.height, record.fps);

    RootServices* services = root();
    frontEnd->DropFirstBMFrames(services ? services->globalIntSetting("drop_first_bm_frames", 0) : 0);
    frontEnd->RenderAudioToSpeakers(false);
    frontEnd->ForceInterlacing(services && services->globalBoolSetting("deinterlace", false));
    // Read after the media type was settled above, since the answer belongs to the chosen format.
    record.interlaced = frontEnd->IsMediaInterlaced();
    // The target is null after a stop-source command or for an audio-only open, so a device
    // configured then runs without delivering video here. The index tells the front end which
    // record the frames belong to.
    frontEnd->SetVideoAllocator(m_video_target.load(), index);

    if (record.audio_target) {
        frontEnd->SetAudioAllocator(record.audio_target, record.audio_source_index);
        frontEnd->SetSDIChannels(record.sdi_audio_left, record.sdi_audio_right);
        frontEnd->SetAudioMono(record.audio_mono);
        frontEnd->SetAudioVolume(record.audio_volume, record.audio_mute);
        frontEnd->EnableAudioGrabbing();
    } else {
        // Cleared explicitly because the front end is shared and may still hold the audio target
        // of an earlier run.
        frontEnd->SetAudioAllocator(nullptr, -1);
        frontEnd->DisableAudioGrabbing();
    }

    setUpConvertor(record);
    record.drop_factor = 0;
    record.drop_credit = 0;
    record.device_dropped = -1;
    record.device_delivered = -1;
    return true;
}

// Needs a record with a front end. It is called before the device opens and again afterwards,
// since the rate may change on opening.
void CameraCommander::setUpConvertor(CameraInfo& record) {
    long duration = 0;
    long scale = 0;
    record.capture_manager->GetFrameRate(duration, scale);
    widenInterval(duration, scale);
    // The convertor and the flag that enables it change under one lock, so a thread that takes the
    // same mutex does not see a flag that belongs to another setup.
    std::lock_guard<Mutex> lock(*record.mutex);
    bool convert = false;
    // scale / 30 is the length of a frame at 30 frames a second. At 1000/60000 the limit is 2000,
    // so the duration doubles once to 2000, giving 30 a second; 1000/50000 also ends at 2000,
    // giving 25. At 1001/30000 the limit is 1000 and nothing is converted. If Initialize() fails,
    // the flag stays false and the convertor is not used.
    if (m_device_rate && scale > 19 && duration > 0 && duration < scale / 30) {
        long outDuration = duration;
        while (outDuration < scale / 30)
            outDuration *= 2;
        convert = record.convertor->Initialize(int(duration), int(scale), int(outDuration), int(scale));
    }
    record.use_convertor = convert;
}

// False means that no start was attempted: no front end, a device still running, a probe too soon,
// or a device not ready. True means the start was tried, even if monitoring did not come up and an
// error was posted.
bool CameraCommander::DeviceStartAgain(CameraInfo& record, int index, Restart why) {
    CaptureManager* frontEnd = record.capture_manager.get();
    if (!frontEnd)
        return false;
    if (frontEnd->Monitoring()) {
        if (!frontEnd->StreamEnded())
            return false;
        // The stream said the device is gone, with or without a hot-plug event: close it, and
        // open it again once it is listed.
        DebugLog("CameraCommander::DeviceStartAgain - the device's stream ended, it is closed until it is back");
        frontEnd->StopMonitoring();
        // Sync is sent as true when a device is lost and as false once it is monitoring again,
        // here and in onDeviceStateEventCmd(). A new path that closes or reopens a device has to
        // send its half too.
        SetFrameGrabberSync sync;
        sync.sync = true;
        execOnRoot(sync);
    }
    // Looking for a device no event announced lists every node: once a second at most.
    const bool announced = why == Restart::Announced;
    const double t = now();
    // A probe at 5000 ms sets the next one to 6000, and requests in between return at once. The
    // time is charged before the result is known, so failed probes are limited as well. A hot-plug
    // event neither checks nor moves it.
    if (!announced && t < record.next_probe_time)
        return false;
    if (!announced)
        record.next_probe_time = t + kLostDeviceProbeMs;
    record.lost_state = CameraInfo::RestartPending;
    // The order matters: DeviceSyncSettings() selects the device, and the two questions after it
    // are about the selected device. An announced device skips the reachability test, as the event
    // has already said it is there.
    if (!DeviceSyncSettings(record, index) || !frontEnd->MediaPresent() ||
        (!announced && !frontEnd->SelectedDeviceReachable())) {
        record.lost_state = CameraInfo::Lost;
        return false;
    }
    DebugLog("CameraCommander::DeviceStartAgain - camera is available again");
    // State and time are set before monitoring starts, so the first delivery cannot be overwritten
    // by them and the time the device was away does not count as fresh silence.
    record.lost_state = CameraInfo::Delivering;
    record.last_frame_time = now();
    frontEnd->StartMonitoring();
    if (frontEnd->Monitoring()) {
        setUpConvertor(record);
        SetFrameGrabberSync sync;
        sync.sync = false;
        execOnRoot(sync);
    } else {
        DebugLog("CameraCommander::DeviceStartAgain - not started");
        postError(ERROR_CAMERA_OPEN);
    }
    return true;
}

void CameraCommander::onRestartRequest(Command* command) {
    auto* request = static_cast<CameraRestartDeviceCmd*>(command);
    const std::shared_ptr<CameraInfo> record = request->record.lock();
    // The request may be stale by the time it runs: its record can be destroyed, replaced at that
    // index, or no longer part of a started source. Each case is dropped.
    if (!record || deviceAt(request->deviceIndex) != record || m_state != 2)
        return;
    if (!DeviceStartAgain(*record, request->deviceIndex)) {
        // Still lost (or running without frames): the next tick may ask again.
        int pending = CameraInfo::RestartPending;
        // The exchange changes the state only if it is still RestartPending. If frames came back
        // meanwhile and the state is Delivering, it stays that way instead of being marked Lost.
        record->lost_state.compare_exchange_strong(pending, CameraInfo::Lost);
    }
}

void CameraCommander::onDeviceStateEventCmd(Command* command) {
    if (m_state == 0)
        return;
    const auto* event = static_cast<DeviceStateEventCmd*>(command);
    // State 0 announces a device and leads to a restart; 1 and 2 share the loss path below; other
    // values are ignored.
    if (event->state != 0 && event->state != 1 && event->state != 2)
        return;
    const std::vector<std::shared_ptr<CameraInfo>> records = devices();
    for (size_t i = 0; i < records.size(); ++i) {
        CameraInfo& record = *records[i];
        if (record.device_id != event->path)
            continue;
        if (event->state == 0) {
            DeviceStartAgain(record, int(i), Restart::Announced);
            continue;
        }
        // Monitoring must also be stopped here: DeviceStartAgain() leaves a running device alone
        // unless its stream has ended, so the later announcement could otherwise fail to reopen
        // it.
        record.lost_state = CameraInfo::Lost;
        DebugLog("CameraCommander::onDeviceStateEventCmd - device unplugged or its media is changed or lost");
        if (record.capture_manager)
            record.capture_manager->StopMonitoring();
        SetFrameGrabberSync sync;
        sync.sync = true;
        execOnRoot(sync);
    }
}

void CameraCommander::onDeviceAsyncDetectNotifyCmd(Command* command) {
    const std::vector<std::shared_ptr<CameraInfo>> records = devices();
    // The notice names no device, so it is acted on only when there is exactly one record to
    // blame.
    if (records.size() != 1 || !records[0]->capture_manager)
        return;
    if (selectedDeviceKind(*records[0]->capture_manager) != CameraInfo::CardDevice)
        return;
    DebugLog("CameraCommander: Capture card timestamp problem detected async (%.2fms)",
             static_cast<DeviceAsyncDetectNotifyCmd*>(command)->difference);
    postError(ERROR_CAPTURE_CARD_ASYNC);
}

void CameraCommander::onChangeSourceFpsCmd(Command* command) {
    const auto* change = static_cast<ChangeSourceFpsCmd*>(command);
    // Only a drop of at least 2 frames a second counts: 30 to 28.5 is ignored, 30 to 25 goes on. A
    // rise gives a negative difference and returns here as well.
    if (change->currentFps - change->newFps < 2.0)
        return;
    const std::vector<std::shared_ptr<CameraInfo>> records = devices();
    if (records.size() != 1 || !records[0]->capture_manager)
        return;
    if (selectedDeviceKind(*records[0]->capture_manager) != CameraInfo::OtherDevice)
        postError(ERROR_CPU_TOO_SLOW);
}

void CameraCommander::onStartSourceCmd(Command* command) {
    if (!(static_cast<StartSourceCmd*>(command)->mask & 1))
        return;
    // The member serves devices that are opened or restarted later; the loop below gives the
    // target to those already open.
    m_video_target = this;
    const std::vector<std::shared_ptr<CameraInfo>> records = devices();
    for (size_t i = 0; i < records.size(); ++i) {
        CameraInfo& record = *records[i];
        // The exchange tells whether the record really was paused. Only then is the time
        // restarted, so the pause is not taken for silence of the device, while a repeated start
        // does not hide a real one.
        if (record.paused.exchange(false))
            record.last_frame_time = now();
        if (record.capture_manager)
            record.capture_manager->SetVideoAllocator(this, int(i));
    }
}

void CameraCommander::onStopSourceCmd(Command* command) {
    if (!(static_cast<StopSourceCmd*>(command)->mask & 1))
        return;
    // Only the video is detached. The device goes on monitoring, so its audio grabbing is not
    // interrupted, and a start-source command can resume the video without reopening it.
    m_video_target = nullptr;
    for (const std::shared_ptr<CameraInfo>& record : devices()) {
        record->paused = true;
        if (record->capture_manager)
            record->capture_manager->SetVideoAllocator(nullptr, -1);
    }
}

void CameraCommander::onGetTotalFramesCmd(Command* command) {
    // The slowest device's interval: the figure the frame-delay suggestion should see.
    double interval = 0;
    // With intervals of 16.7 and 33.3 the answer is 33.3; without records it is 0. The record's
    // mutex is held because the interval belongs to the frame path.
    for (const std::shared_ptr<CameraInfo>& record : devices()) {
        std::lock_guard<Mutex> lock(*record->mutex);
        interval = std::max(interval, record->frame_interval);
    }
    static_cast<GetTotalFramesCmd*>(command)->cameraInterval = interval;
}

// ---- Capture-device audio -----------------------------------------------------------------------

void CameraCommander::onEnableCaptureDeviceAudioCmd(Command* command) {
    const auto* enable = static_cast<EnableCaptureDeviceAudioCmd*>(command);
    // With a device already open, in state 1 or 2, the audio is just attached to it and the device
    // is not reconfigured.
    if (m_state != 0) {
        std::shared_ptr<CameraInfo> record = deviceAt(0);
        if (!record || !record->capture_manager)
            return;
        record->audio_target = enable->frameTarget;
        record->audio_source_index = enable->sourceIndex;
        record->capture_manager->SetAudioAllocator(enable->frameTarget, enable->sourceIndex);
        record->capture_manager->EnableAudioGrabbing();
        return;
    }
    RootServices* services = root();
    if (!services)
        return;
    // Must precede DeviceSyncSettings(), which passes this member on as the video target; null
    // makes the open audio-only. It stays null until a start-source command for this source sets
    // it again.
    m_video_target = nullptr;
    resizeDevices(1);
    std::shared_ptr<CameraInfo> record = deviceAt(0);
    record->capture_manager = services->captureManager();
    settings::QuorvinSettings* all = services->settingsRoot();
    record->device_id = all ? all->GetGlobal()->CurrentCaptureDeviceId() : std::string();
    DeviceLoadSettings(*record);
    record->audio_target = enable->frameTarget;
    record->audio_source_index = enable->sourceIndex;
    if (!DeviceSyncSettings(*record, 0))
        return;
    record->capture_manager->StartMonitoring();
    setUpConvertor(*record);
    // State 1 records that the device runs for the audio alone, so the disable command has to
    // close it and a later start has to take it over.
    m_state = 1;
}

void CameraCommander::onDisableCaptureDeviceAudioCmd(Command*) {
    std::shared_ptr<CameraInfo> record = deviceAt(0);
    if (!record)
        return;
    record->audio_target = nullptr;
    record->audio_source_index = -1;
    if (record->capture_manager) {
        record->capture_manager->SetAudioAllocator(nullptr, -1);
        record->capture_manager->DisableAudioGrabbing();
    }
    // In state 2 the device still serves the video, so it is left running with its audio detached.
    // In state 1 nothing else uses it and it is closed.
    if (m_state == 1) {
        if (record->capture_manager)
            record->capture_manager->StopMonitoring();
        resizeDevices(0);
        m_state = 0;
    }
}

void CameraCommander::onSetCaptureDeviceAudioVolumeCmd(Command* command) {
    const auto* volume = static_cast<SetCaptureDeviceAudioVolumeCmd*>(command);
    // Kept in the members even without a device, as DeviceLoadSettings() copies them into the next
    // record; an open device gets the change at once.
    m_audio_volume = volume->volume;
    m_audio_mute = volume->mute;
    if (std::shared_ptr<CameraInfo> record = deviceAt(0)) {
        record->audio_volume = volume->volume;
        record->audio_mute = volume->mute;
        if (record->capture_manager)
            record->capture_manager->SetAudioVolume(volume->volume, volume->mute);
    }
}

void CameraCommander::onSetCaptureDeviceAudioMonoCmd(Command* command) {
    m_audio_mono = static_cast<SetCaptureDeviceAudioMonoCmd*>(command)->mono;
    if (std::shared_ptr<CameraInfo> record = deviceAt(0)) {
        record->audio_mono = m_audio_mono;
        if (record->capture_manager)
            record->capture_manager->SetAudioMono(m_audio_mono);
    }
}

// ---- Queries ------------------------------------------------------------------------------------

bool CameraCommander::deviceRateSetting() {
    // Reads the setting as it is now, while m_device_rate holds the value of the last start, so a
    // query made before any start still gets the current choice.
    RootServices* services = root();
    settings::QuorvinSettings* all = services ? services->settingsRoot() : nullptr;
    return all && all->GetGlobal()->GetItemValue("device_rate").ToBool(false);
}

std::shared_ptr<CaptureManager> CameraCommander::queryFrontEnd() {
    // While a device is open the query must not select anything, as that would change the front
    // end under a running device.
    if (m_state != 0) {
        if (std::shared_ptr<CameraInfo> record = deviceAt(0))
            return record->capture_manager;
        return nullptr;
    }
    RootServices* services = root();
    if (!services)
        return nullptr;
    std::shared_ptr<CaptureManager> frontEnd = services->captureManager();
    settings::QuorvinSettings* all = services->settingsRoot();
    // This changes the selection in the shared front end. It is harmless to an open device only
    // because the branch above has already returned for every state but 0.
    if (frontEnd && all)
        frontEnd->SelectDevice(all->GetGlobal()->CurrentCaptureDeviceId());
    return frontEnd;
}

void CameraCommander::onDeviceQuery(Command* command) {
    const std::shared_ptr<CaptureManager> frontEnd = queryFrontEnd();
    // Without a front end the command goes back with its fields as the sender left them, so
    // senders should fill in usable defaults.
    if (!frontEnd)
        return;
    switch (command->type()) {
    case GetSettingDeviceResolutionCmd::kTypeId: {
        auto* query = static_cast<GetSettingDeviceResolutionCmd*>(command);
        frontEnd->GetResolution(query->width, query->height);
        break;
    }
    case GetSettingDeviceFpsCmd::kTypeId: {
        auto* query = static_cast<GetSettingDeviceFpsCmd*>(command);
        long duration = 0;
        long scale = 0;
        frontEnd->GetFrameRate(duration, scale);
        widenInterval(duration, scale);
        // An unknown rate is answered as 1000/30000, which is 30 frames a second. The test has to
        // follow widenInterval(), or a device reporting 1/15 would land here with its scale of 15.
        if (scale <= 19 || duration <= 0) {
            query->frameDuration = 1000;
            query->timeScale = 30000;
            query->queueFrameDuration = 1000;
            break;
        }
        query->timeScale = scale;
        query->queueFrameDuration = duration;
        // The same doubling as in setUpConvertor(), and the two must stay alike. For 1000/60000
        // frameDuration becomes 2000, while queueFrameDuration stays at 1000 unless "device_rate"
        // is on, when it is 2000 too.
        while (duration < scale / 30)
            duration *= 2;
        query->frameDuration = duration;
        // Only "device_rate" puts the convertor in the frames' way.
        if (deviceRateSetting())
            query->queueFrameDuration = duration;
        break;
    }
    case GetSettingDeviceInfoCmd::kTypeId:
        frontEnd->GetSelectedDevice(static_cast<GetSettingDeviceInfoCmd*>(command)->info);
        break;
    case SettingDeviceAudioPresentCmd::kTypeId: {
        auto* query = static_cast<SettingDeviceAudioPresentCmd*>(command);
        frontEnd->GetSelectedDevice(query->info);
        query->audioPresent = frontEnd->IsAudioPresent();
        break;
    }
    default:
        break;
    }
}
