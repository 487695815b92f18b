/*
 * Encodes YUV12 pictures into H.264 access units for one or more streams and sends each unit as a
 * frame on the commander's output 0. Initialize merges config files, stored settings and profiles
 * into the codec's settings and opens it, so settings and profiles must be in place before.
 * EncodeFrame then puts a picture in, and SendEncodedFrames takes out whatever NAL units are
 * ready, gathering them in m_pending and setting parameter sets aside for SendAvcc. Destroy
 * flushes the codec through that same path, using the commander of the last accepted picture.
 */
#include "h264vsofts/H264vSoftsEncoder.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/StreamAnnouncements.h"
#include "platform/codec/H264Encoder.h"
#include "platform/desktop/ResourcesPath.h"
#include "recording/FrameRateStandart.h"
#include "settings/LevelName.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kGopTimeScale = 9000000;
// The first profile fills the main settings and each further one a layer, so seven profiles mean
// six layers.
constexpr int kMaxSvcProfiles = 7;

} // namespace

H264vSoftsEncoder::H264vSoftsEncoder() {
    DebugLog("H264vSoftsEncoder::H264vSoftsEncoder()");
}

H264vSoftsEncoder::~H264vSoftsEncoder() {
    DebugLog("H264vSoftsEncoder::~H264vSoftsEncoder()");
    Destroy();
}

// Only stores the values; the codec gets them at the next Initialize. The fraction of qualityOrCpu
// is cut off.
void H264vSoftsEncoder::SetVideoSettings(int width, int height, double fps, double bitrate, double maxBitrate,
                                         double qualityOrCpu, int keyFramesEvery, int threads,
                                         bool displayDebugInfo, bool timeScaleDetect) {
    m_width = width;
    m_height = height;
    m_fps = fps;
    m_bitrate = bitrate;
    m_maxBitrate = maxBitrate;
    m_qualityOrCpu = int(qualityOrCpu);
    m_keyFramesEvery = keyFramesEvery;
    m_threads = threads;
    m_displayDebugInfo = displayDebugInfo;
    m_timeScaleDetect = timeScaleDetect;
    m_settingsApplied = 1;
}

// A limit of 0 or less means none. Initialize sets both back to 0, so limits have to be given
// after it.
void H264vSoftsEncoder::SetMaxFrameNums(int maxFramesIn, int maxFramesOut) {
    m_maxFramesIn = maxFramesIn;
    m_maxFramesOut = maxFramesOut;
}

// Falls back to 0 when no profile is marked, and also for an empty list, so a caller that indexes
// with the result must rule out the empty list first, as Initialize does.
int H264vSoftsEncoder::GetMainProfileIndex() const {
    for (size_t i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].isMainProfile)
            return int(i);
    }
    return 0;
}

// A level outside the table gets no suffix: the name is then "v4enc.cfg", or "v4enc_spiking.cfg"
// with spiking.
std::string H264vSoftsEncoder::ConfigFileName(int level, bool spiking) {
    const char* suffix = settings::IsValidLevel(level) ? settings::LEVELS_NAMES[level].suffix : "";
    return std::string("v4enc") + suffix + (spiking ? "_spiking" : "") + ".cfg";
}

void H264vSoftsEncoder::LoadSettingCfg(EncoderSettings& settings, int level, bool spiking) {
    settings = EncoderSettings{};
    const std::string folder = resourcesPath().toStdString();
    // Both files are read into the same settings, the global one first, so where both set a value
    // the level's file decides. A file that can't be read only costs a warning. Folder and name
    // are simply joined, so the folder must end in a separator.
    for (const std::string& name : {std::string("v4enc_global.cfg"), ConfigFileName(level, spiking)}) {
        const std::string path = folder + name;
        if (ReadEncoderSettingsFile(path, settings))
            DebugLog("H264vSoftsEncoder:: loaded config file [%s]", path);
        else
            DebugLog("H264vSoftsEncoder::WARNING can't open config file [%s]", path);
    }
}

