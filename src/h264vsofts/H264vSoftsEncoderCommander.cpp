/*
 * Holds the settings that commands deliver until a broadcast starts, then builds an
 * H264vSoftsEncoder from them and feeds it pictures until the stop. Commands write the fields
 * under m_settingsLock; OnStartCommandPacket reads them under the same lock, turns them into a
 * list of stream profiles, a thread count and a frame rate, and opens the encoder. After that
 * ReceivePacket puts pictures through m_gate and either encodes them or logs the drop. Where both
 * locks are held together, m_mutex is taken first and m_settingsLock second; keep that order, or
 * two threads can deadlock.
 */
#include "h264vsofts/H264vSoftsEncoderCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/SystemUtils.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/H264vSoftsEncoder.h"
#include "platform/codec/EncoderSettings.h"
#include "settings/LevelName.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>
#include <mutex>

namespace {

// The broadcast's frame rate: the capture device's own with "device_rate", else the level's (at
// least 2 a second) on a 90 kHz clock.
double broadcastFps(CommandTarget* node, settings::QuorvinSettings& root, int level) {
    long frameDuration = 0;
    long timeScale = 0;
    if (root.GetGlobal()->GetItemValue("device_rate").ToBool(false)) {
        GetSettingDeviceFpsCmd query;
        encoderroot::execute(node, query);
        frameDuration = query.frameDuration;
        timeScale = query.timeScale;
    } else {
        timeScale = 90000;
        // The cast cuts the duration to whole ticks: 29.97 pictures a second give 3003 ticks, and
        // a configured rate of 0 is raised to 2 and gives 45000.
        frameDuration = long(90000.0 / std::max(2.0, root.GetGeneralLevel(level)->Frames_per_second()));
    }
    // 0.0 means that no usable rate was found; the start then keeps the m_fps it already has.
    return frameDuration > 0 ? double(timeScale) / double(frameDuration) : 0.0;
}

} // namespace

H264vSoftsEncoderCommander::H264vSoftsEncoderCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {}

// Destroy comes before the reset because it still flushes pictures held inside the encoder, which
// a plain delete would not ask for.
H264vSoftsEncoderCommander::~H264vSoftsEncoderCommander() {
    std::lock_guard<Mutex> lock(m_mutex);
    if (m_encoder)
        m_encoder->Destroy();
    m_encoder.reset();
}

// Fills the fields from the stored settings, so that a start without an earlier
// ApplyVideoSettingsCmd has values to work with. Without settings the fields keep their defaults.
void H264vSoftsEncoderCommander::initialize() {
    settings::QuorvinSettings* root = encoderroot::settings(this);
    if (!root)
        return;
    auto general = root->GetGeneralLevel();
    std::lock_guard<Mutex> lock(m_settingsLock);
    m_width = general->Widget_width();
    m_height = general->Widget_height();
    m_fps = general->Frames_per_second();
    m_qualityOrCpu = general->QualityOrCPU();
    m_keyFramesEvery = general->KeyFramesEvery();
    m_videoBitrate = root->GetH264Level()->Video_bitrate();
}

// Corrects the values in place. The query handler and the apply handler both come through here, so
// what a query answers is what an apply with the same input stores. For example, 1366 x 767 at 8
// kbit/s becomes 1368 x 768 at 16.
void H264vSoftsEncoderCommander::CorrectVideoSettings(int& width, int& height, int& videoBitrate,
                                                      int& keyFramesEvery) {
    // The width goes up to a multiple of 4 and the height only up to even, so a level's own size keeps
    // its shape (854 x 480 becomes 856 x 480) and a corrected size stays as it is when offered again.
    if (width % 4 != 0)
        width += 4 - ((width % 4) + 4) % 4;
    if (height % 2 != 0)
        height += 1;
    videoBitrate = std::clamp(videoBitrate, 16, 30000);
    keyFramesEvery = std::clamp(keyFramesEvery, 1, 1000);
}

