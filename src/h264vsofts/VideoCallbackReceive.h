#pragma once

#include "Control/VideoFrame.h"

#include <cstdint>

// Where H264vSoftsDecoder hands its pictures: called synchronously on the decoding thread; the
// bytes stay the decoder's and are valid only during the call.
class VideoCallbackReceive {
public:
    virtual ~VideoCallbackReceive() = default;
    // time in ms; data holds size bytes of planar 4:2:0 (Y, then U and V) of rowBytes luma rows.
    virtual void AddVideoFrame(double time, int size, const uint8_t* data, int width, int height,
                               VideoFrame::Format format, int rowBytes, bool flipped) = 0;
};
