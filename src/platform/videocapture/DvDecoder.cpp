/*
 * Turns a decoded DV frame into packed B, G, R, A bytes. decode gets the planes from
 * PictureDecoder, convert widens one row each of U and V to full width with spreadChroma and then
 * computes that row's pixels, and the decoder's frame is released last because convert still reads
 * it. A refused frame leaves the previous picture in place.
 */
#include "platform/videocapture/DvDecoder.h"

#include "Control/DebugLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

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
        // With shift 2 the centre of sample 0 lies between pixels 1 and 2, so pixels 0 and 1 have
        // no left neighbour and copy it. Pixel 2 gives twice = 1, hence left 0 and weight 1 of 8:
        // seven parts in[0], one part in[1].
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

DvDecoder::DvDecoder() : m_decoder(AV_CODEC_ID_DVVIDEO, "DvDecoder", "DV") {}

bool DvDecoder::decode(const uint8_t* data, int size) {
    const AVFrame* frame = m_decoder.decode(data, size);
    if (!frame)
        return false;
    const bool converted = convert(*frame);
    m_decoder.release();
    return converted;
}

bool DvDecoder::convert(const AVFrame& frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    const int width = frame.width;
    const int height = frame.height;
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
        // Vertically a chroma row is repeated, not blended: with hShift 1, rows 0 and 1 both read
        // chroma row 0.
        const int chromaRow = row >> hShift;
        spreadChroma(frame.data[1] + ptrdiff_t(chromaRow) * frame.linesize[1], chromaWidth, wShift, width,
                     m_rowU.data());
        spreadChroma(frame.data[2] + ptrdiff_t(chromaRow) * frame.linesize[2], chromaWidth, wShift, width,
                     m_rowV.data());
        const uint8_t* y = frame.data[0] + ptrdiff_t(row) * frame.linesize[0];
        uint8_t* out = m_picture.data() + size_t(row) * width * 4;
        for (int x = 0; x < width; ++x) {
            // Fixed point with 8 fraction bits; the 128 rounds. Luma 235 with neutral chroma gives
            // (298 * 219 + 128) >> 8 = 255, and luma below 16 goes negative, which clampByte stops
            // at 0.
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
