#pragma once

#include "Control/SampleFormat.h"
#include "Control/VideoFrame.h"
#include "capture/MediaTypeBase.h"
#include "platform/cards/MediaDeviceApi.h"

#include <string>

// One video mode of a media-library device: made from the mode's index, its name and the format
// the library reports for it. The index is what the device selects when the type is set.
class MMediaMediaType : public MediaTypeBase {
public:
    MMediaMediaType(int index, std::string name, const mmedia::SVideoInfo& info);

    std::string GetSrcFormatName() const override { return "video"; }
    std::string GetName() const override { return m_name; }
    int32_t GetFormat() const override { return m_format; }
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    void GetFrameRate(int32_t& ticksPerFrame, int32_t& ticksPerSec) const override {
        ticksPerFrame = m_frameDuration;
        ticksPerSec = m_timeScale;
    }
    bool IsInterlaced() const override { return m_interlaced; }
    bool Has3D() const override { return false; }
    int index() const { return m_index; }

    // The library's pixel and sample format codes; None and Invalid outside the tables.
    static VideoFrame::Format videoFormatOf(uint32_t formatWord);
    static SampleFormat sampleFormatOf(uint32_t formatWord);

private:
    int m_index;
    std::string m_name;
    int32_t m_format;
    int32_t m_width;
    int32_t m_height;
    int32_t m_frameDuration;
    int32_t m_timeScale;
    bool m_interlaced;
};
