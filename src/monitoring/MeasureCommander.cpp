/*
 * Watches a broadcast from the packet path: ReceivePacket counts frames and bytes, and about once
 * per second of media time a video packet triggers checkCycle, which runs the load, rate, memory
 * and restart checks and ends in updateStatus, where the status code is chosen. Notices arrive
 * through execCommand and can leave figures, such as the dropped time, in atomics that a later
 * cycle reads. OnStartCommandPacket resets the counters and reads the settings before the start
 * goes on; OnStopCommandPacket sends the statistics. Results leave as commands: post hands them to
 * the Qt thread, while displayText runs its command on the calling thread.
 */
#include "monitoring/MeasureCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "settings/BroadcastFrameRate.h"
#include "settings/QuorvinSettings.h"

#include <QNetworkAccessManager>

#include <algorithm>
#include <mutex>

namespace {

// The status code of a processor load above 80 %.
constexpr int kProcessorStatus = 2;

// The frame keeps its encoded size in a different member per format; formats not named here use
// ippSize.
int encodedSize(const VideoFrame& frame) {
    switch (frame.format) {
    case VideoFrame::ON2:
    case VideoFrame::H264VSOFTS:
        return int(frame.length);
    case VideoFrame::H264QT:
        return frame.qtSize;
    default:
        return frame.ippSize;
    }
}

} // namespace

MeasureCommander::MeasureCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_now(&GetSystemTimeMillisec) {
    m_commander_id = kCommanderId;
    // Value-initialised atomics hold 0, so the loss times need an explicit -1, the same value a
    // start gives them.
    for (size_t level = 0; level < m_lost.size(); ++level) {
        m_lost[level].store(false);
        m_lostTime[level].store(-1);
    }
}

MeasureCommander::~MeasureCommander() = default;

RootServices* MeasureCommander::services() {
    return RootServices::of(this);
}

settings::QuorvinSettings* MeasureCommander::settingsRoot() {
    RootServices* root = services();
    return root ? root->settingsRoot() : nullptr;
}

// Does nothing when this commander is itself the top, as the command would only come back to its
// own execCommand.
void MeasureCommander::execThroughRoot(Command& command) {
    CommandTarget* top = RootServices::topOf(this);
    if (top != this)
        top->execCommand(&command);
}

void MeasureCommander::post(std::unique_ptr<Command> command) {
    RootServices* root = services();
    if (!root) {
        DebugLog("MeasureCommander: no root to post %s to", command->typeStr());
        return;
    }
    root->execCommandInQtThread(std::move(command));
}

void MeasureCommander::postErrorOnce(OnceError which, int code) {
    // exchange tests and sets in one step, so of two threads reporting the same error at once only
    // one posts it. OnStartCommandPacket clears the flags for the next broadcast.
    if (m_errorPosted[size_t(which)].exchange(true))
        return;
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = code;
    post(std::move(error));
}

// The handlers cast the command by static_cast without a check of their own, so the type matched
// here is what makes the cast valid. Commands not listed are ignored.
void MeasureCommander::execCommand(Command* command) {
    switch (command->type()) {
    case GetTotalFramesCmd::kTypeId:
        return onGetTotalFramesCmd(command);
    case NotifyAudioVideoMuxerQueueSizeCmd::kTypeId:
        return onNotifyAudioVideoMuxerQueueSizeCmd(command);
    case NotifyVideoEncoderQueueSizeCmd::kTypeId:
        return onNotifyVideoEncoderQueueSizeCmd(command);
    case NotifyProcessorQueueSizeCmd::kTypeId:
        return onNotifyProcessorQueueSizeCmd(command);
    case NotifyCameraDropFramesCmd::kTypeId:
        return onNotifyCameraDropFramesCmd(command);
    case NotifyMuxerInternetDropCmd::kTypeId:
        return onNotifyMuxerInternetDropCmd(command);
    case NotifyConnectionLostCmd::kTypeId:
        logHandlerEnter(command);
        onNotifyConnectionLostCmd(command);
        return logHandlerLeave(command);
    case NotifyConnectionLostReconnectSuccessfullCmd::kTypeId:
        logHandlerEnter(command);
        onNotifyConnectionLostReconnectSuccessfullCmd(command);
        return logHandlerLeave(command);
    case GetAverageBandWidthCmd::kTypeId:
        logHandlerEnter(command);
        onGetAverageBandWidthCmd(command);
        return logHandlerLeave(command);
    case SendStatsCmd::kTypeId:
        logHandlerEnter(command);
        onSendStatsCmd(command);
        return logHandlerLeave(command);
    case DisplayDebugInfoCmd::kTypeId:
        return onDisplayDebugInfoCmd(command);
    default:
        return;
    }
}