bool H264vSoftsEncoder::Initialize() {
    DebugLog("H264vSoftsEncoder::Initialize enter");
    DebugLog("H264vSoftsEncoder:: build version encoder: %i", H264Encoder::Version());
    m_framesIn = 0;
    m_framesOut = 0;
    // The old codec goes first, so after a failed Initialize there is none and EncodeFrame refuses
    // pictures. Units it still held are lost here; Destroy is what sends them.
    m_codec.reset();
    if (m_profiles.empty()) {
        DebugLog("H264vSoftsEncoder::Initialize no stream to encode");
        return false;
    }

    EncoderSettings& s = m_settings;
    // The main profile selects the config file, while the bitrates below come from the first
    // profile, which may be another one. What follows overrides the files' values.
    LoadSettingCfg(s, m_profiles[size_t(GetMainProfileIndex())].profileId, m_spiking);
    const H264vSoftsEncoderProfileInfo& first = m_profiles.front();
    if (m_threads < 2)
        s.mt_disable = 1;
    s.mt_num_threads = m_threads;
    s.rc_kbps = first.bitrate;
    s.rc_max_kbps = first.maxBitrate;
    s.input_width = m_width;
    s.input_height = m_height;
    s.input_colorspace = 0;
    // A negative level leaves the config file's value in force, here and for the layers.
    if (first.levelIdc >= 0)
        s.level_idc = first.levelIdc;

    const int count = int(m_profiles.size());
    if (count >= 2 && count <= kMaxSvcProfiles) {
        s.svc_multistream_mode = 1;
        s.svc_num_layers = count - 1;
        s.frame_width = first.width;
        s.frame_height = first.height;
        s.speed_i = first.speedI;
        s.speed_p = first.speedP;
        s.profile_idc = first.profileIdc;
        // Profile k goes into layer k - 1. SendEncodedFrames relies on the matching order when it
        // uses a NAL unit's stream number as an index into m_profiles.
        for (int k = 1; k < count; ++k) {
            const H264vSoftsEncoderProfileInfo& p = m_profiles[size_t(k)];
            EncoderLayerSettings& layer = s.svc_layer[size_t(k - 1)];
            layer.kbps = p.bitrate;
            layer.max_kbps = p.maxBitrate;
            layer.frame_width = p.width;
            layer.frame_height = p.height;
            layer.speed_i = p.speedI;
            layer.speed_p = p.speedP;
            layer.profile_idc = p.profileIdc;
            if (p.levelIdc >= 0)
                layer.level_idc = p.levelIdc;
        }
    }

    const double fps = m_fps > 0 ? m_fps : 10.0;
    // The time scale counts two units per frame: 25 fps gives 9000000 / 50 = 180000 units. The
    // added 0.5 rounds, so 29.97 fps gives 150150.
    s.gop_num_units = int(double(kGopTimeScale) / (2.0 * fps) + 0.5);
    s.gop_time_scale = kGopTimeScale;
    if (m_timeScaleDetect) {
        const FrameRateStandart::FrameRateFormat format = FrameRateStandart::FormatFind(fps, 0.001);
        long timeScale = 0;
        long frameDuration = 0;
        std::string name;
        // A recognized format replaces the rounded values by exact ones. The scale is doubled to
        // keep two units per frame: 30000 with a duration of 1001 becomes 60000 and 1001. Without
        // a match the computed values stay.
        if (format && FrameRateStandart::GetFormatDesc(format, nullptr, &timeScale, &frameDuration, &name)) {
            s.gop_num_units = int(frameDuration);
            s.gop_time_scale = int(2 * timeScale);
            DebugLog("H264vSoftsEncoder: Format detected (%s)", name);
        }
    }
    DebugLog("H264vSoftsEncoder: NumUnits (%d), TimeScale (%d), fps (%.2f)", s.gop_num_units,
             s.gop_time_scale, fps);
    s.gop_idr_period = 1;
    s.gop_keyframes = m_keyFramesEvery;

    for (int i = 0; i < count; ++i) {
        const bool single = count == 1;
        const H264vSoftsEncoderProfileInfo& p = m_profiles[size_t(i)];
        const int kbps = i == 0 ? s.rc_kbps : s.svc_layer[size_t(i - 1)].kbps;
        const int maxKbps = i == 0 ? s.rc_max_kbps : s.svc_layer[size_t(i - 1)].max_kbps;
        DebugLog("H264vSoftsEncoder (%d): (%dx%d) bitrate %d; maxbr %d; qp_min %d; qp_max %d", i,
                 single ? s.input_width : p.width, single ? s.input_height : p.height, kbps, maxKbps,
                 s.rc_qp_min, s.rc_qp_max);
    }

    int error = 0;
    m_codec = H264Encoder::Open(s, error);
    if (!m_codec) {
        DebugLog("H264vSoftsEncoder:: v4e_open_ex() failed (%d): %s    Actual config file don't created!",
                 error, H264Encoder::ErrorText(error));
        return false;
    }
    // State of the previous run is cleared only once the new codec is open. Clearing avccSent and
    // the stored sets makes each stream announce its parameter sets again.
    m_lastNoticeTime = 0;
    m_noticeBytes = 0;
    m_maxFramesIn = 0;
    m_maxFramesOut = 0;
    m_stopRequested = false;
    m_referenceFrame.reset();
    m_pending.clear();
    for (H264vSoftsEncoderProfileInfo& p : m_profiles) {
        p.avccSent = false;
        p.sps.clear();
        p.pps.clear();
        p.firstInputTimeSet = false;
        p.lastOutputTimeSet = false;
    }
    DebugLog("H264vSoftsEncoder::Initialize leave");
    return true;
}

