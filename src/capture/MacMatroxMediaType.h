#pragma once

#include "capture/MediaTypeBase.h"

#include <string>

// A mode of a Matrox box, read from the name its input carries: "<box> - <mode> YUV 8-bit", for
// instance "Matrox MXO2 - 1080i 59.94 YUV 8-bit". The mode names one of 30 entries of a fixed
// table (size, rate, interlacing); every mode delivers YUYV. Handed out only after SetInputName
// succeeded.
class MacMatroxMediaType : public MediaTypeBase {
public:
    // True when the name carries a known mode; a false answer leaves the media type unchanged.
    bool SetInputName(const std::string& name);

    std::string GetSrcFormatName() const override;
    std::string GetName() const override;
    int32_t GetFormat() const override { return format; }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    void GetFrameRate(int32_t& frameTicks, int32_t& secondTicks) const override {
        frameTicks = ticksPerFrame;
        secondTicks = ticksPerSec;
    }
    bool IsInterlaced() const override { return interlaced; }
    bool Has3D() const override { return false; }

    std::string inputName;
    size_t nameOffset = std::string::npos;
    size_t nameLength = 0;
    size_t srcFormatOffset = std::string::npos;
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t ticksPerFrame = 1000;
    int32_t ticksPerSec = 30000;
    bool interlaced = false;
};
