/*
 * Encodes one instance's share of the frames with an h264ippEncoder and sends one frame back for
 * each frame received. CreateEncoder sets the encoder up, from initialize or the apply command; a
 * start refreshes it, reports its frame rate and clears the header flag; ReceivePacket then lets
 * encode do the work and announces the AVC header with the first key frame. m_encoderLock guards
 * the encoder, the hook, the performance log and the header flag against commands and frames on
 * different threads. A frame that yields no output is replaced by a one-byte placeholder.
 */
#include "h264vsofts/H264EncoderCommanderInternal.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/h264ippEncoder.h"
#include "platform/desktop/ResourcesPath.h"
#include "settings/QuorvinSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Performance logs are the owner's alone.
FILE* openOwnerOnly(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; the mode
    // 0600 applies only if the file is created here. On failure the caller gets null and runs
    // without a log.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "w");
    if (!file)
        ::close(fd);
    return file;
}

// 51 is the top of H.264's quantiser scale for 8-bit video, so the default sets no real limit.
int spikeSetting(CommandTarget* node) {
    RootServices* root = RootServices::of(node);
    return root ? root->globalIntSetting("video_encoder_spike", 51) : 51;
}

} // namespace

H264EncoderCommanderInternal::H264EncoderCommanderInternal(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
}

H264EncoderCommanderInternal::~H264EncoderCommanderInternal() {
    std::lock_guard<Mutex> lock(m_encoderLock);
    m_encoder.reset();
    closeLog();
}

// The codes do not rise with the rate: 25 gives 3, 30 gives 0 and 48 gives 6. A rate between two
// steps takes the code of the next step up, so 20 gives 2 like 24, and anything above 60 gives 8.
int H264EncoderCommanderInternal::FrameRateCode(int fps) {
    if (fps <= 15)
        return 1;
    if (fps <= 24)
        return 2;
    if (fps == 25)
        return 3;
    if (fps <= 30)
        return 0;
    if (fps <= 50)
        return 6;
    if (fps <= 60)
        return 7;
    return 8;
}

int H264EncoderCommanderInternal::FramesPerSecondOf(int code) {
    return h264ippFramesPerSecond(code);
}

void H264EncoderCommanderInternal::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text =
        encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize H264 Encoder"));
    encoderroot::execute(this, progress);
    settings::QuorvinSettings* all = encoderroot::settings(this);
    if (!all) {
        CreateEncoder(0, 0, 0, false, 0, 0, 0, false, false);
        return;
    }
    const auto general = all->GetGeneralLevel();
    const auto h264 = all->GetH264Level();
    const int fps = int(general->Frames_per_second());
    // The key frame setting is multiplied by the rate to get frames: 2 at 25 frames a second gives
    // 50, which CreateEncoder stores as 49.
    CreateEncoder(general->Widget_width(), general->Widget_height(), fps, h264->VBR(), h264->Video_bitrate(),
                  general->QualityOrCPU(), general->KeyFramesEvery() * fps, h264->HighProfile(), h264->FastRC());
}

