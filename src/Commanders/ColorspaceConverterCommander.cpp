/*
 * Brings pictures to RGB32 on input 1 and RGB frames to planar YUV12 on input 0, each direction
 * leaving on the output of the same number. ReceivePacket owns the packet and sorts it by kind and
 * pin; toRgb and toYuv12 then send it on, replace it by a converted copy or delete it. Each
 * conversion is preceded by a check of the buffer against format, size and row length, because the
 * primitives get bare pointers. The codec and the picture size are read at the start of a
 * broadcast and steer the frames after it.
 */
#include "Commanders/ColorspaceConverterCommander.h"

#include "Commanders/StageFrames.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/Anaglyph.h"
#include "ImageProcessing/ColordepthConvert.h"
#include "ImageProcessing/ColordepthConvertSwap.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>
#include <memory>

namespace {

// Each message has its own limiter, so a flood of one kind does not use up the allowance of
// another. Being file-wide, they are shared by all instances of the stage.
RateLimitedLog s_invalidCall;
RateLimitedLog s_notVideo;
RateLimitedLog s_cantConvert;
RateLimitedLog s_noRgbConversion;
RateLimitedLog s_shortFrame;

bool isRgb(int32_t format) {
    return format == VideoFrame::RGB24 || format == VideoFrame::RGB32;
}

// The bytes of one row that the conversion reads, 0 for a format it does not convert.
int64_t sourceRowBytes(const VideoFrame& frame) {
    // Widened to 64 bits so that the products below cannot overflow for a large width.
    const int64_t width = frame.width;
    switch (frame.format) {
    case VideoFrame::RGB24:
        return width * 3;
    case VideoFrame::RGB32:
    case VideoFrame::ARGB32:
    case VideoFrame::BGR32:
        return width * 4;
    case VideoFrame::YUV12:
        return width;
    // The packed converters read whole groups: two pixels in four bytes, six in sixteen.
    case VideoFrame::UYVY:
    case VideoFrame::HDYC:
    case VideoFrame::YUVS422:
        // Width 7 gives 3 groups, 12 bytes. The floor of 1 keeps a width of 1 from giving 0, which
        // callers take for a format without a conversion.
        return std::max<int64_t>(width / 2 * 4, 1);
    case VideoFrame::V210:
        // Width 1280 gives 213 whole groups, 3408 bytes; the two pixels left over do not count.
        return std::max<int64_t>(width / 6 * 16, 1);
    default:
        return 0;
    }
}

// Planar 4:2:0 as the head reads it: the Y plane of bytesPerLine rows, the first chroma plane after
// it, the second a quarter of the Y plane further on, chroma rows half as long.
bool planarFits(const VideoFrame& frame) {
    if (!frameRowsFit(frame, frame.width))
        return false;
    // For 640x480 with 640 bytes per line: Y 307200, offset of the second chroma plane 76800, its
    // 240 rows of 320 bytes 76800, together 460800 bytes.
    const int64_t luma = int64_t(frame.bytesPerLine) * frame.height;
    const int64_t chromaRow = frame.bytesPerLine / 2;
    // An odd width needs its chroma rounded up: width 5 with 5 bytes per line has chroma rows of 2
    // bytes where 3 are needed, and is refused.
    if (chromaRow < (frame.width + 1) / 2)
        return false;
    const int64_t chromaRows = (frame.height + 1) / 2;
    // The offset and the size of the second chroma plane are counted separately because they
    // differ for odd heights: 4x3 with 4 bytes per line needs 12 + 3 + 4 = 19 bytes, not 18.
    return luma + luma / 4 + chromaRow * chromaRows <= int64_t(frame.length);
}

void logShort(const VideoFrame& frame) {
    s_shortFrame.log("ColorspaceConverterCommander:: %s frame %dx%d, %d bytes per line, %u bytes: dropped",
                     VideoFrame::formatName(frame.format), frame.width, frame.height, frame.bytesPerLine,
                     frame.length);
}

} // namespace

// The codec given here holds until a start finds the settings and replaces it; the anaglyph choice
// stays for the life of the stage.
ColorspaceConverterCommander::ColorspaceConverterCommander(CommandTarget* parent, const char* name, int codec,
                                                           bool anaglyph)
    : CommandTarget(parent, name), m_codec(codec), m_anaglyph(anaglyph) {
    m_commander_id = kCommanderId;
}

ColorspaceConverterCommander::~ColorspaceConverterCommander() = default;