void H264vSoftsEncoder::postStopRequest(CommandTarget* commander) {
    // One request per run is enough: the limit checks would otherwise post another for every
    // further picture. Initialize arms it again.
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    encoderroot::post(commander, std::make_unique<StopBroadcastRequestCmd>());
}

// Takes one picture and sends whatever the codec has ready, which may be nothing or several units.
// On every path the frame's length ends up 0, so the raw picture counts as used up even when it
// was refused.
bool H264vSoftsEncoder::EncodeFrame(VideoFrame* frame, CommandTarget* commander) {
    if (!frame)
        return false;
    if (!m_codec) {
        frame->length = 0;
        return false;
    }
    if (m_maxFramesIn > 0 && m_framesIn > m_maxFramesIn) {
        frame->length = 0;
        postStopRequest(commander);
        return false;
    }
    // The stream is the encoder's input: only a picture it can read whole goes in.
    const size_t need = size_t(m_settings.input_width) * size_t(m_settings.input_height) * 3 / 2;
    // A 1280x720 input needs 1280 * 720 * 3 / 2 = 1382400 bytes. A longer buffer passes, a shorter
    // one doesn't.
    if (frame->format != VideoFrame::YUV12 || frame->width != m_settings.input_width ||
        frame->height != m_settings.input_height || !frame->data || frame->length < need) {
        m_refusedLog.log(
            "H264vSoftsEncoder:: picture refused: format %d, %dx%d, %u bytes (encoder takes YUV12 "
            "%dx%d, %u bytes)",
            int(frame->format), frame->width, frame->height, frame->length, m_settings.input_width,
            m_settings.input_height, unsigned(need));
        frame->length = 0;
        return false;
    }
    // The codec gets time in ticks of 1/10000 ms: 40 ms becomes 400000, and sendAccessUnit divides
    // it back.
    const int64_t time = int64_t(frame->time * 10000.0);
    const int result = m_codec->SetFrame(reinterpret_cast<const uint8_t*>(frame->data), frame->length, time,
                                         frame->qtKeyFrame);
    if (result != 0) {
        m_refusedLog.log("H264vSoftsEncoder:: v4e_set_frame() failed (%d): %s", result,
                         H264Encoder::ErrorText(result));
        frame->length = 0;
        return false;
    }
    // Set before sending, since SendEncodedFrames and SendAvcc go through it, and kept for the
    // flush in Destroy.
    m_commander = commander;
    const int sent = SendEncodedFrames(frame);
    // The interval is measured in picture time, not clock time, so a notice comes after more than
    // 3 seconds of video however fast it is encoded.
    if (frame->time - m_lastNoticeTime > 3000.0) {
        NotifyVideoBitrateCmd notice;
        notice.kbps = BitrateKbps(m_noticeBytes, frame->time - m_lastNoticeTime);
        encoderroot::execute(commander, notice);
        m_lastNoticeTime = frame->time;
        m_noticeBytes = 0;
    } else {
        m_noticeBytes += sent;
    }
    frame->length = 0;
    ++m_framesIn;
    return true;
}

