#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

// The H.264 decoder of the program: FFmpeg's h264 decoder behind its parser, which cuts an Annex B
// byte stream into access units the way a NAL extractor would. Every decoded picture is handed to
// the callback with its planes as the decoder keeps them; they are valid only during the call.
// A call without data drains the parser and the decoder; the decoder then takes a new stream.
//
// One thread uses a decoder at a time; the decoder runs worker threads of its own.
class H264Decoder {
public:
    struct Picture {
        int width = 0;
        int height = 0;
        int chromaFormat = 0; // 1 4:2:0, 2 4:2:2, 3 4:4:4, 0 anything else (or monochrome)
        int bitsPerSample = 8;
        const uint8_t* planes[3] = {};
        int strides[3] = {}; // bytes
        int64_t time = -1;   // the time fed with the data it came from
    };
    using Receive = std::function<void(const Picture&)>;

    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // Null, with the reason in `error`, when the decoder cannot be opened.
    static std::unique_ptr<H264Decoder> Open(int threads, std::string& error);

    // Feeds Annex B bytes stamped with `time` (-1: none); pictures that come out go to `receive`.
    // Returns 0, or the first decoder error code (errors are reported and decoding goes on).
    int Decode(const uint8_t* data, int length, int64_t time, const Receive& receive);
    // The parser's and the decoder's held pictures; afterwards a new stream may begin.
    int Drain(const Receive& receive);

private:
    H264Decoder() = default;
    int send(const AVPacket* packet, const Receive& receive);

    AVCodecContext* m_context = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};
