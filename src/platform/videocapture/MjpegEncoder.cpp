/*
 * Encodes a YUYV picture with libavcodec's motion-JPEG encoder. The constructor fills the tables
 * that stretch studio samples to full range; encode opens the codec on first use or for a new
 * size, splits the packed rows into the frame's three planes and copies the resulting packet out.
 */
#include "platform/videocapture/MjpegEncoder.h"

#include "Control/DebugLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace {

uint8_t fullLuma(int studio) {
    // 16 gives 0 and 235 gives 255; samples outside that range are clamped.
    return uint8_t(std::clamp(((studio - 16) * 255 + 109) / 219, 0, 255));
}

uint8_t fullChroma(int studio) {
    const int offset = studio - 128;
    const int scaled = offset >= 0 ? (offset * 255 + 112) / 224 : -((-offset * 255 + 112) / 224);
    // The clamp is needed even for samples in range: 240 has offset 112, scaled to 128, and 128 +
    // 128 = 256 would wrap to 0 in a byte.
    return uint8_t(std::clamp(128 + scaled, 0, 255));
}

} // namespace

MjpegEncoder::MjpegEncoder(int quality) : m_quality(quality) {
    for (int i = 0; i < 256; ++i) {
        m_luma[i] = fullLuma(i);
        m_chroma[i] = fullChroma(i);
    }
}

MjpegEncoder::~MjpegEncoder() {
    close();
}

void MjpegEncoder::close() {
    // The free functions accept null and set the pointers to null, so this may run twice or after
    // a partly failed reopen.
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
    m_width = m_height = 0;
}

bool MjpegEncoder::reopen(int width, int height) {
    close();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) {
        DebugLog("MjpegEncoder: this FFmpeg has no motion-JPEG encoder");
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    // m_width is still 0 here, so the next encode calls reopen again, which first frees whatever
    // was allocated.
    if (!m_context || !m_frame || !m_packet)
        return false;
    m_context->width = width;
    m_context->height = height;
    m_context->pix_fmt = AV_PIX_FMT_YUVJ422P;
    m_context->color_range = AVCOL_RANGE_JPEG;
    m_context->time_base = AVRational{1, 30};
    m_context->flags |= AV_CODEC_FLAG_QSCALE;
    m_context->global_quality = FF_QP2LAMBDA * m_quality;
    m_frame->format = AV_PIX_FMT_YUVJ422P;
    m_frame->width = width;
    m_frame->height = height;
    m_frame->quality = m_context->global_quality;
    if (avcodec_open2(m_context, codec, nullptr) < 0 || av_frame_get_buffer(m_frame, 0) < 0) {
        DebugLog("MjpegEncoder: the motion-JPEG encoder does not open at %dx%d", width, height);
        close();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

size_t MjpegEncoder::encode(const uint8_t* yuyv, int width, int height, uint8_t* out, size_t capacity) {
    if (!yuyv || width <= 0 || height <= 0 || (width & 1))
        return 0;
    if ((width != m_width || height != m_height || !m_context) && !reopen(width, height))
        return 0;
    // The encoder may still hold a reference to the last picture's planes; this gives the frame
    // its own copy before they are overwritten.
    if (av_frame_make_writable(m_frame) < 0)
        return 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = yuyv + size_t(row) * size_t(width) * 2;
        uint8_t* y = m_frame->data[0] + ptrdiff_t(row) * m_frame->linesize[0];
        uint8_t* u = m_frame->data[1] + ptrdiff_t(row) * m_frame->linesize[1];
        uint8_t* v = m_frame->data[2] + ptrdiff_t(row) * m_frame->linesize[2];
        for (int pair = 0; pair < width / 2; ++pair) {
            y[2 * pair] = m_luma[in[4 * pair]];
            u[pair] = m_chroma[in[4 * pair + 1]];
            y[2 * pair + 1] = m_luma[in[4 * pair + 2]];
            v[pair] = m_chroma[in[4 * pair + 3]];
        }
    }
    if (avcodec_send_frame(m_context, m_frame) < 0 || avcodec_receive_packet(m_context, m_packet) < 0)
        return 0;
    size_t length = 0;
    // A picture too long for `out` gives 0 rather than a cut one; the packet is released either
    // way.
    if (size_t(m_packet->size) <= capacity) {
        length = size_t(m_packet->size);
        std::memcpy(out, m_packet->data, length);
    }
    av_packet_unref(m_packet);
    return length;
}
