#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Mp4Muxer;
class Packet;

// The codec kit's MP4 writer of the kit recording path, here over libavformat's MP4 muxer. It
// keeps what the recorder gives it; the file's header is written once the parameter sets (the AVC
// record is built from them) and the first AAC frame are at hand, the AudioSpecificConfig built
// from that frame (AAC LC at its rate and channel count). Packets before that are dropped, and the
// video starts at a key frame. Destroy writes the index.
//
// One thread at a time (the commander's lock).
class MP4VsoftWriter {
public:
    MP4VsoftWriter();
    virtual ~MP4VsoftWriter();
    MP4VsoftWriter(const MP4VsoftWriter&) = delete;
    MP4VsoftWriter& operator=(const MP4VsoftWriter&) = delete;

    // Finishes the file (its index) and logs the frames it holds.
    virtual void Destroy();
    virtual bool Initialize();
    // Writes the packet when the file is open; false when it was dropped or the write failed.
    virtual bool SavePacket(Packet* packet, bool video);
    virtual void SetAudioSettings(int channels, int bitsPerSample, int sampleRate, int bitrate);
    virtual void SetVideoSettings(int width, int height, int format, double frameRate, double, double,
                                  int keyFrameInterval, int mode, bool debugInfo, bool chunked);
    virtual void SetVideoFileName(const std::string& name);
    virtual void SetVideoAVCC(const uint8_t* data, int length);
    virtual void SetSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength);
    virtual void SetAudioConf(const uint8_t* data, int length);

    // What it was given, for the commander's tests.
    int width() const { return m_width; }
    int height() const { return m_height; }
    int frameRate() const { return m_frameRate; }
    int mode() const { return m_mode; }
    bool chunked() const { return m_chunked; }
    int keyFrameInterval() const { return m_keyFrameInterval; }
    const std::string& fileName() const { return m_fileName; }
    int initializeCount() const { return m_initializeCount; }
    int spsPpsCount() const { return m_spsPpsCount; }
    int audioConfCount() const { return m_audioConfCount; }
    // The file actually written (the name with "-2"… when it was taken); empty before the header.
    const std::string& writtenPath() const { return m_writtenPath; }

    // The AVC decoder configuration record of one SPS and one PPS.
    static std::vector<uint8_t> AvccFromParameterSets(const std::vector<uint8_t>& sps,
                                                      const std::vector<uint8_t>& pps);
    // The AAC LC AudioSpecificConfig for the rate and channel count; empty for a rate without index.
    static std::vector<uint8_t> AacConfig(int sampleRate, int channels);

private:
    bool OpenFile(int sampleRate, int channels);

    int m_width = 0;
    int m_height = 0;
    int m_frameRate = 0;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bitrate = 0;
    int m_mode = 0;
    bool m_debugInfo = false;
    std::string m_fileName;
    std::vector<uint8_t> m_avcc;
    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
    std::vector<uint8_t> m_audioConf;
    bool m_chunked = false;
    int m_keyFrameInterval = 60;

    int m_initializeCount = 0;
    int m_spsPpsCount = 0;
    int m_audioConfCount = 0;
    std::unique_ptr<Mp4Muxer> m_muxer;
    std::string m_writtenPath;
    bool m_videoStarted = false;
    bool m_failed = false;
    double m_zeroMs = 0;
    int64_t m_zeroSample = 0;
};
