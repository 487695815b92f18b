#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;

// An MP4 file written by libavformat's MP4 muxer: one H.264 track (AVC decoder configuration
// record as given) and one AAC track (AudioSpecificConfig as given), packets with millisecond
// times. The caller chooses (and claims) the file name; the index is written at finish.
//
// Not thread-safe: one thread at a time, from open to finish.
class Mp4Muxer {
public:
    struct Video {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> avcc;
        double frameRate = 0; // gives each picture its duration; 0 unknown
    };
    struct Audio {
        int sampleRate = 0;
        int channels = 0;
        int bitRate = 0; // bit/s, 0 unknown
        std::vector<uint8_t> audioSpecificConfig;
    };

    Mp4Muxer();
    // Finishes an open file.
    ~Mp4Muxer();
    Mp4Muxer(const Mp4Muxer&) = delete;
    Mp4Muxer& operator=(const Mp4Muxer&) = delete;

    // Opens the file (emptying what the caller claimed) and writes its header. "" on success, else the
    // reason.
    std::string open(const std::string& path, const Video& video, const Audio& audio);
    // Appends one access unit (AVCC form) or one raw AAC frame. False after a failure.
    bool writeVideo(const uint8_t* data, size_t size, int64_t timeMs, bool key);
    bool writeAudio(const uint8_t* data, size_t size, int64_t samplePosition);
    // Writes the index and closes the file. "" on success, else the reason.
    std::string finish();

    bool isOpen() const { return m_context != nullptr; }
    int64_t videoFrames() const { return m_videoFrames; }
    int64_t audioFrames() const { return m_audioFrames; }
    const std::string& lastError() const { return m_lastError; }

private:
    bool write(int stream, const uint8_t* data, size_t size, int64_t pts, int64_t duration, bool key);
    void close();

    AVFormatContext* m_context = nullptr;
    int m_audioRate = 0;
    int64_t m_frameDurationMs = 0;
    int64_t m_videoFrames = 0;
    int64_t m_audioFrames = 0;
    std::string m_lastError;
};
