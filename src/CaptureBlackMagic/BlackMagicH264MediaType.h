#pragma once

#include "CaptureBlackMagic/BlackMagicMediaTypeBase.h"

#include <cstdint>

// A streaming box's media type: the detected input mode, decoded to planar 4:2:0, with the
// milliseconds its audio runs off the pictures on that mode and connection.
class BlackMagicH264MediaType : public BlackMagicMediaTypeBase {
public:
    BlackMagicH264MediaType();

    std::string GetSrcFormatName() const override { return "H.264"; }
    int32_t GetFormat() const override { return 5; }
    bool IsInterlaced() const override { return false; }
    bool Has3D() const override { return false; }

    // Takes the mode's name, size and timing, and its audio correction.
    void setDisplayMode(uint32_t mode);
    void setVideoConnection(int64_t connection);
    void setSize(int32_t width, int32_t height) {
        m_Width = width;
        m_Height = height;
    }
    int32_t timeScale() const { return m_TimeScale; }
    int32_t frameDuration() const { return m_FrameDuration; }
    double audioCorrection() const { return m_AudioCorrection; }
    int64_t videoConnection() const { return m_VideoConnection; }

    // The correction of a mode on a connection (HDMI: 2), in ms.
    static double AudioCorrectionFor(uint32_t mode, int64_t connection);

private:
    void syncAudioCorrection() { m_AudioCorrection = AudioCorrectionFor(m_DisplayMode, m_VideoConnection); }

    double m_AudioCorrection = 0;
    int64_t m_VideoConnection = 0;
};
