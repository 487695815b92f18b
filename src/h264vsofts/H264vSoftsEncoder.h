#pragma once

#include "Control/RateLimitedLog.h"
#include "h264vsofts/AccessUnitAssembler.h"
#include "h264vsofts/H264vSoftsEncoderProfileInfo.h"
#include "platform/codec/EncoderSettings.h"

#include <cstdint>
#include <memory>
#include <vector>

class CommandTarget;
class H264Encoder;
class VideoFrame;

// Drives one H.264 encoder for the H.264 encoder commander: builds its settings from the encoder
// configuration files and the commander's values, encodes one stream or, for a whole multi-quality
// level, one stream per profile; turns the NAL units into one "H264VSOFTS" frame per access unit
// (4-byte lengths, never an SPS or PPS), announces each stream's parameter sets before its first
// frame, and reports the produced bit rate every three seconds.
//
// Not a commander: it runs on the thread of the commander that owns it (that commander's queue
// thread) and sends its frames through that commander's output pin 0.
//
// Failures: an encoder that does not open makes Initialize false, and every picture after it is
// dropped; a picture the encoder cannot take (wrong format, size or length) is dropped with a log line.
class H264vSoftsEncoder {
public:
    H264vSoftsEncoder();
    virtual ~H264vSoftsEncoder();
    H264vSoftsEncoder(const H264vSoftsEncoder&) = delete;
    H264vSoftsEncoder& operator=(const H264vSoftsEncoder&) = delete;

    // Flushes the encoder (its last access units go out through the commander) and closes it.
    virtual void Destroy();
    virtual bool Initialize();
    // Encodes one picture and sends what comes out; the picture's buffer is emptied.
    virtual bool EncodeFrame(VideoFrame* frame, CommandTarget* commander);

    void SetVideoSettings(int width, int height, double fps, double bitrate, double maxBitrate,
                          double qualityOrCpu, int keyFramesEvery, int threads, bool displayDebugInfo,
                          bool timeScaleDetect);
    void SetSpiking(bool spiking) { m_spiking = spiking; }
    void SetMaxFrameNums(int maxFramesIn, int maxFramesOut);
    void setProfiles(const std::vector<H264vSoftsEncoderProfileInfo>& profiles) { m_profiles = profiles; }
    int GetMainProfileIndex() const;

    // Drains the encoder and sends the finished access units; answers their bytes.
    int SendEncodedFrames(const VideoFrame* input);
    bool SendAvcc(int stream);

    // The encoder defaults, then "v4enc_global.cfg", then the level's own file, from the resources
    // folder; a missing file is logged and leaves the values so far.
    static void LoadSettingCfg(EncoderSettings& settings, int level, bool spiking);
    // The name of a level's configuration file, "v4enc_med.cfg" and the like.
    static std::string ConfigFileName(int level, bool spiking);

    // The settings the last Initialize gave the encoder.
    const EncoderSettings& encoderSettings() const { return m_settings; }
    const std::vector<H264vSoftsEncoderProfileInfo>& profiles() const { return m_profiles; }
    bool isOpen() const { return m_codec != nullptr; }

private:
    void postStopRequest(CommandTarget* commander);
    void sendAccessUnit(const VideoFrame& input, H264vSoftsEncoderProfileInfo& stream, int64_t time, bool key,
                        size_t size);

    int m_width = 0;
    int m_height = 0;
    double m_fps = 10.0;
    double m_bitrate = 300.0;
    double m_maxBitrate = 300.0;
    int m_qualityOrCpu = 0;
    int m_settingsApplied = 0;
    int m_keyFramesEvery = 1;
    int m_threads = 0;
    bool m_timeScaleDetect = false;
    bool m_displayDebugInfo = false;
    bool m_spiking = false;
    AccessUnitAssembler m_pending;
    int64_t m_framesIn = 0;
    int32_t m_framesOut = 0;
    double m_lastNoticeTime = 0;
    int64_t m_noticeBytes = 0;
    int m_maxFramesIn = 0;
    int m_maxFramesOut = 0;
    bool m_stopRequested = false;
    std::vector<H264vSoftsEncoderProfileInfo> m_profiles;
    EncoderSettings m_settings;
    std::unique_ptr<H264Encoder> m_codec;
    std::unique_ptr<VideoFrame> m_referenceFrame; // the header of the first picture that gave output
    CommandTarget* m_commander = nullptr;

    RateLimitedLog m_dropLog;
    RateLimitedLog m_repeatLog;
    RateLimitedLog m_refusedLog;
};
