/*
 * Turns the video frames of a multi-quality broadcast into one frame per quality profile. The
 * start hook decides whether the mode applies and builds the profile list by offering the settings
 * of each profile to the command tree. ReceivePacket then walks that list for each picture, has
 * makeCopy produce the copies and sends the frame ahead of them. Outside a broadcast it deletes
 * what it receives, and with the mode off or the list empty it forwards packets unchanged.
 */
#include "Commanders/MultiQualityCommander.h"

#include "Commanders/StageFrames.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/ImageResize.h"
#include "settings/QuorvinSettings.h"

#include <cstring>
#include <memory>

namespace {

// Only these row layouts can be scaled.
bool scalable(int bitsPerPixel) {
    return bitsPerPixel == 12 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// The product is formed in 64 bits so large sizes do not wrap: 640x480 at 12 bits gives 460800.
// Both dimensions must be positive, because a negative one would convert to a huge value.
uint64_t frameBytes(int width, int height, int bitsPerPixel) {
    return uint64_t(width) * uint64_t(bitsPerPixel) * uint64_t(height) / 8;
}

// The row length the scaler takes: the luma row for planar 4:2:0, whose chroma planes follow at a
// quarter of its size each, so only even sizes are laid out the way it reads them.
int scalerRowBytes(int width, int bitsPerPixel) {
    // A width of 640 gives 640 at 12 bits, 1920 at 24 and 2560 at 32.
    return bitsPerPixel == 12 ? width : width * bitsPerPixel / 8;
}

// Packed pixels carry their own colour, so odd sizes matter only at 12 bits: 641x480 is refused
// there and accepted at 24.
bool layoutFits(int width, int height, int bitsPerPixel) {
    return bitsPerPixel != 12 || (width % 2 == 0 && height % 2 == 0);
}

RateLimitedLog s_unscalable;
RateLimitedLog s_shortBuffer;

} // namespace

MultiQualityCommander::MultiQualityCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
}

MultiQualityCommander::~MultiQualityCommander() = default;

void MultiQualityCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("MultiQualityCommander::onStartBroadcastCmd");
    m_broadcasting.store(true);
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    // Decided afresh at each start. With the mode off an earlier profile list may remain, so
    // m_multiMode has to be tested before the list is used.
    m_multiMode = false;
    if (all && settings::QuorvinSettings::IsMultiQualityLevel(all->GetCurrentSettingsLevel())) {
        m_multiMode = !all->GetGlobal()->GetItemValue("parallel_stream").ToBool(false);
        if (m_multiMode)
            createProfiles();
    }
    // The base hook runs last, when the profile list is already complete.
    CommandTarget::OnStartCommandPacket(startPacket);
}

// The caller has checked that the settings root exists; it is not tested again here.
void MultiQualityCommander::createProfiles() {
    m_profiles.clear();
    settings::QuorvinSettings* all = RootServices::of(this)->settingsRoot();
    CommandTarget* top = RootServices::topOf(this);
    for (settings::SettingsLevelType type : all->GetMultiQualityProfiles(all->GetCurrentSettingsLevel())) {
        const settings::SettingsHandler<settings::GeneralSettings> general = all->GetGeneralLevel(type);
        const settings::SettingsHandler<settings::H264Settings> h264 = all->GetH264Level(type);
        TryToApplyVideoSettingsCmd offer;
        offer.width = general->GetItemValue<int>("widget_width", 0);
        offer.height = general->GetItemValue<int>("widget_height", 0);
        offer.qualityOrCpu = general->GetItemValue<int>("quality_or_cpu", 0);
        offer.keyFramesEvery = general->GetItemValue<int>("keyFramesEvery", 0);
        offer.fps = general->Frames_per_second();
        offer.vbr = h264->VBR();
        offer.videoBitrate = h264->Video_bitrate();
        offer.highProfile = h264->HighProfile();
        offer.fastRc = h264->FastRC();
        // The answer fields start out equal to the request, so a value that no handler changes is
        // kept as it was asked for.
        offer.outWidth = offer.width;
        offer.outHeight = offer.height;
        offer.outFps = offer.fps;
        offer.outVbr = offer.vbr;
        offer.outVideoBitrate = offer.videoBitrate;
        offer.outQualityOrCpu = offer.qualityOrCpu;
        offer.outKeyFramesEvery = offer.keyFramesEvery;
        offer.outHighProfile = offer.highProfile;
        offer.outFastRc = offer.fastRc;
        // The answer is read from this same object straight after the call, so a handler has to
        // fill it in before execCommand returns.
        top->execCommand(&offer);

        ProfileInfo profile;
        profile.width = offer.outWidth;
        profile.height = offer.outHeight;
        profile.frameRate = offer.outFps;
        profile.vbr = offer.outVbr;
        profile.videoBitrate = offer.outVideoBitrate;
        profile.qualityOrCpu = offer.outQualityOrCpu;
        profile.keyFramesEvery = offer.outKeyFramesEvery;
        profile.highProfile = offer.outHighProfile;
        profile.fastRc = offer.outFastRc;
        profile.profileId = type;
        // The answered size counts, not the requested one. If every profile is skipped the list
        // stays empty and ReceivePacket passes frames on unchanged.
        if (profile.width <= 0 || profile.height <= 0) {
            DebugLog("MultiQualityCommander:: profile %d has no picture size (%dx%d), skipped", int(type),
                     profile.width, profile.height);
            continue;
        }
        m_profiles.push_back(profile);
    }
}