void MeasureCommander::ReceivePacket(Packet* packet, int inputPin) {
    {
        std::lock_guard<Mutex> lock(m_packetLock);
        // Packets on pin 1 add to the bytes, and so to the bitrate, but are not counted as frames.
        if (inputPin == 1)
            m_bytesInInterval += packet->length;
        // The kind is tested before the cast, so a packet that is not a video frame gives null and
        // skips the frame steps below.
        auto* frame = packet->kind == Packet::VideoFrameKind ? static_cast<VideoFrame*>(packet) : nullptr;
        if (inputPin == 0 && frame) {
            // The clock starts with the first video frame, not with the start command, so time
            // spent before any output does not count. A start sets m_startTime to -1.
            if (m_startTime < 1) {
                m_startTime = m_now();
                m_lastCheckTime = m_startTime;
            }
            if (m_multiQuality) {
                const int index = GetProfileFpsIndex(frame);
                // A frame whose profile is not in the list is left out of the frame counts, but
                // its bytes are still added below. m_totalFrames stays at 0 in a multi-quality
                // broadcast.
                if (index >= 0) {
                    ProfileFpsInfo& profile = *m_profiles[size_t(index)];
                    profile.totalFrames.fetch_add(1, std::memory_order_relaxed);
                    ++profile.framesInInterval;
                }
            } else {
                m_totalFrames.fetch_add(1, std::memory_order_relaxed);
                ++m_framesInInterval;
            }
            m_bytesInInterval += encodedSize(*frame);
        }
        // The first packet on either pin sets the media-time baseline; without it the -1 from the
        // start would enter the difference below.
        if (m_lastCheckPacketTime.load(std::memory_order_relaxed) < 0)
            m_lastCheckPacketTime.store(packet->time);
        if (frame) {
            ConnectionLostProcess();
            if (packet->time - m_lastCheckPacketTime.load(std::memory_order_relaxed) >= 1000)
                checkCycle(packet->time);
            // The read-out goes out on frames whose id is a multiple of 7. Rates travel as
            // integers in thousandths: 29.5 fps is sent as 29500.
            if (frame->id % 7 == 0) {
                auto info = std::make_unique<OutPutInfoCmd>();
                info->first = int(m_outputFps * 1000);
                info->second = m_totalFrames.load(std::memory_order_relaxed);
                info->bytes = m_totalBytes;
                info->third = int(packet->time);
                post(std::move(info));
                const int shown = int(m_outputFps * 100);
                // The text is compared in hundredths of a frame per second, so it is redrawn only
                // when the shown figure changes.
                if (m_displayDebugInfo.load(std::memory_order_relaxed) && shown != m_lastShownOutputRate) {
                    m_lastShownOutputRate = shown;
                    displayText(QStringLiteral("OutPut fps: %1").arg(m_outputFps, 0, 'f', 2), 6);
                }
            }
        }
    }
    // Sent on after the packet lock is released, so the receivers' work neither holds up the other
    // encoder thread at the lock nor runs under it.
    SendPacket(packet, inputPin);
}

void MeasureCommander::checkCycle(double packetTime) {
    const double now = m_now();
    // The load is sampled first: the figure the control bar shows and the status code come from
    // the same sample, so "CPU ABOVE 80%" never stands beside a figure of the previous second.
    CpuCheck();
    CalcFpsBitrate();
    MemoryCheck(false);
    CheckAutoRestart();
    // Rounded down to the whole second so that late packets do not shift the rhythm: a check at
    // 5230 ms stores 5000, and the next is due at 6000, not 6230.
    m_lastCheckPacketTime.store(double(int64_t(packetTime / 1000) * 1000));
    updateStatus(now);
}

bool MeasureCommander::anyConnectionLost() const {
    return std::any_of(m_lost.begin(), m_lost.end(),
                       [](const std::atomic<bool>& lost) { return lost.load(); });
}

