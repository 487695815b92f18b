#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A short H.264 + AAC clip made by ffmpeg at test time, handed to tests as the access units an
// encoder would deliver. The clip is made once per process for each frame rate and length.
namespace testmedia {

// One H.264 access unit: NAL units each preceded by a 4-byte big-endian length (AVCC form).
struct VideoAccessUnit {
    std::vector<uint8_t> data;
    int64_t pts = 0; // in the clip's video time base
    int64_t dts = 0;
    double ptsMs = 0;
    double dtsMs = 0;
    bool key = false;
};

// One raw AAC frame (no ADTS header).
struct AudioAccessUnit {
    std::vector<uint8_t> data;
    int64_t samplePosition = 0; // first sample of the frame; the clip's first frame is at 0
    int sampleCount = 0;
    double timeMs = 0; // samplePosition * 1000 / sampleRate
};

struct MediaClip {
    std::string error; // empty when the clip was made and read
    bool ok() const { return error.empty(); }

    int width = 0;
    int height = 0;
    int rateNum = 0; // frame rate rateNum / rateDen
    int rateDen = 1;
    int videoTimeBaseNum = 1; // pts and dts count videoTimeBaseNum / videoTimeBaseDen seconds
    int videoTimeBaseDen = 1;
    std::vector<uint8_t> avcc; // AVC decoder configuration record
    std::vector<uint8_t> sps;  // the first sequence parameter set of the record
    std::vector<uint8_t> pps;  // the first picture parameter set of the record
    std::vector<VideoAccessUnit> video;

    int sampleRate = 0;
    int channels = 0;
    std::vector<uint8_t> audioSpecificConfig;
    std::vector<AudioAccessUnit> audio;
};

// The clip for the frame rate rateNum / rateDen (30/1 or 30000/1001 in the tests), `seconds` long:
// testsrc2 at 320x240 through libx264 without B-frames, a key frame every second, and a 440 Hz sine
// at 44100 Hz through AAC. On failure (no ffmpeg, a read error) the clip's error says why.
const MediaClip& mediaClip(int rateNum, int rateDen, double seconds = 3.0);
// The same at another frame size (the sizes of the quality profiles, say).
const MediaClip& mediaClip(int rateNum, int rateDen, double seconds, int width, int height);

} // namespace testmedia