// Leaves two cores free and shares the rest among the level's profiles, by integer division. With
// 8 cores and 3 profiles that is 6 / 3 = 2 threads, or 3 with extraThread. A positive
// countEncoderThreads replaces the computed number altogether.
int H264vSoftsEncoderCommander::SingleStreamThreads(int cores, int profilesInLevel, bool extraThread,
                                                    int countEncoderThreads) {
    int threads = profilesInLevel > 0 ? (cores - 2) / profilesInLevel : cores - 2;
    if (cores > 3 && extraThread && profilesInLevel > 0)
        threads = (cores - 2) / profilesInLevel + 1;
    // One core gives a negative number above; it ends as 0 here.
    threads = std::max(threads, 0);
    return countEncoderThreads > 0 ? countEncoderThreads : threads;
}

// One encoder serves all streams here, so the free cores are not divided: 8 cores give 6 threads.
int H264vSoftsEncoderCommander::MultiStreamThreads(int cores, int countEncoderThreads) {
    return countEncoderThreads > 0 ? countEncoderThreads : std::max(cores - 2, 0);
}

// The scan stops at the first larger area, so the list must already be in ascending order. An
// equal area does not count as larger, which puts a new profile behind those of its own size. An
// empty list gives -1, and the caller then appends.
int H264vSoftsEncoderCommander::get_insert_index(const std::vector<H264vSoftsEncoderProfileInfo>& profiles,
                                                 int area) {
    for (size_t i = 0; i < profiles.size(); ++i) {
        if (profiles[i].width * profiles[i].height > area)
            return int(i);
    }
    return -1;
}

// One side over its limit is enough: 1280 x 720 and exactly 1300 x 800 give -1, 1920 x 1080 gives
// 51.
int H264vSoftsEncoderCommander::LevelIdcFor(int width, int height) {
    return width > 1300 || height > 800 ? 51 : -1;
}

// Runs on the sender's thread. Command types not listed here are ignored without a log line.
void H264vSoftsEncoderCommander::execCommand(Command* command) {
    if (!command)
        return;
    switch (command->type()) {
    case TryToApplyVideoSettingsCmd::kTypeId:
        logHandlerEnter(command);
        onTryToApplyVideoSettingsCmd(command);
        logHandlerLeave(command);
        break;
    case ApplyVideoSettingsCmd::kTypeId:
        logHandlerEnter(command);
        onApplyVideoSettingsCmd(command);
        logHandlerLeave(command);
        break;
    case SetEncoderProfileCmd::kTypeId:
        logHandlerEnter(command);
        onSetEncoderProfileCmd(command);
        logHandlerLeave(command);
        break;
    default:
        break;
    }
}

// Only answers the query: the corrected values go into the command's out fields and no member
// changes, so no lock is needed.
void H264vSoftsEncoderCommander::onTryToApplyVideoSettingsCmd(Command* command) {
    auto* query = static_cast<TryToApplyVideoSettingsCmd*>(command);
    int width = query->width;
    int height = query->height;
    int bitrate = query->videoBitrate;
    int keyFrames = query->keyFramesEvery;
    CorrectVideoSettings(width, height, bitrate, keyFrames);
    query->outWidth = width;
    query->outHeight = height;
    query->outFps = query->fps;
    query->outVbr = query->vbr;
    query->outVideoBitrate = bitrate;
    query->outQualityOrCpu = query->qualityOrCpu;
    query->outKeyFramesEvery = keyFrames;
    query->outHighProfile = query->highProfile;
    query->outFastRc = query->fastRc;
    query->handled = true;
    DebugLog(
        "H264vSoftsEncoderCommander::onTryToApplyVideoSettingsCmd Settings modify (%dx%d) %dkb %dfps %dkfi",
        width, height, bitrate, int(query->fps), keyFrames);
}

// The stored values wait for the next start, with one exception: EncodeFrame reads
// m_keyFramesEvery for every picture, so a new interval acts on a running broadcast at once. That
// is why the field is atomic.
void H264vSoftsEncoderCommander::onApplyVideoSettingsCmd(Command* command) {
    auto* apply = static_cast<ApplyVideoSettingsCmd*>(command);
    int width = apply->width;
    int height = apply->height;
    int bitrate = apply->videoBitrate;
    int keyFrames = apply->keyFramesEvery;
    CorrectVideoSettings(width, height, bitrate, keyFrames);
    std::lock_guard<Mutex> lock(m_settingsLock);
    m_width = width;
    m_height = height;
    m_fps = apply->fps;
    m_videoBitrate = bitrate;
    m_qualityOrCpu = apply->qualityOrCpu;
    m_extraThread = apply->nonMobileProfile;
    m_keyFramesEvery = keyFrames;
}

