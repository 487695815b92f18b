#pragma once

#include "capture/MediaTypeBase.h"

// A media type made of plain values, with a text form ("GenericMediaType" chunk) for a device's
// saved configuration. Its display name reads like "1280x720p 59.94fps" or
// "1920x1080i 25.00fps (3D)".
class GenericMediaType : public MediaTypeBase {
public:
    GenericMediaType(int32_t format, int32_t width, int32_t height, int32_t ticksPerFrame,
                     int32_t ticksPerSec, bool interlaced, bool has3D);

    std::string GetSrcFormatName() const override { return srcFormatName; }
    std::string GetName() const override { return name; }
    int32_t GetFormat() const override { return format; }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    void GetFrameRate(int32_t& frameTicks, int32_t& secondTicks) const override;
    bool IsInterlaced() const override { return interlaced; }
    bool Has3D() const override { return has3D; }

    virtual std::string Serialize() const;
    // Replaces the values by a saved chunk's; false, with nothing changed, for a malformed chunk,
    // another tag, a bad number or 0 ticks per frame.
    virtual bool Unserialize(const char* data, size_t length);

    // The VideoFrame::Format a stored format name stands for; 0 for any other text.
    static int32_t formatFromStoredName(const std::string& stored);
    static std::string displayName(int32_t width, int32_t height, int32_t ticksPerFrame, int32_t ticksPerSec,
                                   bool interlaced, bool has3D);

    std::string srcFormatName;
    std::string name;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t ticksPerFrame;
    int32_t ticksPerSec;
    bool interlaced;
    bool has3D;
};
