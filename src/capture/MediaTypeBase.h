#pragma once

#include <cstdint>
#include <string>

// One video format a capture device can deliver: pixel format, picture size, frame rate,
// interlacing and 3D. Shared by std::shared_ptr; immutable once handed out.
class MediaTypeBase {
public:
    virtual ~MediaTypeBase() = default;
    // The format as the device names it.
    virtual std::string GetSrcFormatName() const = 0;
    // The name shown to the user.
    virtual std::string GetName() const = 0;
    // A VideoFrame::Format.
    virtual int32_t GetFormat() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Frames per second = ticksPerSec / ticksPerFrame (1000 and 30000: 30; 1001 and 30000: 29.97).
    virtual void GetFrameRate(int32_t& ticksPerFrame, int32_t& ticksPerSec) const = 0;
    virtual bool IsInterlaced() const = 0;
    virtual bool Has3D() const = 0;
};