void H264vSoftsEncoderCommander::onSetEncoderProfileCmd(Command* command) {
    auto* profile = static_cast<SetEncoderProfileCmd*>(command);
    std::lock_guard<Mutex> lock(m_settingsLock);
    m_profileId = profile->profileId;
    m_isMainProfile = profile->isMainProfile;
}

// Builds one profile for each stream of the level, sorted by ascending area. It reads m_profileId,
// m_width and m_height without locking, so the caller must hold m_settingsLock.
void H264vSoftsEncoderCommander::CreateProfiles() {
    m_profiles.clear();
    settings::QuorvinSettings* root = encoderroot::settings(this);
    if (!root)
        return;
    const bool spiking = root->GetGlobal()->GetItemValue<bool>("allow_skiping", false);
    const std::vector<settings::SettingsLevelType> levels = root->GetMultiQualityProfiles(m_profileId);
    for (size_t i = 0; i < levels.size(); ++i) {
        EncoderSettings cfg;
        H264vSoftsEncoder::LoadSettingCfg(cfg, levels[i], spiking);
        H264vSoftsEncoderProfileInfo info;
        info.profileId = levels[i];
        info.bitrate = cfg.rc_kbps;
        info.maxBitrate = cfg.rc_max_kbps;
        info.profileIdc = cfg.profile_idc;
        info.speedI = cfg.speed_i;
        info.speedP = cfg.speed_p;
        auto general = root->GetGeneralLevel(levels[i]);
        info.width = general->Widget_width();
        info.height = general->Widget_height();
        // The main stream is recognised by size: both sides must equal the size stored in m_width
        // and m_height.
        info.isMainProfile = info.width == m_width && info.height == m_height;
        // The index keeps the position in the settings' order, which can differ from the position
        // in m_profiles after the sorted insert. Streams of 1280 x 720, 640 x 360 and 854 x 480
        // get indexes 0, 1, 2 but end up in the order 1, 2, 0.
        info.index = int(i);
        info.levelIdc = LevelIdcFor(info.width, info.height);
        const int at = get_insert_index(m_profiles, info.width * info.height);
        if (at < 0)
            m_profiles.push_back(info);
        else
            m_profiles.insert(m_profiles.begin() + at, info);
    }
}