// Builds the parameters in layers: library defaults, then the file, then the settings, which win
// where they overlap. The two unnamed arguments are not used. The result is false when Create
// fails.
bool H264EncoderCommanderInternal::CreateEncoder(int width, int height, int frameRate, bool, int bitrate, int,
                                                 int keyFrameInterval, bool highProfile, bool fastRc) {
    std::lock_guard<Mutex> lock(m_encoderLock);
    if (!m_encoder)
        m_encoder = std::make_unique<h264ippEncoder>();
    DebugLog("H264EncoderCommanderInternal:CreateEncoder %dx%d %dfps, %dbps %dkfi", width, height, frameRate,
             bitrate, keyFrameInterval);
    h264ippEncoderParameters parameters;
    m_encoder->InitParametersByDefault(parameters);
    settings::QuorvinSettings* all = encoderroot::settings(this);
    const bool high = all && all->GetCurrentSettingsLevel() == settings::LEVEL_HIGH;
    // The file name is appended directly, so resourcesPath() has to end with a separator.
    const std::string path = resourcesPath().toStdString() + (high ? "h264_hd.par" : "h264.par");
    if (m_encoder->LoadParametersFromFile(path.c_str(), parameters) != 0) {
        DebugLog("Can't load h264 encoder parameters from file %s", path);
        // A failed load may have changed some of the values, so the defaults are set again.
        m_encoder->InitParametersByDefault(parameters);
    } else {
        DebugLog("h264 encoder parameters loaded from file %s successfully", path);
    }
    parameters.bitrate = bitrate * 1024;
    if (highProfile) {
        DebugLog("h264 high profile used");
        // 100 is the High profile in the H.264 standard, which unlike Main allows the 8x8
        // transform.
        parameters.encoder.profile_idc = 100;
        parameters.transform_8x8 = true;
        parameters.cabac = true;
    }
    if (fastRc) {
        DebugLog("h264 fast rc used");
        const int fast[4] = {0, 33, 33, 33};
        std::copy(fast, fast + 4, parameters.rate_control);
    }
    parameters.frame_rate_code = FrameRateCode(frameRate);
    parameters.encoder.input_width = parameters.encoder.frame_width = width;
    parameters.encoder.input_height = parameters.encoder.frame_height = height;
    parameters.key_frame_interval_minus_one = keyFrameInterval - 1;
    if (m_encoder->Create(parameters) != 0)
        return false;
    const int spike = spikeSetting(this);
    DebugLog("h264 apply spike %d", spike);
    m_encoder->SetQuantMax(spike);
    return true;
}

void H264EncoderCommanderInternal::execCommand(Command* command) {
    if (!command)
        return;
    if (command->type() == TryToApplyVideoSettingsCmd::kTypeId) {
        logHandlerEnter(command);
        onTryToApplyVideoSettingsCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == ApplyVideoSettingsCmd::kTypeId) {
        logHandlerEnter(command);
        onApplyVideoSettingsCmd(command);
        logHandlerLeave(command);
    }
}

// Answers with the values that would be applied; bitrate and key frame spacing are limited, so a
// bitrate of 40000 comes back as 30000. The encoder is released already here, so frames that
// arrive before the apply command leave as placeholders.
void H264EncoderCommanderInternal::onTryToApplyVideoSettingsCmd(Command* command) {
    auto* query = static_cast<TryToApplyVideoSettingsCmd*>(command);
    {
        std::lock_guard<Mutex> lock(m_encoderLock);
        m_encoder.reset();
    }
    query->outWidth = query->width;
    query->outHeight = query->height;
    query->outFps = query->fps;
    query->outVbr = query->vbr;
    query->outVideoBitrate = std::clamp(query->videoBitrate, 16, 30000);
    query->outQualityOrCpu = query->qualityOrCpu;
    query->outKeyFramesEvery = std::clamp(query->keyFramesEvery, 1, 1000);
    query->outHighProfile = query->highProfile;
    query->outFastRc = query->fastRc;
    query->handled = true;
    DebugLog("H264EncoderCommanderInternal::onTryToApplyVideoSettingsCmd Settings modify (%dx%d) %dkBps %ffps %dkfi",
             query->outWidth, query->outHeight, query->outVideoBitrate, query->fps, query->outKeyFramesEvery);
}

void H264EncoderCommanderInternal::onApplyVideoSettingsCmd(Command* command) {
    auto* apply = static_cast<ApplyVideoSettingsCmd*>(command);
    // Held across release and creation, so that no frame is handled in between. CreateEncoder
    // takes the same lock again on this thread, so Mutex has to be recursive.
    std::lock_guard<Mutex> lock(m_encoderLock);
    m_encoder.reset();
    const int fps = int(apply->fps);
    if (!CreateEncoder(apply->width, apply->height, fps, apply->vbr, apply->videoBitrate, apply->qualityOrCpu,
                       apply->keyFramesEvery * fps, apply->highProfile, apply->fastRc))
        apply->failed = true;
}