// Planar frames need their own sum because the chroma planes follow the Y rows. For a format that
// sourceRowBytes does not know the row length is 0, so callers sort those formats out first.
bool ColorspaceConverterCommander::bufferFits(const VideoFrame& frame) {
    if (frame.format == VideoFrame::YUV12)
        return planarFits(frame);
    return frameRowsFit(frame, sourceRowBytes(frame));
}

// Hints below 1, as before the first start or without a stored size, switch halving off. With
// hints of 640x360 a 1280x720 UYVY frame is halved, while 1280x718 is too low and keeps its size.
bool ColorspaceConverterCommander::halvesFor(const VideoFrame& frame, int widthHint, int heightHint) {
    return widthHint >= 1 && heightHint >= 1 &&
           (frame.format == VideoFrame::UYVY || frame.format == VideoFrame::HDYC) &&
           frame.width >= 2 * widthHint && frame.height >= 2 * heightHint && frame.width % 2 == 0 &&
           frame.height % 2 == 0;
}

VideoFrame* ColorspaceConverterCommander::ColorspaceConvertToRgb(const VideoFrame& frame, int widthHint,
                                                                 int heightHint,
                                                                 PacketMemoryAllocator* memory) {
    // RGB24 and RGB32 are refused although their row length is known, since the switch below has
    // no case for them.
    if (isRgb(frame.format) || sourceRowBytes(frame) == 0) {
        s_noRgbConversion.log("ColorspaceConverterCommander:: no conversion of %s(%d) frames to RGB",
                              VideoFrame::formatName(frame.format), int(frame.format));
        return nullptr;
    }
    if (!bufferFits(frame)) {
        logShort(frame);
        return nullptr;
    }
    // The same test sizes the destination and picks the reducing primitive, so the two cannot
    // disagree.
    const bool halve = halvesFor(frame, widthHint, heightHint);
    const int width = halve ? frame.width / 2 : frame.width;
    const int height = halve ? frame.height / 2 : frame.height;

    auto rgb = std::make_unique<VideoFrame>();
    // The header copy comes first; format, size and row length are then overwritten with those of
    // the new picture.
    rgb->copyHeaderFrom(frame);
    rgb->format = VideoFrame::RGB32;
    rgb->setSize(width, height);
    rgb->bytesPerLine = width * 4;
    // Computed in 64 bits so that the comparison with UINT32_MAX sees the true size and not a
    // wrapped one. A 1280x720 result asks for 3686400 bytes of picture plus 16.
    const uint64_t size = uint64_t(width) * height * 4 + 16;
    if (size > UINT32_MAX || !rgb->allocate(unsigned(size), memory)) {
        DebugLog("ColorspaceConverterCommander:: *** NO Memory!!");
        return nullptr;
    }

    const auto* src = reinterpret_cast<const uint8_t*>(frame.data);
    auto* dst = reinterpret_cast<uint8_t*>(rgb->data);
    const int stride = frame.bytesPerLine;
    const int dstStride = rgb->bytesPerLine;
    switch (frame.format) {
    case VideoFrame::ARGB32:
        ColordepthConvert_ARGB_BGRA(src, stride, dst, dstStride, frame.width, frame.height);
        break;
    case VideoFrame::BGR32:
        // The copy shares one stride between both pictures, so padded rows go one at a time.
        if (stride == dstStride) {
            ColordepthConvert_swap_to(src, dst, frame.width, frame.height, stride, 32);
        } else {
            // Each call converts a single row, so the shared stride no longer matters and the two
            // pointers advance by their own strides. The offsets are 64-bit for large pictures.
            for (int row = 0; row < frame.height; ++row)
                ColordepthConvert_swap_to(src + int64_t(row) * stride, dst + int64_t(row) * dstStride,
                                          frame.width, 1, dstStride, 32);
        }
        break;
    case VideoFrame::YUV12: {
        // The plane offsets must agree with planarFits. For 640x480 without padding u starts at
        // 307200 and v at 384000.
        const uint8_t* u = src + int64_t(stride) * frame.height;
        const uint8_t* v = u + int64_t(stride) * frame.height / 4;
        ColordepthConvert_yuv12_rgb(src, u, v, stride, stride / 2, stride / 2, dst, frame.width, frame.height,
                                    dstStride, 32);
        break;
    }
    case VideoFrame::UYVY:
        // The primitives get the size of the source even when halving; the smaller picture shows
        // only in the destination stride and buffer.
        if (halve)
            ColordepthConvert_uyvy_rgb_reduce2x(src, frame.width, frame.height, stride, dst, 32, dstStride);
        else
            ColordepthConvert_uyvy_rgb(src, frame.width, frame.height, stride, dst, 32, dstStride);
        break;
    case VideoFrame::HDYC:
        if (halve)
            ColordepthConvert_hdyc_rgb_reduce2x(src, frame.width, frame.height, stride, dst, 32, dstStride);
        else
            ColordepthConvert_hdyc_rgb(src, frame.width, frame.height, stride, dst, 32, dstStride);
        break;
    case VideoFrame::YUVS422:
        ColordepthConvert_yuvs_rgb(src, frame.width, frame.height, stride, dst, 32, dstStride);
        break;
    case VideoFrame::V210:
        ColordepthConvert_v210_rgb(src, frame.width, frame.height, stride, dst, 32, dstStride);
        break;
    // Not reached: a format without a case has already returned at the top.
    default:
        break;
    }
    return rgb.release();
}

