/*
 * Names picture formats, derives aspect classes from sizes and copies frame headers. The two name
 * tables are not interchangeable: RGB24 is "RGB24" in one and "BGR24" in the other, and each names
 * formats that the other leaves unknown. setSize keeps the aspect class in step with the size;
 * code that writes width or height directly leaves the old class standing, and copyHeaderFrom
 * carries it on unchanged.
 */
#include "Control/VideoFrame.h"

#include <cmath>

VideoFrame::VideoFrame() : Packet(VideoFrameKind, "VideoFrame") {}

const char* VideoFrame::formatName(int32_t format) {
    switch (format) {
    case None:
        return "None";
    case RGB24:
        return "RGB24";
    case RGB32:
        return "RGB32";
    case ARGB32:
        return "ARGB32";
    case BGR32:
        return "BGR32";
    case YUV12:
        return "YUV12";
    case UYVY:
        return "UYVY";
    case HDYC:
        return "HDYC";
    case YUVS422:
        return "YUVS422";
    case V210:
        return "V210";
    case H264IPP:
        return "H264IPP";
    case H264VSOFTS:
        return "H264VSOFTS";
    default:
        return "Unknown";
    }
}

const char* VideoFrame::storedFormatName(int32_t format) {
    switch (format) {
    case RGB24:
        return "BGR24";
    case RGB32:
        return "BGRA32";
    case ARGB32:
        return "ARGB32";
    case UYVY:
        return "UYVY";
    case YUVU:
        return "YUVU";
    case HDYC:
        return "HDYC";
    case YUVS422:
        return "YUYV";
    case V210:
        return "V210";
    case H264IPP:
        return "H264IPP";
    case H264QT:
        return "H264QT";
    case ON2:
        return "ON2";
    case H264VSOFTS:
        return "H264VSOFT";
    default:
        return "UNKNOWN_FORMAT";
    }
}

int VideoFrame::bitsPerPixel(int32_t format) {
    switch (format) {
    case RGB24:
        return 24;
    case RGB32:
    case BGR32:
        return 32;
    case YUV12:
        return 12;
    case UYVY:
    case HDYC:
    case YUVS422:
        return 16;
    case V210:
        return 20;
    default:
        return 0;
    }
}

int32_t VideoFrame::aspectClassOf(int32_t width, int32_t height) {
    // Keeps a zero height out of the division below.
    if (height <= 0)
        return 0;
    const double ratio = double(width) / double(height);
    if (std::fabs(ratio - 4.0 / 3.0) <= 0.01)
        return 1;
    // 1366 x 768 gives 1.7786, within 0.001 of 16:9, hence class 2; 720 x 576 gives 1.25 and ends
    // as 0.
    if (std::fabs(ratio - 16.0 / 9.0) <= 0.01)
        return 2;
    return 0;
}

void VideoFrame::setSize(int32_t newWidth, int32_t newHeight) {
    width = newWidth;
    height = newHeight;
    aspectClass = aspectClassOf(newWidth, newHeight);
}

void VideoFrame::copyHeaderFrom(const VideoFrame& source) {
    copyPacketHeaderFrom(source);
    // The casts pick one base record each, so the assignment copies just that part. Data pointers
    // are copied, not the bytes behind them: both frames then refer to the same encoded data. The
    // fields below are listed by hand, so a new header field must be added here too.
    static_cast<h264ippFrame&>(*this) = source;
    static_cast<h264QTFrame&>(*this) = source;
    format = source.format;
    sourceKind = source.sourceKind;
    packing = source.packing;
    width = source.width;
    height = source.height;
    bytesPerLine = source.bytesPerLine;
    reservedFlag = source.reservedFlag;
    deinterlaceMark = source.deinterlaceMark;
    sourceId = source.sourceId;
    generated = source.generated;
    flipped = source.flipped;
    repeated = source.repeated;
    aspectClass = source.aspectClass;
}
