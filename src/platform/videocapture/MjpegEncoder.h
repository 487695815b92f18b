#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Compresses YUYV pictures (studio range) into baseline 4:2:2 JPEG pictures, as a motion-JPEG
// camera sends them: the samples are stretched to JPEG's full range, the inverse of what
// MjpegDecoder does, so a picture survives the round trip within the codec's loss.
//
// One thread uses an encoder at a time. A size change reopens the codec; a failure gives 0 bytes.
class MjpegEncoder {
public:
    explicit MjpegEncoder(int quality = 3);
    ~MjpegEncoder();
    MjpegEncoder(const MjpegEncoder&) = delete;
    MjpegEncoder& operator=(const MjpegEncoder&) = delete;

    // Encodes `yuyv` (rows of width x 2 bytes) into `out`; answers the picture's length, or 0 when
    // it did not encode or does not fit in `capacity` bytes.
    size_t encode(const uint8_t* yuyv, int width, int height, uint8_t* out, size_t capacity);

private:
    bool reopen(int width, int height);
    void close();

    int m_quality;
    int m_width = 0;
    int m_height = 0;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    uint8_t m_luma[256];
    uint8_t m_chroma[256];
};
