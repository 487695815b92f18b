#pragma once

#include "capture/MediaTypeBase.h"

#include <memory>
#include <string>

// A media type that is only its two texts, a source format name and a display name.
class NamedMediaType : public MediaTypeBase {
public:
    NamedMediaType(std::string format, std::string name) : m_format(std::move(format)), m_name(std::move(name)) {}
    std::string GetSrcFormatName() const override { return m_format; }
    std::string GetName() const override { return m_name; }
    int32_t GetFormat() const override { return 0; }
    int32_t GetWidth() const override { return 0; }
    int32_t GetHeight() const override { return 0; }
    void GetFrameRate(int32_t& perFrame, int32_t& perSec) const override {
        perFrame = 1000;
        perSec = 25000;
    }
    bool IsInterlaced() const override { return false; }
    bool Has3D() const override { return false; }

private:
    std::string m_format;
    std::string m_name;
};
