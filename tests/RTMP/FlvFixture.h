#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Real H.264 and AAC frames for publishing tests: ffmpeg encodes a test pattern and a tone into an
// FLV file at test time, and the file's audio and video tags become the message bodies to send
// (an FLV tag body is exactly an RTMP audio or video message body, sequence headers included).
struct FlvTag {
    int type = 0; // 8 audio, 9 video
    int64_t timestamp = 0;
    std::vector<uint8_t> body;
};

class FlvFixture {
public:
    // Makes `seconds` of 320x240 25 fps video and 44.1 kHz stereo audio; false with error() set
    // when ffmpeg is missing or fails.
    bool make(const std::string& folder, double seconds);
    // The same with a chosen picture size ("WxH") and video bit rate (ffmpeg's notation, "3M").
    bool make(const std::string& folder, double seconds, const std::string& size,
              const std::string& videoBitrate);
    // Reads every audio and video tag of an FLV file.
    static bool readFlv(const std::string& path, std::vector<FlvTag>& tags, std::string& error);

    const std::vector<FlvTag>& tags() const { return m_tags; }
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }
    int64_t lastTimestamp() const;
    int64_t bytes() const;

private:
    std::vector<FlvTag> m_tags;
    std::string m_path;
    std::string m_error;
};
