#pragma once

#include <cstdint>
#include <memory>
#include <string>

class MP4VsoftWriter;
class Packet;

// The facade through which the kit recorder reaches its writer: it owns one MP4VsoftWriter
// through a shared pointer and forwards every call unchanged.
class QTMP4VsoftWriter {
public:
    QTMP4VsoftWriter();
    ~QTMP4VsoftWriter();

    static std::shared_ptr<MP4VsoftWriter> CreateMP4VsoftWriter();

    void Destroy();
    bool Initialize();
    bool SavePacket(Packet* packet, bool video);
    void SetAudioSettings(int channels, int bitsPerSample, int sampleRate, int bitrate);
    void SetVideoSettings(int width, int height, int format, double frameRate, double a, double b,
                          int keyFrameInterval, int mode, bool debugInfo, bool chunked);
    void SetVideoFileName(const std::string& name);
    void SetVideoAVCC(const uint8_t* data, int length);
    void SetSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength);
    void SetAudioConf(const uint8_t* data, int length);

    MP4VsoftWriter& writer() { return *m_writer; }

private:
    std::shared_ptr<MP4VsoftWriter> m_writer;
};