// Later tests overrule earlier ones: a lost connection (3) wins over drops or a full output queue
// (1), and these win over processor load (2). Runs under the packet lock as the last step of
// checkCycle, after CpuCheck.
void MeasureCommander::updateStatus(double now) {
    int code = m_cpuLoad > 80 ? kProcessorStatus : 0;
    const int dropped = m_droppedTimeMs.load();
    // Only a rise since the previous cycle counts as a drop. With 400 ms seen before, 400 again is
    // quiet and 650 sets the code. The seen value also follows a fall, so a later rise from the
    // lower figure is noticed.
    if (dropped > m_droppedTimeSeen)
        code = 1;
    m_droppedTimeSeen = dropped;
    // With the anti-lag setting on, a long output queue does not set the code.
    if (!m_antilagUse && m_outputVideoQueue.load() > m_outputQueueLimit)
        code = 1;
    if (anyConnectionLost())
        code = 3;

    if (code != 0) {
        m_problemTime = now;
        // A changed code is posted at once; an unchanged one only renews m_problemTime and falls
        // through to the repeat below.
        if (code != m_status) {
            m_statusCounter = 0;
            m_status = code;
            m_statusSentTime = now;
            postStatus(code, 0);
        }
    } else {
        if (m_status == 0)
            return;
        // Drops and losses are events, shown for 15 s after the last one; "CPU ABOVE 80%" states
        // the load the bar shows beside it, so it ends with that load.
        if (m_status == kProcessorStatus || now - m_problemTime > 15000) {
            m_status = 0;
            postStatus(0, 0);
            return;
        }
    }
    // While a status stands, including the 15 s after its last cause, it is posted again once more
    // than 2800 ms have passed. With a cycle each second that is about every third cycle. The
    // counter rises with each repeat and travels as the text index.
    if (m_status != 0 && now - m_statusSentTime > 2800) {
        postStatus(m_status, m_statusCounter);
        m_statusSentTime = now;
        ++m_statusCounter;
    }
}

void MeasureCommander::postStatus(int code, int counter) {
    auto status = std::make_unique<BroadcastStatusMessageCmd>();
    status->status = code;
    status->textIndex = counter;
    post(std::move(status));
}

void MeasureCommander::displayText(const QString& text, int line) {
    DisplayTextCmd display;
    display.text = text;
    display.line = line;
    display.textColour = 0xFF000000;
    display.backgroundColour = -1;
    execThroughRoot(display);
}

// Called by OnStartCommandPacket with the packet lock held and after m_multiQuality is set, since
// that flag selects the level the frame rate is taken from.
void MeasureCommander::readStartSettings() {
    settings::QuorvinSettings* settingsRoot = this->settingsRoot();
    if (!settingsRoot) {
        DebugLog("MeasureCommander: no settings, the defaults hold");
        return;
    }
    const auto global = settingsRoot->GetGlobal();
    global->GetItemValue<int>("fps_network_drop_treshold", 1000);
    global->GetItemValue<int>("fps_network_drop_affect", 1000);
    m_displayDebugInfo.store(global->GetItemValue<bool>("display_debug_info", false));
    // No measured rate or queue size equals -1, so the first figure after a start counts as
    // changed.
    m_lastShownOutputRate = -1;
    m_lastShownEncoderQueue.store(-1);
    const double threshold = global->GetItemValue<int>("fps_encoder_drop_treshold", 25);
    const double effect = global->GetItemValue<int>("fps_encoder_drop_affect", 10000);
    global->GetItemValue<int>("muxer_queue_size_error_percent", 30);
    m_antilagUse = global->GetItemValue<bool>("antilag_use", true);
    m_outputQueueLimit = global->GetItemValue<int>("muxer_queue_size_max", 300);
    const bool restart = global->GetItemValue("restart_stream").ToBool(false);
    const int restartHours = global->GetItemValue("restart_stream_interval").ToInt(0);
    const int cameraTenths = global->GetItemValue<int>("device_drop_frame_treshold", 10);

    const int level = settingsRoot->GetCurrentSettingsLevel();
    // A multi-quality level stands for several profiles, so the frame rate comes from the highest
    // of them.
    const int frameLevel =
        m_multiQuality ? int(settingsRoot->GetHighestProfileForMultiQualityLevel(level)) : level;
    long duration = 0;
    long scale = 0;
    GetSettingsBroadcastFrameRate(duration, scale, global, settingsRoot->GetGeneralLevel(frameLevel),
                                  *RootServices::topOf(this));
    // Frames per second are scale over duration: 30000 over 1001 gives 29.97. Either one at zero
    // or below leads to the fallback of 30.
    double base = duration > 0 && scale > 0 ? double(scale) / double(duration) : 0;
    if (base <= 0) {
        DebugLog("MeasureCommander: broadcast frame rate %ld/%ld is not usable, taking 30", scale, duration);
        base = 30;
    }
    {
        // Workers decide the frame rate under this lock, so they see the new base, current rate
        // and thresholds together, never a mix of two broadcasts.
        std::lock_guard<std::mutex> lock(m_fpsLock);
        m_encoderQueueThreshold = threshold;
        m_encoderQueueEffect = effect;
        m_baseFps = base;
        m_currentFps = base;
        m_lastFpsLogTime = -1;
    }

    // Hours to seconds in double: any stored value stays finite.
    m_restartInterval = -1;
    if (restart) {
        const double interval = double(restartHours) * 3600.0;
        // Zero or negative hours fall below the 60 s minimum and leave the interval at -1, no
        // restart; 2 hours give 7200 s.
        if (interval >= 60) {
            m_restartInterval = interval;
            DebugLog("MeasureCommander: restarting interval %.2f sec", interval);
        }
    }

    std::lock_guard<Mutex> camera(m_cameraLock);
    // The setting is in tenths: the default 10 means a threshold of 1.0. The baselines are dropped
    // so that counts from the last broadcast are not compared with new ones.
    m_cameraThreshold = double(cameraTenths) / 10.0;
    m_cameras.clear();
}