bool H264EncoderCommanderInternal::hasEncoder() {
    std::lock_guard<Mutex> lock(m_encoderLock);
    return m_encoder != nullptr;
}

// The lock keeps the hook from changing in the middle of a frame; an empty function switches it
// off.
void H264EncoderCommanderInternal::setBeforeEncode(std::function<void(const VideoFrame&)> hook) {
    std::lock_guard<Mutex> lock(m_encoderLock);
    m_beforeEncode = std::move(hook);
}

// The rate reported is the one the library gives for the encoder's code, which may differ from the
// configured rate because FrameRateCode rounds to steps; 30 stands in when there is no encoder.
void H264EncoderCommanderInternal::OnStartCommandPacket(Packet* startPacket) {
    int frameRate = 30;
    {
        std::lock_guard<Mutex> lock(m_encoderLock);
        if (m_encoder) {
            m_encoder->Refresh();
            m_encoder->SetQuantMax(spikeSetting(this));
            if (const h264ippEncoderParameters* parameters = m_encoder->GetParams())
                frameRate = FramesPerSecondOf(parameters->frame_rate_code);
        }
        // Closes a log left open by a start that had no stop after it, before m_perfLog is
        // overwritten.
        closeLog();
        RootServices* root = RootServices::of(this);
        if (root && root->globalBoolSetting("performance_log", false)) {
            const std::string path = resourcesPath().toStdString() + "PerfomanceH264_" + name() + "_.csv";
            m_perfLog = openOwnerOnly(path);
            if (m_perfLog)
                std::fputs("Frame;InSize;OutSize;AvccSize;KeyFrame;EncTime\n", m_perfLog);
        }
        m_headerSent = false;
    }
    EncoderFrameRateCmd rate;
    rate.frameRate = frameRate;
    encoderroot::execute(this, rate);
    CommandTarget::OnStartCommandPacket(startPacket);
}