// Takes NAL units until the codec has none left and returns the bytes of the access units finished
// on the way. The input lends its header and time to what is sent, though the units may belong to
// earlier pictures.
int H264vSoftsEncoder::SendEncodedFrames(const VideoFrame* input) {
    if (!m_commander || !input || !m_codec)
        return 0;
    int total = 0;
    for (;;) {
        if (m_maxFramesOut > 0 && m_framesOut > m_maxFramesOut) {
            postStopRequest(m_commander);
            return total;
        }
        H264Encoder::Nal nal;
        if (!m_codec->GetNal(nal))
            return total;
        // Guards the index into m_profiles and the read of the first byte below.
        if (nal.stream < 0 || nal.stream >= int(m_profiles.size()) || nal.size <= 0)
            continue;
        H264vSoftsEncoderProfileInfo& stream = m_profiles[size_t(nal.stream)];
        if (!stream.firstInputTimeSet) {
            stream.firstInputTime = int64_t(input->time * 10000.0);
            stream.firstInputTimeSet = true;
        }
        // The low five bits of a NAL unit's first byte are its type: 0x67 gives 7, an SPS, and
        // 0x68 gives 8, a PPS.
        const int type = nal.data[0] & 0x1F;
        if (type == 7 || type == 8) {
            std::vector<uint8_t>& kept = type == 7 ? stream.sps : stream.pps;
            // Only the first set of each type is kept; repeats are ignored. Once a stream has
            // both, they are announced, before its next access unit goes out.
            if (kept.empty())
                kept.assign(nal.data, nal.data + nal.size);
            if (!stream.sps.empty() && !stream.pps.empty() && !stream.avccSent) {
                DebugLog("Encoder: SendAvcc for stream #%u", unsigned(nal.stream));
                SendAvcc(nal.stream);
            }
            // A parameter set that ends the packet still ends the access unit.
            if (nal.endOfAccessUnit && m_pending.pendingSize() > 0) {
                const size_t size = m_pending.finish(nullptr, 0);
                sendAccessUnit(*input, stream, nal.time, nal.key, size);
                total += int(size);
            }
            continue;
        }
        if (!nal.endOfAccessUnit) {
            // All streams share m_pending, so the NAL units of one access unit must come without
            // another stream's in between.
            m_pending.append(nal.data, nal.size);
            continue;
        }
        const size_t size = m_pending.finish(nal.data, nal.size);
        sendAccessUnit(*input, stream, nal.time, nal.key, size);
        total += int(size);
    }
}