void MultiQualityCommander::execCommand(Command* command) {
    if (command->type() == StopBroadcastCmd::kTypeId) {
        logHandlerEnter(command);
        DebugLog("MultiQualityCommander::onStopBroadcastCmd");
        // The profile list is left alone, since the chain's thread may be walking it at this
        // moment.
        m_broadcasting.store(false);
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void MultiQualityCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!m_broadcasting.load()) {
        delete packet;
        return;
    }
    if (!m_multiMode || m_profiles.empty() || packet->kind != Packet::VideoFrameKind) {
        SendPacket(packet, inputPin);
        return;
    }
    // From here an early return deletes the frame; the paths that send it on release it first.
    std::unique_ptr<VideoFrame> frame(static_cast<VideoFrame*>(packet));
    const int bits = VideoFrame::bitsPerPixel(frame->format);
    if (!scalable(bits) || !layoutFits(frame->width, frame->height, bits)) {
        s_unscalable.log("MultiQualityCommander:: cannot copy %s frames of %dx%d, passed on",
                         VideoFrame::formatName(frame->format), frame->width, frame->height);
        SendPacket(frame.release(), inputPin);
        return;
    }
    // makeCopy reads a whole picture of this size from the buffer, so the length has to be proven
    // before it is called.
    if (frame->width <= 0 || frame->height <= 0 || !frame->data ||
        frame->length < frameBytes(frame->width, frame->height, bits)) {
        s_shortBuffer.log("MultiQualityCommander:: frame %dx%d %s with %u bytes is too short, dropped",
                          frame->width, frame->height, VideoFrame::formatName(frame->format), frame->length);
        return;
    }
    // The last profile of the frame's own size takes the frame; earlier ones get copies. The copies
    // are made first and the frame leaves before them: its rendition, the largest, has the most to
    // encode, so it starts first rather than after every smaller rendition's copy and conversion.
    const ProfileInfo* own = nullptr;
    // Profiles are told apart by address, since several may share a size. For a 1280x720 frame and
    // profiles A 1280x720, B 640x360 and C 1280x720, C takes the frame, A gets a plain copy and B
    // a scaled one; they leave as C, A, B.
    for (const ProfileInfo& profile : m_profiles)
        if (profile.width == frame->width && profile.height == frame->height)
            own = &profile;
    std::vector<std::unique_ptr<VideoFrame>> copies;
    copies.reserve(m_profiles.size());
    for (const ProfileInfo& profile : m_profiles) {
        if (&profile == own) {
            // makeCopy sets both of these fields itself, so marking the frame in mid-loop does not
            // carry over to later copies.
            frame->unscaled = true;
            frame->profileId = profile.profileId;
        } else if (std::unique_ptr<VideoFrame> copy = makeCopy(*frame, profile)) {
            // A copy that could not be made costs its profile this one picture; the others still
            // go out.
            copies.push_back(std::move(copy));
        }
    }
    SendPacket(frame.release(), inputPin);
    for (std::unique_ptr<VideoFrame>& copy : copies)
        SendPacket(copy.release(), inputPin);
}

std::unique_ptr<VideoFrame> MultiQualityCommander::makeCopy(const VideoFrame& frame, const ProfileInfo& profile) {
    const int bits = VideoFrame::bitsPerPixel(frame.format);
    auto copy = std::make_unique<VideoFrame>();
    copy->copyHeaderFrom(frame);
    copy->setSize(profile.width, profile.height);
    // For 4:2:0 this averages in the chroma, giving 960 for a width of 640, whereas the scaler is
    // given the luma row of 640.
    copy->bytesPerLine = profile.width * bits / 8;
    copy->profileId = profile.profileId;
    const uint64_t size = frameBytes(profile.width, profile.height, bits);
    // The allocation takes a 32-bit size, so a larger picture is refused before the cast could cut
    // it short.
    if (size > UINT32_MAX || !copy->allocate(unsigned(size), stagePacketMemory(this))) {
        reportNoMemory();
        return nullptr;
    }
    const bool sameSize = profile.width == frame.width && profile.height == frame.height;
    if (!sameSize && !layoutFits(profile.width, profile.height, bits)) {
        s_unscalable.log("MultiQualityCommander:: cannot scale %s frames to %dx%d, profile %d skipped",
                         VideoFrame::formatName(frame.format), profile.width, profile.height,
                         profile.profileId);
        return nullptr;
    }
    copy->unscaled = sameSize;
    if (sameSize) {
        // Equal sizes make this length the one ReceivePacket has already checked against the
        // source buffer.
        std::memcpy(copy->data, frame.data, size);
    } else {
        // Both aspect arguments get the profile's own ratio, about 1.78 for 640x360, whatever the
        // frame's ratio is.
        const double aspect = double(profile.width) / profile.height;
        ImageResizeAspect(reinterpret_cast<const uint8_t*>(frame.data), frame.width, frame.height,
                          scalerRowBytes(frame.width, bits), 0, 0, frame.width, frame.height,
                          reinterpret_cast<uint8_t*>(copy->data), profile.width, profile.height,
                          scalerRowBytes(profile.width, bits), bits, aspect, aspect, 3, 0, 0, 0);
    }
    return copy;
}

void MultiQualityCommander::reportNoMemory() {
    DebugLog("%s:: *** NO Memory!!", className());
    // The alert is handed over to the root to run on the Qt thread; without a root the log line is
    // all that remains.
    if (RootServices* root = RootServices::of(this)) {
        auto alert = std::make_unique<MemoryShortageAlertCmd>();
        alert->m_level = 3;
        root->execCommandInQtThread(std::move(alert));
    }
}