void H264vSoftsEncoderCommander::OnStartCommandPacket(Packet* startPacket) {
    CommandTarget::OnStartCommandPacket(startPacket);
    DebugLog("H264vSoftsEncoderCommander::onStartBroadcastCmd");
    auto progress = std::make_unique<ShowStartingProgressCmd>();
    progress->text =
        encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Starting H264VSofts Encoder"));
    encoderroot::post(this, std::move(progress));

    std::lock_guard<Mutex> lock(m_mutex);
    // An encoder left from an earlier start is flushed and closed before the new one takes its
    // place.
    if (m_encoder) {
        m_encoder->Destroy();
        m_encoder.reset();
    }
    // The key-frame count and the gate's memory of the last picture belong to one broadcast;
    // carried over, they would misjudge the first pictures of the new one.
    m_framesSinceKeyFrame = 0;
    m_gate.reset();
    const int cores = getCoresCount();
    m_encoder = std::make_unique<H264vSoftsEncoder>();

    settings::QuorvinSettings* root = encoderroot::settings(this);
    if (!root) {
        DebugLog("H264vSoftsEncoderCommander: no settings, nothing to encode");
        return;
    }
    auto global = root->GetGlobal();
    const bool spiking = global->GetItemValue<bool>("allow_skiping", false);
    const bool parallel = global->GetItemValue("parallel_stream").ToBool(false);
    const int countThreads = global->CountEncoderThreads();

    // Held to the end of the start, so that a command arriving meanwhile cannot mix old and new
    // values in one encoder.
    std::lock_guard<Mutex> settingsGuard(m_settingsLock);
    int threads = 0;
    // Stays 0 with parallel streams, where each profile carries its own maximum.
    int peak = 0;
    if (parallel && settings::QuorvinSettings::IsMultiQualityLevel(m_profileId)) {
        CreateProfiles();
        threads = MultiStreamThreads(cores, countThreads);
        DebugLog("H264vSoftsEncoder:: set multithreading ( mt.num_threads = %i, CoresCount = %i)", threads,
                 cores);
    } else {
        m_profiles.clear();
        H264vSoftsEncoderProfileInfo info;
        info.profileId = m_profileId;
        info.width = m_width;
        info.height = m_height;
        info.isMainProfile = m_isMainProfile;
        info.index = 0;
        info.levelIdc = LevelIdcFor(m_width, m_height);
        EncoderSettings cfg;
        // A custom level takes its rate from the settings commands and loads no configuration
        // file, so profile and speeds stay at the EncoderSettings defaults. At 1000 kbit/s the
        // maximum is 1300, or 2200 with spiking.
        if (m_profileId == settings::LEVEL_CUSTOM) {
            info.bitrate = m_videoBitrate;
            info.maxBitrate = int(m_videoBitrate * (spiking ? 2.2 : 1.3));
        } else {
            H264vSoftsEncoder::LoadSettingCfg(cfg, m_profileId, spiking);
            info.bitrate = cfg.rc_kbps;
            // The file's rate replaces the one a command stored, so that SetVideoSettings below
            // gets the same rate as the profile.
            m_videoBitrate = cfg.rc_kbps;
            info.maxBitrate = cfg.rc_max_kbps;
        }
        info.profileIdc = cfg.profile_idc;
        info.speedI = cfg.speed_i;
        info.speedP = cfg.speed_p;
        m_profiles.push_back(info);
        peak = info.maxBitrate;
        const int level = root->GetCurrentSettingsLevel();
        const int n = int(root->GetMultiQualityProfiles(level).size());
        threads = SingleStreamThreads(cores, n, m_extraThread, countThreads);
        DebugLog(
            "H264vSoftsEncoder:: set multithreading ( mt.num_threads = %i, CoresCount = %i, count_profile = "
            "%i, hight_profile = %i )",
            threads, cores, n, int(m_extraThread));
    }

    // A multi-quality level stands for several streams; its highest profile supplies the frame
    // rate for all of them.
    int level = root->GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = root->GetHighestProfileForMultiQualityLevel(level);
    const double fps = broadcastFps(this, *root, level);
    if (fps > 0)
        m_fps = fps;

    const bool timeScaleDetect = global->GetItemValue("vsoft_time_scale_detect").ToBool(false);
    const bool debugInfo = global->GetItemValue<bool>("display_debug_info", false);
    m_encoder->SetVideoSettings(m_width, m_height, m_fps, m_videoBitrate, peak, m_qualityOrCpu,
                                m_keyFramesEvery, threads, debugInfo, timeScaleDetect);
    m_encoder->SetSpiking(spiking);
    DebugLog(
        "H264vSoftsEncoder:: set SetVideoSettings ( m_width = %i, m_height = %i, m_fps = %.2f, m_bitrate = "
        "%i, m_keyframe = %i)",
        m_width, m_height, m_fps, m_videoBitrate, m_keyFramesEvery.load());
    m_encoder->setProfiles(m_profiles);
    // A failed open is reported, but m_encoder stays in place, so later pictures still reach its
    // EncodeFrame.
    if (!m_encoder->Initialize()) {
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = ERROR_H264_ENCODER;
        encoderroot::post(this, std::move(error));
    }
    m_encoder->SetMaxFrameNums(int(global->GetItemValue("MaxFrameIn").ToInt(0)),
                               int(global->GetItemValue("MaxFrameOut").ToInt(0)));
}

