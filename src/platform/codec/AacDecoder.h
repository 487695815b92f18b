#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

// The AAC decoder of the program: FFmpeg's aac decoder behind its parser, which splits ADTS frames
// out of whatever lengths they arrive in. Every decoded frame comes out as interleaved 16-bit
// samples; they are valid only during the call.
//
// One thread uses a decoder at a time.
class AacDecoder {
public:
    struct Frame {
        const int16_t* samples = nullptr;
        int sampleCount = 0; // over all channels
        int channels = 0;
        int sampleRate = 0;
        int consumed = 0; // input bytes up to the end of this frame, counted from the call's start
    };
    using Receive = std::function<void(const Frame&)>;

    ~AacDecoder();
    AacDecoder(const AacDecoder&) = delete;
    AacDecoder& operator=(const AacDecoder&) = delete;

    static std::unique_ptr<AacDecoder> Open(std::string& error);

    // Decodes the ADTS frames in the bytes; 0, or the first decoder error (the rest is dropped).
    int Decode(const uint8_t* data, int length, const Receive& receive);

private:
    AacDecoder() = default;

    AVCodecContext* m_context = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    std::vector<int16_t> m_pcm; // grows to the largest frame, once
};