// Resets the figures of the previous broadcast under the packet lock, so no packet is counted
// against half-cleared state. The base class gets the start packet only afterwards, with the lock
// released.
void MeasureCommander::OnStartCommandPacket(Packet* startPacket) {
    {
        std::lock_guard<Mutex> lock(m_packetLock);
        DebugLog("MeasureCommander::StartBroadcast");
        settings::QuorvinSettings* settingsRoot = this->settingsRoot();
        // Has to come before CreateProfiles and readStartSettings, which depend on it; without
        // settings the broadcast counts as single quality.
        m_multiQuality = settingsRoot && settings::QuorvinSettings::IsMultiQualityLevel(
                                             settingsRoot->GetCurrentSettingsLevel());
        if (m_multiQuality)
            CreateProfiles();
        m_outputFps = 0;
        m_bitrate = 0;
        readStartSettings();

        m_startTime = -1;
        m_lastCheckTime = -1;
        m_lastCheckPacketTime.store(-1);
        m_videoEncoderQueue.store(0);
        m_outputVideoQueue.store(0);
        m_outputAudioQueue.store(0);
        m_processorQueue.store(0);
        m_totalFrames.store(0);
        m_reconnections.store(0);
        m_framesInInterval = 0;
        m_bytesInInterval = 0;
        m_totalBytes = 0;
        m_averageBandwidth.store(0);
        m_bitrateSum = 0;
        m_bitrateSamples = 0;
        m_memoryPercent = 0;
        m_droppedTimeMs.store(0);
        m_droppedTimeSeen = 0;
        m_previousBusyTicks = 0;
        m_previousIdleTicks = 0;
        m_previousCpuSampleTime = -1;
        m_cpuLoad = 0;
        m_memoryReadLogged = false;
        m_cpuReadLogged = false;
        for (size_t level = 0; level < m_lost.size(); ++level) {
            m_lost[level].store(false);
            m_lostTime[level].store(-1);
        }
        for (std::atomic<bool>& posted : m_errorPosted)
            posted.store(false);
        m_status = 0;
        m_problemTime = 0;
        m_statusSentTime = 0;
        m_statusCounter = 0;
        // Comes after the log flags and the memory figure are reset, as it takes the first reading
        // of this broadcast.
        MemoryCheck(true);
        // Clears on the control bar whatever status the previous broadcast left there.
        postStatus(0, 0);
    }
    CommandTarget::OnStartCommandPacket(startPacket);
}

