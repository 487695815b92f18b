#include "platform/videocapture/DvDecoder.h"

#include "Control/DebugLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace {

inline uint8_t clampByte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// One chroma row spread over `width` pixels: sample i covers 2^shift pixels around its centre;
// pixels between two centres take the weighted mean of both.
void spreadChroma(const uint8_t* in, int samples, int shift, int width, uint8_t* out) {
    const int step = 1 << shift;
    for (int x = 0; x < width; ++x) {
        // Position in sample units, times 2*step so the arithmetic stays in integers.
        const int twice = 2 * x + 1 - step; // 2 * (x + 0.5 - step / 2)
        if (twice <= 0) {
            out[x] = in[0];
            continue;
        }
        const int left = twice / (2 * step);
        const int weight = twice % (2 * step); // of 2*step
        if (left + 1 >= samples) {
            out[x] = in[samples - 1];
            continue;
        }
        out[x] = uint8_t((in[left] * (2 * step - weight) + in[left + 1] * weight + step) / (2 * step));
    }
}

} // namespace

DvDecoder::DvDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) {
        DebugLog("DvDecoder: this FFmpeg has no DV decoder");
        return;
    }
    m_context = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_context || !m_packet || !m_frame || avcodec_open2(m_context, codec, nullptr) < 0) {
        DebugLog("DvDecoder: the DV decoder does not open");
        avcodec_free_context(&m_context);
    }
}

DvDecoder::~DvDecoder() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_context);
}

bool DvDecoder::decode(const uint8_t* data, int size) {
    if (!m_context || !data || size <= 0)
        return false;
    m_input.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_input.data(), data, size_t(size));
    std::memset(m_input.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_input.data();
    m_packet->size = size;
    const int sent = avcodec_send_packet(m_context, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0 || avcodec_receive_frame(m_context, m_frame) < 0)
        return false;
    const bool converted = convert();
    av_frame_unref(m_frame);
    return converted;
}

bool DvDecoder::convert() {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(m_frame->format));
    const int width = m_frame->width;
    const int height = m_frame->height;
    if (!desc || desc->nb_components != 3 || (desc->flags & AV_PIX_FMT_FLAG_RGB) || desc->comp[0].depth != 8 ||
        width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_picture.assign(size_t(width) * height * 4, 255);
        m_rowU.assign(size_t(width), 128);
        m_rowV.assign(size_t(width), 128);
    }
    const int wShift = desc->log2_chroma_w;
    const int hShift = desc->log2_chroma_h;
    const int chromaWidth = AV_CEIL_RSHIFT(width, wShift);
    for (int row = 0; row < height; ++row) {
        const int chromaRow = row >> hShift;
        spreadChroma(m_frame->data[1] + ptrdiff_t(chromaRow) * m_frame->linesize[1], chromaWidth, wShift, width,
                     m_rowU.data());
        spreadChroma(m_frame->data[2] + ptrdiff_t(chromaRow) * m_frame->linesize[2], chromaWidth, wShift, width,
                     m_rowV.data());
        const uint8_t* y = m_frame->data[0] + ptrdiff_t(row) * m_frame->linesize[0];
        uint8_t* out = m_picture.data() + size_t(row) * width * 4;
        for (int x = 0; x < width; ++x) {
            const int c = 298 * (int(y[x]) - 16);
            const int d = int(m_rowU[size_t(x)]) - 128;
            const int e = int(m_rowV[size_t(x)]) - 128;
            out[4 * x] = clampByte((c + 516 * d + 128) >> 8);
            out[4 * x + 1] = clampByte((c - 100 * d - 208 * e + 128) >> 8);
            out[4 * x + 2] = clampByte((c + 409 * e + 128) >> 8);
            out[4 * x + 3] = 255;
        }
    }
    return true;
}