// Works inside the frame's own buffer and then shrinks the header, so no memory is needed. The
// buffer length is not checked here; toRgb does that before the call.
ColorspaceConverterCommander::AnaglyphResult
ColorspaceConverterCommander::ConvertFrameToAnaglyph(VideoFrame& frame) {
    const ChannelsPacking orientation = frame.packing;
    const bool sideBySide =
        orientation == ChannelsPacking::SideBySide || orientation == ChannelsPacking::SideBySideSwapped;
    const bool overUnder =
        orientation == ChannelsPacking::StackedPair || orientation == ChannelsPacking::StackedPairSwapped;
    if (!isRgb(frame.format) || (!sideBySide && !overUnder))
        return AnaglyphResult::NotStereo;
    // An odd side cannot be split into two views of equal size.
    if ((sideBySide && frame.width % 2 != 0) || (overUnder && frame.height % 2 != 0))
        return AnaglyphResult::OddSize;
    const int pixelBytes = frame.format == VideoFrame::RGB32 ? 4 : 3;
    // Bytes to step over after the three colour bytes of a pixel: 1 for RGB32, 0 for RGB24.
    const int pad = pixelBytes - 3;
    auto* picture = reinterpret_cast<uint8_t*>(frame.data);
    if (sideBySide) {
        const int half = frame.width / 2;
        // The result's rows are packed without padding, so the row length changes with the width:
        // an RGB32 frame 1280 wide becomes 640 pixels in rows of 2560 bytes.
        const int dstStride = half * pixelBytes;
        if (orientation == ChannelsPacking::SideBySide)
            AnaglyphFrom2BgrHorizontalLR(picture, pad, dstStride, frame.bytesPerLine, frame.width,
                                         frame.height);
        else
            AnaglyphFrom2BgrHorizontalRL(picture, pad, dstStride, frame.bytesPerLine, frame.width,
                                         frame.height);
        frame.setSize(half, frame.height);
        frame.bytesPerLine = dstStride;
        return AnaglyphResult::Converted;
    }
    if (orientation == ChannelsPacking::StackedPair)
        AnaglyphFrom2BgrVerticalTLBR(picture, pad, frame.bytesPerLine, frame.width, frame.height);
    else
        AnaglyphFrom2BgrVerticalTRBL(picture, pad, frame.bytesPerLine, frame.width, frame.height);
    // Rows keep their width and their padding here, so bytesPerLine stays valid and only the
    // height is halved.
    frame.setSize(frame.width, frame.height / 2);
    return AnaglyphResult::Converted;
}

void ColorspaceConverterCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!isStarted()) {
        s_invalidCall.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete packet;
        return;
    }
    if (packet->kind == Packet::SyncPacketKind) {
        SendPacket(packet, inputPin);
        return;
    }
    // Other packets are logged but still sent on, so a later stage that knows them can use them.
    if (packet->kind != Packet::VideoFrameKind) {
        s_notVideo.log("ColorspaceConverterCommander::ReceivePacket Cant process not video frame");
        SendPacket(packet, inputPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    if (inputPin == 1)
        toRgb(frame);
    else if (inputPin == 0)
        toYuv12(frame);
    else
        SendPacket(frame, inputPin);
}

// Takes ownership of the frame: it is sent, replaced or deleted on every path.
void ColorspaceConverterCommander::toRgb(VideoFrame* frame) {
    if (!isRgb(frame->format) && sourceRowBytes(*frame) == 0) {
        // Encoded or unknown pictures have no way to RGB; whoever follows decides about them.
        s_noRgbConversion.log(
            "ColorspaceConverterCommander:: no conversion of %s(%d) frames to RGB, passed on",
            VideoFrame::formatName(frame->format), int(frame->format));
        SendPacket(frame, 1);
        return;
    }
    if (!bufferFits(*frame)) {
        logShort(*frame);
        delete frame;
        return;
    }
    if (!isRgb(frame->format)) {
        // The source is freed on leaving this block, whether the conversion succeeded or not; from
        // here on `frame` is the RGB32 copy.
        std::unique_ptr<VideoFrame> source(frame);
        frame = ColorspaceConvertToRgb(*source, m_pictureWidth, m_pictureHeight, stagePacketMemory(this));
        if (!frame) {
            // The buffer was checked above, so only the memory can have failed (and was logged).
            postStageMemoryAlert(this);
            return;
        }
    }
    // The order of the conditions matters: the conversion is itself one of them. With the logged
    // flag tested first, one odd frame would stop the conversion of all later stereo frames of the
    // broadcast.
    if (m_anaglyph && ConvertFrameToAnaglyph(*frame) == AnaglyphResult::OddSize && !m_oddStereoLogged) {
        m_oddStereoLogged = true;
        DebugLog("ColorspaceConverterCommander:: stereo frame %dx%d (orientation %d) has an odd size, passed "
                 "unchanged",
                 frame->width, frame->height, int(frame->packing));
    }
    SendPacket(frame, 1);
}

void ColorspaceConverterCommander::toYuv12(VideoFrame* frame) {
    if (m_codec == kPassThroughCodec || frame->format == VideoFrame::YUV12) {
        SendPacket(frame, 0);
        return;
    }
    if (!isRgb(frame->format)) {
        s_cantConvert.log("ColorspaceConverterCommander::ReceivePacket Cant convert %s(%d) to YUV12",
                          VideoFrame::formatName(frame->format), int(frame->format));
        SendPacket(frame, 0);
        return;
    }
    std::unique_ptr<VideoFrame> source(frame);
    const int bits = VideoFrame::bitsPerPixel(source->format);
    // The conversion reads rows of exactly width pixels.
    const VideoFrame& s = *source;
    // The product is 64-bit so that it cannot wrap before the comparison; RGB24 at 640x480 needs
    // 921600 bytes.
    if (s.width <= 0 || s.height <= 0 || !s.data || uint64_t(s.width) * (bits / 8) * s.height > s.length) {
        logShort(s);
        return;
    }
    auto yuv = std::make_unique<VideoFrame>();
    yuv->copyHeaderFrom(s);
    yuv->format = VideoFrame::YUV12;
    yuv->bytesPerLine = s.width;
    // The conversion writes the rows top-down whatever order the source had.
    yuv->flipped = false;
    const uint64_t pixels = uint64_t(s.width) * s.height;
    // Each chroma plane takes a quarter of the pixel count, rounded down: 640x360 gives 230400 + 2
    // x 57600 = 345600 bytes.
    const uint64_t size = pixels + 2 * (pixels / 4);
    if (size > UINT32_MAX || !yuv->allocate(unsigned(size), stagePacketMemory(this))) {
        reportStageNoMemory(this);
        return;
    }
    ColordepthConvert_RGB_yuv12(reinterpret_cast<const uint8_t*>(s.data),
                                reinterpret_cast<uint8_t*>(yuv->data), s.width, s.height, bits,
                                s.flipped ? 1 : 0);
    SendPacket(yuv.release(), 0);
}

void ColorspaceConverterCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("ColorspaceConverterCommander::onStartBroadcast");
    RootServices* root = RootServices::of(this);
    // Without a settings root the values of the constructor or of the last start stay in force. A
    // missing size item reads as 0, which turns halving off.
    if (settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr) {
        const auto general = all->GetGeneralLevel();
        m_codec = general->GetItemValue<int>("rtmp_video_codec", 0);
        m_pictureWidth = general->GetItemValue<int>("widget_width", 0);
        m_pictureHeight = general->GetItemValue<int>("widget_height", 0);
    }
    m_oddStereoLogged = false;
    CommandTarget::OnStartCommandPacket(startPacket);
}

void ColorspaceConverterCommander::execCommand(Command*) {}
