#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The AAC LC encoder of the program: FFmpeg's native encoder at a constant bit rate. It takes
// blocks of 1024 interleaved 16-bit sample frames and gives raw AAC frames, each with its position
// in sample frames counted from the first block: the encoder's first frame is its priming frame
// (position -1024) and every frame comes out one block after the block it codes.
//
// One thread uses an encoder at a time.
class AacEncoder {
public:
    static constexpr int kFrameSamples = 1024;

    struct Frame {
        std::vector<uint8_t> bytes;
        int64_t position = 0;
    };

    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // Null, with the reason in `error`, when the encoder refuses the rate, channels or bit rate.
    static std::unique_ptr<AacEncoder> Open(int sampleRate, int channels, int bitsPerSecond,
                                            std::string& error);

    // One block of kFrameSamples sample frames; false when the encoder failed.
    bool PutBlock(const int16_t* samples);
    // No more blocks: the frames the encoder holds are queued.
    bool SetFlush();
    // The next frame; false when none is queued.
    bool GetFrame(Frame& frame);

    // The ISO/IEC 14496-3 AudioSpecificConfig of an AAC LC stream: 2 bytes, or 5 for a rate outside
    // the standard table.
    static std::vector<uint8_t> AudioSpecificConfig(int sampleRate, int channels);

private:
    AacEncoder() = default;
    bool drain();

    struct Context;
    std::unique_ptr<Context> m_context;
    int m_channels = 0;
    int64_t m_blocks = 0;
    std::vector<Frame> m_frames;
    size_t m_nextFrame = 0;
};
