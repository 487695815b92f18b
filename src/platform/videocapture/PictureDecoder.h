#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// One libavcodec picture decoder with its packet, frame and padded input buffer. `decode` hands
// back the decoded frame, valid until `release` or the next `decode`; a damaged picture gives null.
// The owner names itself and the codec for the log lines when the decoder is missing or will not open.
//
// One thread uses a decoder at a time.
class PictureDecoder {
public:
    PictureDecoder(int codecId, const char* owner, const char* codecName);
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    bool isOpen() const { return m_context != nullptr; }
    const AVFrame* decode(const uint8_t* data, int size);
    void release();

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    std::vector<uint8_t> m_input; // the picture with the zeroed tail the decoder may read past its end
};