void MeasureCommander::OnStopCommandPacket() {
    DebugLog("MeasureCommander::OnStopCommandPacket() enter");
    // The statistics are taken before the base class handles the stop.
    SendStats();
    DebugLog("MeasureCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// Takes the profile lock on top of the packet lock the start already holds, so a reader needs just
// one of the two. Without settings the list ends up empty.
void MeasureCommander::CreateProfiles() {
    settings::QuorvinSettings* settingsRoot = this->settingsRoot();
    std::lock_guard<std::mutex> lock(m_profilesLock);
    m_profiles.clear();
    if (!settingsRoot)
        return;
    for (settings::SettingsLevelType level :
         settingsRoot->GetMultiQualityProfiles(settingsRoot->GetCurrentSettingsLevel())) {
        // ProfileFpsInfo holds an atomic and cannot be moved, so the vector stores pointers.
        auto profile = std::make_unique<ProfileFpsInfo>();
        profile->profileId = int(level);
        m_profiles.push_back(std::move(profile));
    }
}

// Takes no lock: the caller must hold the packet lock, as ReceivePacket does. Returns -1 for an
// unknown profile.
int MeasureCommander::GetProfileFpsIndex(const VideoFrame* frame) const {
    for (size_t index = 0; index < m_profiles.size(); ++index) {
        if (m_profiles[index]->profileId == frame->profileId)
            return int(index);
    }
    return -1;
}

// The slowest profile sets the count: totals of 900 and 898 give 898. The profile lock is enough
// as the totals are atomic, so a query does not wait for a running check cycle.
int MeasureCommander::GetMinProfileFrames() const {
    std::lock_guard<std::mutex> lock(m_profilesLock);
    if (m_profiles.empty())
        return 0;
    int least = m_profiles.front()->totalFrames.load();
    for (const auto& profile : m_profiles)
        least = std::min(least, profile->totalFrames.load());
    return least;
}

// frameRate is a plain double of the packet path, so this needs the packet lock where
// GetMinProfileFrames does not.
double MeasureCommander::GetMinProfileFps() const {
    std::lock_guard<Mutex> lock(m_packetLock);
    if (m_profiles.empty())
        return 0;
    double least = m_profiles.front()->frameRate;
    for (const auto& profile : m_profiles)
        least = std::min(least, profile->frameRate);
    return least;
}

// The lock covers only the lookup. The pointer is valid until the next CreateProfiles, which
// destroys the profiles.
const MeasureCommander::ProfileFpsInfo* MeasureCommander::profile(size_t index) const {
    std::lock_guard<std::mutex> lock(m_profilesLock);
    return index < m_profiles.size() ? m_profiles[index].get() : nullptr;
}

void MeasureCommander::onGetTotalFramesCmd(Command* command) {
    auto* query = static_cast<GetTotalFramesCmd*>(command);
    query->totalFrames = m_multiQuality ? GetMinProfileFrames() : m_totalFrames.load();
}

void MeasureCommander::onDisplayDebugInfoCmd(Command* command) {
    m_displayDebugInfo.store(static_cast<DisplayDebugInfoCmd*>(command)->show);
}

void MeasureCommander::onNotifyMuxerInternetDropCmd(Command* command) {
    const double dropped = static_cast<NotifyMuxerInternetDropCmd*>(command)->droppedMs;
    // Converting a double outside the int range is undefined, so the value is capped first:
    // 3000000000 becomes 2147483647. A negative value or NaN fails the comparison and becomes 0.
    m_droppedTimeMs.store(dropped >= 0 ? int(std::min(dropped, 2147483647.0)) : 0);
}

void MeasureCommander::onGetAverageBandWidthCmd(Command* command) {
    static_cast<GetAverageBandWidthCmd*>(command)->averageBandwidth = m_averageBandwidth.load();
}

// This and the read-outs below take the packet lock because their members are plain values changed
// on the encoders' threads.
double MeasureCommander::outputFrameRate() const {
    std::lock_guard<Mutex> lock(m_packetLock);
    return m_outputFps;
}

double MeasureCommander::bitrate() const {
    std::lock_guard<Mutex> lock(m_packetLock);
    return m_bitrate;
}

double MeasureCommander::processorLoad() const {
    std::lock_guard<Mutex> lock(m_packetLock);
    return m_cpuLoad;
}

int MeasureCommander::statusCode() const {
    std::lock_guard<Mutex> lock(m_packetLock);
    return m_status;
}