void H264vSoftsEncoder::sendAccessUnit(const VideoFrame& input, H264vSoftsEncoderProfileInfo& stream,
                                       int64_t time, bool key, size_t size) {
    auto frame = std::make_unique<VideoFrame>();
    frame->copyHeaderFrom(input);
    // Without memory the unit is dropped and m_framesOut stays as it is, so the next unit takes
    // the same id.
    if (!frame->allocate(unsigned(size), encoderroot::packetMemory(m_commander)))
        return;
    std::memcpy(frame->data, m_pending.data(), size);
    frame->id = m_framesOut;
    frame->format = VideoFrame::H264VSOFTS;
    frame->time = double(time) / 10000.0;
    frame->qtKeyFrame = key;
    frame->profileId = stream.profileId;
    frame->unscaled = stream.isMainProfile;
    // A profile without a size of its own uses the encoder's input size.
    frame->setSize(stream.width > 0 ? stream.width : m_width, stream.height > 0 ? stream.height : m_height);
    frame->bytesPerLine = 0;

    // Keeps the header of the first input that led to output. Destroy needs it as the input for
    // the flush, when no picture is at hand.
    if (!m_referenceFrame) {
        m_referenceFrame = std::make_unique<VideoFrame>();
        m_referenceFrame->copyHeaderFrom(input);
        m_referenceFrame->profileId = stream.profileId;
        m_referenceFrame->unscaled = stream.isMainProfile;
    }

    if (stream.firstInputTimeSet) {
        stream.firstInputTimeSet = false;
        // Compares the unit's time with that of the input present when its first NAL unit came
        // out. With that input at 400000, a unit stamped 800000 sets the flag. This and the repeat
        // check below only log and set flags; the unit is sent either way.
        stream.dropSeen = time > stream.firstInputTime;
        if (stream.dropSeen)
            m_dropLog.log("VIDEO Encode(%x) DROP frame(%i)(%i)(%i) (old_video_time(%i) < timestamp(%i))",
                          unsigned(reinterpret_cast<uintptr_t>(this)), int(m_framesIn), m_framesOut, input.id,
                          int(stream.firstInputTime), int(time));
    }
    // A time that doesn't rise counts as a repeat: 800000 after 800000 sets the flag, 800001
    // doesn't. Times are compared within one stream only.
    stream.repeatSeen = stream.lastOutputTimeSet && time <= stream.lastOutputTime;
    if (stream.repeatSeen)
        m_repeatLog.log("VIDEO Encode(%x) DUBLE frame(%i)(%i)(%i) (old_video_time(%i) < timestamp(%i))",
                        unsigned(reinterpret_cast<uintptr_t>(this)), int(m_framesIn), m_framesOut, input.id,
                        int(stream.lastOutputTime), int(time));
    stream.lastOutputTime = time;
    stream.lastOutputTimeSet = true;

    // Ownership goes over to SendPacket. The counter runs across all streams, so one stream's ids
    // may have gaps.
    m_commander->SendPacket(frame.release(), 0);
    ++m_framesOut;
}

bool H264vSoftsEncoder::SendAvcc(int streamIndex) {
    if (streamIndex < 0 || streamIndex >= int(m_profiles.size()))
        return false;
    H264vSoftsEncoderProfileInfo& stream = m_profiles[size_t(streamIndex)];
    if (stream.sps.empty() || stream.pps.empty())
        return false;
    // Both commands carry bare pointers into the stream's sets and the local record. A receiver
    // that needs the bytes later has to copy them, as H264vSoftsDecoderCommander::execCommand
    // does.
    SendSpsPpsCmd parameterSets;
    parameterSets.sps = stream.sps.data();
    parameterSets.spsSize = int32_t(stream.sps.size());
    parameterSets.pps = stream.pps.data();
    parameterSets.ppsSize = int32_t(stream.pps.size());
    parameterSets.profileId = stream.profileId;
    parameterSets.isMainProfile = stream.isMainProfile;
    encoderroot::execute(m_commander, parameterSets);

    const std::vector<uint8_t> record = AvcDecoderConfigurationRecord(
        stream.sps.data(), int(stream.sps.size()), stream.pps.data(), int(stream.pps.size()));
    InitRTMPWriterCmd writer;
    writer.avcc = record.data();
    writer.avccSize = int32_t(record.size());
    writer.profileId = stream.profileId;
    writer.isMainProfile = stream.isMainProfile;
    encoderroot::execute(m_commander, writer);

    std::string hex;
    char byte[4];
    for (uint8_t b : record) {
        std::snprintf(byte, sizeof byte, "%.2x ", b);
        // Each byte takes three characters, so the log shows at most 340 bytes: 1020 characters
        // fit, 1023 would not.
        if (hex.size() + 3 > 1022)
            break;
        hex += byte;
    }
    DebugLog(" Mp4VSoft send avcc: %i [%s]", int(record.size()), hex);
    stream.avccSent = true;
    return true;
}

void H264vSoftsEncoder::Destroy() {
    DebugLog("H264vSoftsEncoder::Destroy()");
    if (m_codec) {
        // The flush makes the codec give up the units it still holds, which go out through
        // m_commander. That commander must therefore still exist here, also when the destructor
        // makes the call.
        m_codec->SetFlush();
        if (m_referenceFrame)
            SendEncodedFrames(m_referenceFrame.get());
        m_codec.reset();
    }
    m_pending.clear();
    // Cleared after the flush, because the units sent there can still complete and announce a
    // stream's parameter sets.
    for (H264vSoftsEncoderProfileInfo& p : m_profiles) {
        p.sps.clear();
        p.pps.clear();
    }
    m_referenceFrame.reset();
}
