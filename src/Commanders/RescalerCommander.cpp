/*
 * Scales incoming video frames to one picture size and sends them on. The size is read from the
 * settings at initialize and again at a start, and a command may replace it in between; crop
 * values and target proportions are taken at the start. ReceivePacket settles a frame's fate in
 * order: it passes the frame untouched, drops it, or checks its buffer, picks a source rectangle
 * and scales into a newly allocated frame. It owns the packet it is given, so its paths end in
 * either sending or deleting it.
 */
#include "Commanders/RescalerCommander.h"

#include "Commanders/StageFrames.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/ImageResize.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

RateLimitedLog s_invalidCall;
RateLimitedLog s_unsupported;
RateLimitedLog s_shortFrame;

// 0 makes ReceivePacket drop the frame. The list is shorter than that of stageBitsPerPixel: BGR32,
// for one, is refused here.
int scalerBits(int32_t format) {
    switch (format) {
    case VideoFrame::RGB24:
        return 24;
    case VideoFrame::RGB32:
        return 32;
    case VideoFrame::YUV12:
        return 12;
    default:
        return 0;
    }
}

bool isDeviceKind(int32_t kind) {
    return kind == 2 || kind == 4;
}

// Planar 4:2:0 is scaled as three planes one after another, rows of the picture's width, so only
// even sizes are laid out the way the scaler reads them.
bool sourceFits(const VideoFrame& frame, int bits) {
    if (bits != 12)
        return frameRowsFit(frame, int64_t(frame.width) * bits / 8);
    if (frame.width <= 0 || frame.height <= 0 || frame.width % 2 != 0 || frame.height % 2 != 0 || !frame.data)
        return false;
    // One full plane and two quarter planes: 640x480 needs 460800 bytes.
    return int64_t(frame.width) * frame.height * 3 / 2 <= int64_t(frame.length);
}

} // namespace

RescalerCommander::RescalerCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
}

RescalerCommander::~RescalerCommander() = default;

int RescalerCommander::pictureWidth() const {
    return int32_t(m_pictureSize.load() >> 32);
}

int RescalerCommander::pictureHeight() const {
    return int32_t(m_pictureSize.load() & 0xffffffffu);
}

void RescalerCommander::setPictureSize(int width, int height) {
    // The casts to uint32_t keep a negative height from sign-extending into the width's half; the
    // getters cast back to int32_t, so negative values survive the round trip.
    m_pictureSize.store(uint64_t(uint32_t(width)) << 32 | uint32_t(height));
}

void RescalerCommander::readPictureSize() {
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    // Without settings the size already held stays in force.
    if (!all)
        return;
    const auto general = all->GetGeneralLevel();
    setPictureSize(general->GetItemValue<int>("widget_width", 0),
                   general->GetItemValue<int>("widget_height", 0));
}

void RescalerCommander::initialize() {
    readPictureSize();
}

void RescalerCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("RescalerCommander::onStartBroadcastCmd");
    RootServices* root = RootServices::of(this);
    if (settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr) {
        const auto global = all->GetGlobal();
        // Negative crop values count as 0, so a crop can never widen the rectangle beyond the
        // frame.
        m_crop.top = std::max(global->GetItemValue<int>("cropping_top", 0), 0);
        m_crop.right = std::max(global->GetItemValue<int>("cropping_right", 0), 0);
        m_crop.left = std::max(global->GetItemValue<int>("cropping_left", 0), 0);
        m_crop.bottom = std::max(global->GetItemValue<int>("cropping_bottom", 0), 0);
        m_crop.automatic = global->GetItemValue<bool>("camera_auto_crop", false);
    }
    readPictureSize();
    const unsigned width = unsigned(pictureWidth());
    const unsigned height = unsigned(pictureHeight());
    // An aspect of 0 stands for no known proportions and switches the automatic crop off in
    // cropRectangle.
    m_targetAspect = height ? double(width) / double(height) : 0;
    m_noSizeLogged = false;
    CommandTarget::OnStartCommandPacket(startPacket);
}

void RescalerCommander::execCommand(Command* command) {
    if (command->type() == StopBroadcastCmd::kTypeId) {
        logHandlerEnter(command);
        DebugLog("RescalerCommander::onStopBroadcastCmd");
        logHandlerLeave(command);
    } else if (auto* apply = dynamic_cast<ApplyVideoSettingsCmd*>(command)) {
        logHandlerEnter(command);
        setPictureSize(apply->width, apply->height);
        logHandlerLeave(command);
    }
}

RescalerCommander::Rect RescalerCommander::cropRectangle(int frameWidth, int frameHeight, bool generated,
                                                         const Crop& crop, double targetAspect) {
    // 64-bit so that hostile crop values cannot overflow the sums.
    int64_t left = 0, top = 0, width = frameWidth, height = frameHeight;
    // Generated frames skip the user's values but still take the automatic crop below.
    if (!generated) {
        left = crop.left;
        top = crop.top;
        width = int64_t(frameWidth) - crop.left - crop.right;
        height = int64_t(frameHeight) - crop.top - crop.bottom;
    }
    if (crop.automatic && width > 0 && height > 0 && targetAspect > 0 && std::isfinite(targetAspect)) {
        // The target is wider than the source, so rows go, equally from top and bottom. 640x480
        // with a target of 2.0 keeps 640 / 2 = 320 rows, starting at 240 - 160 = 80.
        if (targetAspect > double(width) / double(height)) {
            const int64_t newHeight = int64_t(double(width) / targetAspect);
            top += height / 2 - newHeight / 2;
            height = newHeight;
        } else {
            // The target is narrower or equal, so columns go. 1280x720 with a target of 1.25 keeps
            // 900 columns, starting at 640 - 450 = 190.
            const int64_t newWidth = int64_t(double(height) * targetAspect);
            left += width / 2 - newWidth / 2;
            width = newWidth;
        }
    }
    // An offset outside the frame goes back to 0 rather than to the nearest edge. A left crop of
    // 700 on a 640 wide frame gives width -60; offset and width are both reset, and the whole
    // width is used.
    if (left < 0 || left >= frameWidth)
        left = 0;
    if (top < 0 || top >= frameHeight)
        top = 0;
    if (width < 0 || width > frameWidth)
        width = frameWidth;
    if (height < 0 || height > frameHeight)
        height = frameHeight;
    // Never past the frame's edge, never empty.
    width = std::max<int64_t>(std::min<int64_t>(width, frameWidth - left), 1);
    height = std::max<int64_t>(std::min<int64_t>(height, frameHeight - top), 1);
    return {int(left), int(top), int(width), int(height)};
}

void RescalerCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!isStarted()) {
        s_invalidCall.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete packet;
        return;
    }
    // Other packets pass through unchanged; the cast below relies on this check.
    if (packet->kind != Packet::VideoFrameKind) {
        SendPacket(packet, inputPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    // Loaded once, so both halves belong together. Calling pictureWidth() and then pictureHeight()
    // would be two loads, and a settings command between them could mix an old width with a new
    // height.
    const uint64_t size = m_pictureSize.load();
    const int width = int32_t(size >> 32);
    const int height = int32_t(size & 0xffffffffu);
    if (width <= 0 || height <= 0) {
        if (!m_noSizeLogged) {
            m_noSizeLogged = true;
            DebugLog("RescalerCommander:: picture size %dx%d: frames pass unscaled", width, height);
        }
        SendPacket(frame, inputPin);
        return;
    }
    const bool device = isDeviceKind(frame->sourceKind);
    // A device frame of the right size must still be scaled when a crop is set, while other frames
    // ignore the crop. The test comes before the format check, so a format the scaler cannot
    // handle still passes if its size matches.
    if (frame->width == width && frame->height == height &&
        (!device || (!m_crop.any() && !m_crop.automatic))) {
        SendPacket(frame, inputPin);
        return;
    }
    const int bits = scalerBits(frame->format);
    if (bits == 0) {
        s_unsupported.log("RescalerCommander::ReceivePacket Unsupported frame format (%s)%d",
                          VideoFrame::formatName(frame->format), int(frame->format));
        delete frame;
        return;
    }
    // From here the source is freed on every return, including the one after a successful send.
    std::unique_ptr<VideoFrame> source(frame);
    // A planar target needs even sides as well, because its colour planes have half the width and
    // half the height.
    if (!sourceFits(*source, bits) || (bits == 12 && (width % 2 != 0 || height % 2 != 0))) {
        s_shortFrame.log(
            "RescalerCommander:: %s frame %dx%d, %d bytes per line, %u bytes into %dx%d: dropped",
            VideoFrame::formatName(source->format), source->width, source->height, source->bytesPerLine,
            source->length, width, height);
        return;
    }

    auto scaled = std::make_unique<VideoFrame>();
    scaled->copyHeaderFrom(*source);
    // Set after the header copy, so the new frame describes the scaled picture whatever size the
    // copy brought along.
    scaled->setSize(width, height);
    scaled->bytesPerLine = bits == 12 ? width : width * bits / 8;
    // Computed in 64 bits so that a huge picture size is caught by the comparison below instead of
    // wrapping when cast to unsigned. 1280x720 in RGB32 gives 5120 * 720 + 256 = 3686656 bytes.
    const uint64_t bytes = uint64_t(width) * bits / 8 * uint64_t(height) + 256;
    if (bytes > UINT32_MAX || !scaled->allocate(unsigned(bytes), stagePacketMemory(this))) {
        reportStageNoMemory(this);
        return;
    }

    const auto* src = reinterpret_cast<const uint8_t*>(source->data);
    auto* dst = reinterpret_cast<uint8_t*>(scaled->data);
    // Planar rows follow one another at the picture's width, the layout sourceFits has checked;
    // bytesPerLine is not used for them.
    const int srcRow = bits == 12 ? source->width : source->bytesPerLine;
    const double aspect = double(width) / double(height);
    if (bits == 12) {
        // The fitting between bands knows only packed pixels: planar pictures are stretched.
        const Rect r =
            device ? cropRectangle(source->width, source->height, source->generated, m_crop, m_targetAspect)
                   : Rect{0, 0, source->width, source->height};
        ImageResize(src, source->width, source->height, srcRow, r.left, r.top, r.width, r.height, dst, width,
                    height, scaled->bytesPerLine, bits, 3);
    } else if (device) {
        const Rect r =
            cropRectangle(source->width, source->height, source->generated, m_crop, m_targetAspect);
        // User crop values can leave a rectangle of any shape, so it is fitted with its
        // proportions kept. Without them the rectangle is stretched, which keeps the proportions
        // when the automatic crop has already matched them to the picture.
        if (m_crop.any())
            ImageResizeAspect(src, source->width, source->height, srcRow, r.left, r.top, r.width, r.height,
                              dst, width, height, scaled->bytesPerLine, bits, aspect, aspect, 3, 0, 0, 0);
        else
            ImageResize(src, source->width, source->height, srcRow, r.left, r.top, r.width, r.height, dst,
                        width, height, scaled->bytesPerLine, bits, 3);
    } else {
        ImageResizeAspect(src, source->width, source->height, srcRow, 0, 0, source->width, source->height,
                          dst, width, height, scaled->bytesPerLine, bits, aspect, aspect, 3, 0, 0, 0);
    }
    SendPacket(scaled.release(), inputPin);
}