// Takes ownership of the packet: it is deleted at the end on every path, whether encoded, dropped,
// empty or not a VideoFrame. Nothing called from here may keep the pointer.
void H264vSoftsEncoderCommander::ReceivePacket(Packet* packet, int) {
    auto* frame = dynamic_cast<VideoFrame*>(packet);
    if (frame && frame->data && frame->length > 0) {
        const EncoderPictureGate::Verdict verdict = m_gate.judge(frame->time, frame->queueSize, frame->repeated);
        if (verdict == EncoderPictureGate::Verdict::Take) {
            // The gate's time replaces the picture's own before encoding, so the encoder works
            // with the time the gate has accepted.
            frame->time = m_gate.takenTime();
            EncodeFrame(frame);
        } else
            dropPicture(*frame, verdict);
    }
    delete packet;
}

void H264vSoftsEncoderCommander::EncodeFrame(VideoFrame* frame) {
    std::lock_guard<Mutex> lock(m_mutex);
    if (!m_encoder)
        return;
    ++m_framesSinceKeyFrame;
    // With an interval of 3, pictures 4, 7 and 10 are forced. The count restarts at 1, not 0,
    // because the key frame is itself the first picture of the new interval. The first picture of
    // a broadcast is not flagged here.
    if (m_framesSinceKeyFrame > m_keyFramesEvery.load()) {
        frame->qtKeyFrame = true;
        m_framesSinceKeyFrame = 1;
    }
    m_encoder->EncodeFrame(frame, this);
}

void H264vSoftsEncoderCommander::dropPicture(const VideoFrame& frame, EncoderPictureGate::Verdict verdict) {
    {
        // The dropped picture's place in the interval: the next one encoded is the key frame when
        // this one would have been.
        std::lock_guard<Mutex> lock(m_mutex);
        ++m_framesSinceKeyFrame;
    }
    // Copied under the lock so that the logging below runs without holding it.
    int profile = 0;
    {
        std::lock_guard<Mutex> lock(m_settingsLock);
        profile = m_profileId;
    }
    if (verdict == EncoderPictureGate::Verdict::DropBehind)
        m_dropLog.log("H264vSoftsEncoderCommander(profile %d): the picture of %.2f ms waited behind %d newer ones "
                      "and is dropped (%d dropped in this broadcast)",
                      profile, frame.time, frame.queueSize - 1, m_gate.dropped());
    else
        m_dropLog.log("H264vSoftsEncoderCommander(profile %d): the picture of %.2f ms is not newer than the last "
                      "one encoded and is dropped (%d dropped in this broadcast)",
                      profile, frame.time, m_gate.dropped());
}

void H264vSoftsEncoderCommander::OnStopCommandPacket() {
    DebugLog("H264vSoftsEncoderCommander::OnStopCommandPacket() enter");
    auto progress = std::make_unique<ShowStoppingProgressCmd>();
    progress->text =
        encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Stopping H264VSofts Encoder"));
    encoderroot::post(this, std::move(progress));
    {
        // The lock covers the flush and is released before the base class passes the stop on.
        // Flushing later would send the last access units after the stop.
        std::lock_guard<Mutex> lock(m_mutex);
        DebugLog("H264vSoftsEncoderCommander::StopBroadcast: %d pictures encoded, %d dropped behind newer ones, "
                 "%d not newer than the last",
                 m_gate.taken(), m_gate.droppedBehind(), m_gate.droppedNotNewer());
        if (m_encoder) {
            m_encoder->Destroy();
            m_encoder.reset();
        }
    }
    CommandTarget::OnStopCommandPacket();
    DebugLog("H264vSoftsEncoderCommander::OnStopCommandPacket() leave");
}

// Overwrites the stored bit rate of each level in the range with the rc_kbps of its configuration,
// read without spiking. The loop relies on the level constants being consecutive and on
// LEVELS_NAMES being indexed by them.
void H264vSoftsEncoderCommander::CorrectProfileXml(settings::QuorvinSettings& root) {
    for (int level = settings::LEVEL_MOBILE; level <= settings::LEVEL_GAME; ++level) {
        EncoderSettings cfg;
        H264vSoftsEncoder::LoadSettingCfg(cfg, level, false);
        DebugLog("-- Change (%s) bitrate to %d", settings::LEVELS_NAMES[level].name, cfg.rc_kbps);
        root.GetH264Level(level)->SetItemContent("video_bitrate", std::to_string(cfg.rc_kbps));
    }
}
