/*
 * Wraps libavcodec's send and receive calls so that one packet in gives one frame out. The
 * constructor leaves m_context null when the codec is missing or does not open, and decode then
 * answers null at once.
 */
#include "platform/videocapture/PictureDecoder.h"

#include "Control/DebugLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

PictureDecoder::PictureDecoder(int codecId, const char* owner, const char* codecName) {
    const AVCodec* codec = avcodec_find_decoder(AVCodecID(codecId));
    if (!codec) {
        DebugLog("%s: this FFmpeg has no %s decoder", owner, codecName);
        return;
    }
    m_context = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_context || !m_packet || !m_frame || avcodec_open2(m_context, codec, nullptr) < 0) {
        DebugLog("%s: the %s decoder does not open", owner, codecName);
        // Only the context marks the decoder as open; the destructor frees the packet and the
        // frame.
        avcodec_free_context(&m_context);
    }
}

PictureDecoder::~PictureDecoder() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_context);
}

const AVFrame* PictureDecoder::decode(const uint8_t* data, int size) {
    if (!m_context || !data || size <= 0)
        return nullptr;
    m_input.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_input.data(), data, size_t(size));
    std::memset(m_input.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_input.data();
    m_packet->size = size;
    const int sent = avcodec_send_packet(m_context, m_packet);
    // The packet only borrowed m_input, so it is cleared on success and failure alike, before a
    // later resize can move that buffer.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0 || avcodec_receive_frame(m_context, m_frame) < 0)
        return nullptr;
    return m_frame;
}

void PictureDecoder::release() {
    if (m_frame)
        av_frame_unref(m_frame);
}