void H264EncoderCommanderInternal::OnStopCommandPacket() {
    DebugLog("H264EncoderCommanderInternal::OnStopCommandPacket() enter");
    {
        std::lock_guard<Mutex> lock(m_encoderLock);
        closeLog();
    }
    DebugLog("H264EncoderCommanderInternal::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// Called with m_encoderLock held. The caller owns the returned frame; null means there was no
// encoder or data, an allocation failed, or the encoder gave nothing.
VideoFrame* H264EncoderCommanderInternal::encode(VideoFrame& input, bool& keyFrame, int& parameterSetSize) {
    keyFrame = false;
    parameterSetSize = 0;
    if (!m_encoder || !input.data)
        return nullptr;
    if (input.ippKeyFrame == -1)
        m_encoder->ForceKeyFrame();
    RootServices* root = RootServices::of(this);
    PacketMemoryAllocator* memory = root ? root->packetMemory() : nullptr;
    // Four bytes per pixel serve as a first guess, 8294400 for 1920x1080. The product is 64-bit so
    // that a large picture reaches the limit test below without overflowing; without usable
    // dimensions the input's length is taken.
    uint64_t capacity = uint64_t(std::max(0, input.width)) * uint64_t(std::max(0, input.height)) * 4;
    if (capacity == 0)
        capacity = input.length;
    auto work = std::make_unique<VideoFrame>();
    // Encode reports a buffer that is too small by failing with a larger ippSize, and the loop
    // tries again with that size. Each round asks for strictly more and the size is capped, so the
    // loop ends; a failure without a larger size gives up.
    for (;;) {
        if (capacity == 0 || capacity > 0x7FFFFFFF || !work->allocate(unsigned(capacity), memory))
            return nullptr;
        work->ippData = reinterpret_cast<unsigned char*>(work->data);
        work->ippSize = int(capacity);
        if (m_encoder->Encode(reinterpret_cast<const unsigned char*>(input.data), int(input.length), *work) == 0)
            break;
        // The library says what it needs; it keeps the picture until then.
        if (work->ippSize <= int(capacity))
            return nullptr;
        capacity = uint64_t(work->ippSize);
        work = std::make_unique<VideoFrame>();
    }
    const int size = work->ippSize;
    if (size <= 0)
        return nullptr;
    // The result is copied into a frame of its exact size, so the large work buffer is released
    // here rather than travelling on with it.
    auto out = std::make_unique<VideoFrame>();
    out->copyHeaderFrom(input);
    if (!out->allocate(unsigned(size), memory))
        return nullptr;
    std::memcpy(out->data, work->data, size_t(size));
    out->length = uint32_t(size);
    out->format = VideoFrame::H264IPP;
    out->ippData = reinterpret_cast<unsigned char*>(out->data);
    out->ippSize = size;
    std::copy(work->ippWords, work->ippWords + 4, out->ippWords);
    out->ippKeyFrame = 1;
    keyFrame = out->ippWords[0] != out->ippWords[2];
    // Each pair of words holds a first and a last position, both counted, hence the 2: words 4,
    // 13, 18 and 21 give 9 + 3 + 2 = 14.
    if (keyFrame)
        parameterSetSize = int(out->ippWords[1] - out->ippWords[0]) + int(out->ippWords[3] - out->ippWords[2]) + 2;
    return out.release();
}

void H264EncoderCommanderInternal::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (packet->kind != Packet::VideoFrameKind) {
        delete packet;
        return;
    }
    std::unique_ptr<VideoFrame> input(static_cast<VideoFrame*>(packet));
    std::unique_ptr<VideoFrame> result;
    bool keyFrame = false;
    {
        std::lock_guard<Mutex> lock(m_encoderLock);
        if (m_beforeEncode)
            m_beforeEncode(*input);
        const double began = m_perfLog ? GetSystemTimeMillisec() : 0.0;
        int parameterSetSize = 0;
        result.reset(encode(*input, keyFrame, parameterSetSize));
        if (m_perfLog)
            std::fprintf(m_perfLog, "%d;%u;%d;%d;%d;%.3f\n", input->id, input->length,
                         result ? int(result->length) : 0, parameterSetSize, keyFrame ? 1 : 0,
                         GetSystemTimeMillisec() - began);
        // Announced once per start, and before the key frame is sent on, so that the distributor
        // can have the header when it decides what that frame announces. A result also proves that
        // m_encoder exists.
        if (result && keyFrame && !m_headerSent) {
            unsigned char* header = nullptr;
            int length = 0;
            m_encoder->_GetAVCHeader(&header, &length);
            AVCHeaderCmd announce;
            announce.header = header;
            announce.length = length;
            encoderroot::execute(this, announce);
            m_headerSent = true;
        }
    }
    if (!result) {
        // Nothing came out: a one-byte placeholder keeps the frame's place in the order.
        result = std::make_unique<VideoFrame>();
        // The id lets takeDueFrames move past this frame, and the queue size keeps the
        // distributor's load figures current; the length of 1 is what makes sendInOrder drop it.
        result->id = input->id;
        result->profileId = input->profileId;
        result->queueSize = input->queueSize;
        result->time = GetSystemTimeMillisec();
        result->format = VideoFrame::None;
        result->allocate(1, nullptr);
        if (result->data)
            result->data[0] = 0;
        result->length = 1;
    }
    SendPacket(result.release(), inputPin);
}

// Callers hold m_encoderLock. Clearing the pointer lets a stop, a start and the destructor each
// call this without closing the file twice.
void H264EncoderCommanderInternal::closeLog() {
    if (m_perfLog) {
        std::fclose(m_perfLog);
        m_perfLog = nullptr;
    }
}
