#pragma once

#include "Control/ChannelsPacking.h"
#include "Control/Packet.h"
#include "Control/h264QTFrame.h"
#include "Control/h264ippFrame.h"

#include <cstdint>

// A picture (or an encoded video frame) travelling along the pins. Every stage that makes a new
// frame from an old one copies the whole header with copyHeaderFrom.
class VideoFrame : public Packet, public h264ippFrame, public h264QTFrame {
public:
    enum Format : int32_t {
        None = 0,
        RGB24 = 1,
        RGB32 = 2,
        ARGB32 = 3,
        BGR32 = 4,
        YUV12 = 5,
        UYVY = 6,
        YUVU = 7,
        HDYC = 8,
        YUVS422 = 9,
        V210 = 10,
        H264IPP = 12,
        H264QT = 13,
        ON2 = 14,
        H264VSOFTS = 15,
    };
    using ChannelsPacking = ::ChannelsPacking;

    enum SourceKind : int32_t { NoSource = 0, DesktopSource = 1, DeviceSource = 2 };
    static constexpr int32_t kDesktopSourceId = 31;

    VideoFrame();

    // The name the processing stages log ("Unknown" for values without one).
    static const char* formatName(int32_t format);
    // The name stored in device configurations ("UNKNOWN_FORMAT" for values without one).
    static const char* storedFormatName(int32_t format);
    // Bits per pixel of the uncompressed formats the camera stage deinterlaces; 0 for the others.
    static int bitsPerPixel(int32_t format);
    // 1 within 0.01 of 4:3, else 2 within 0.01 of 16:9, else 0.
    static int32_t aspectClassOf(int32_t width, int32_t height);

    // Sets width and height and the aspect class that follows from them.
    void setSize(int32_t width, int32_t height);
    void copyHeaderFrom(const VideoFrame& source);

    Format format = None;
    int32_t sourceKind = NoSource; // the effects stage treats 8 like 1 and 4 like 2
    ChannelsPacking packing = ChannelsPacking::Single;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerLine = 0;
    bool reservedFlag = false;
    int32_t deinterlaceMark = 0; // 2 after the camera stage deinterlaced the picture
    int32_t sourceId = 0;        // the camera's index, kDesktopSourceId for the desktop
    bool generated = false;      // made by the program (black or substitute); never cropped
    bool flipped = false;        // rows stored bottom row first
    bool repeated = false;       // the picture of the frame before it again (a constant frame rate's filler)
    int32_t aspectClass = 0;
};
