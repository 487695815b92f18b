/*
 * Decodes one camera JPEG and repacks it for the capture pipeline. decode checks the picture's
 * size against the negotiated one, pack chooses planar 4:2:0 or YUYV from the chroma shifts and
 * maps the samples through 256-entry tables, and the decoder's frame is released only after that
 * copy. The output points into m_output, which the next picture overwrites.
 */
#include "platform/videocapture/MjpegDecoder.h"

#include "Control/DebugLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}


namespace {

bool isFullRange(const AVFrame& frame) {
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        // A picture that does not state its range counts as full range, the JPEG convention; only
        // an explicit studio mark skips the mapping.
        return frame.color_range != AVCOL_RANGE_MPEG;
    }
}

} // namespace

uint8_t MjpegDecoder::studioLuma(uint8_t fullRange) {
    // Adding 127 rounds to nearest: 0 gives 16, and 255 gives 16 + 55972 / 255 = 235.
    return uint8_t(16 + (fullRange * 219 + 127) / 255);
}

uint8_t MjpegDecoder::studioChroma(uint8_t fullRange) {
    // Symmetric about 128 so that neutral grey stays neutral.
    const int offset = int(fullRange) - 128;
    // Division truncates toward zero, so the negative side is scaled as a positive number and then
    // negated to round the same way. 255 gives 128 + 112 = 240 and 0 gives 128 - 112 = 16.
    const int scaled = offset >= 0 ? (offset * 224 + 127) / 255 : -((-offset * 224 + 127) / 255);
    return uint8_t(128 + scaled);
}

MjpegDecoder::MjpegDecoder() : m_decoder(AV_CODEC_ID_MJPEG, "MjpegDecoder", "motion-JPEG") {
    for (int i = 0; i < 256; ++i) {
        m_luma[i] = studioLuma(uint8_t(i));
        m_chroma[i] = studioChroma(uint8_t(i));
    }
}

bool MjpegDecoder::decode(const uint8_t* data, int size, int width, int height, Output& output) {
    if (width <= 0 || height <= 0)
        return false;
    const AVFrame* frame = m_decoder.decode(data, size);
    if (!frame)
        return false;
    const bool packed = frame->width == width && frame->height == height && pack(*frame, width, height, output);
    m_decoder.release();
    return packed;
}

bool MjpegDecoder::pack(const AVFrame& frame, int width, int height, Output& output) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    // An odd width is refused because a YUYV group holds two pixels that share one U and one V.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_BE)) || desc->comp[0].depth != 8 ||
        (width & 1))
        return false;
    const uint8_t* lumaMap = m_luma;
    const uint8_t* chromaMap = m_chroma;
    uint8_t identity[256];
    if (!isFullRange(frame)) {
        for (int i = 0; i < 256; ++i)
            identity[i] = uint8_t(i);
        // Samples already in studio range must not be squeezed a second time, so both maps become
        // the identity.
        lumaMap = chromaMap = identity;
    }
    const uint8_t* const* plane = frame.data;
    const int* stride = frame.linesize;
    const bool grey = desc->nb_components == 1;
    const int wShift = desc->log2_chroma_w;
    const int hShift = desc->log2_chroma_h;
    if (!grey && (desc->nb_components != 3 || wShift > 1 || hShift > 1 || (wShift == 0 && hShift == 1)))
        return false; // 4:4:0, 4:1:1 and the like: no camera sends them

    if (!grey && wShift == 1 && hShift == 1) {
        if (height & 1)
            return false;
        const int cw = width / 2;
        const int ch = height / 2;
        // The three planes lie end to end without row padding: 640x480 takes 307200 bytes of Y and
        // 76800 each of U and V.
        m_output.resize(size_t(width) * height + size_t(cw) * ch * 2);
        uint8_t* y = m_output.data();
        uint8_t* u = y + size_t(width) * height;
        uint8_t* v = u + size_t(cw) * ch;
        for (int row = 0; row < height; ++row) {
            const uint8_t* in = plane[0] + ptrdiff_t(row) * stride[0];
            uint8_t* out = y + size_t(row) * width;
            for (int col = 0; col < width; ++col)
                out[col] = lumaMap[in[col]];
        }
        for (int row = 0; row < ch; ++row) {
            const uint8_t* inU = plane[1] + ptrdiff_t(row) * stride[1];
            const uint8_t* inV = plane[2] + ptrdiff_t(row) * stride[2];
            for (int col = 0; col < cw; ++col) {
                u[size_t(row) * cw + col] = chromaMap[inU[col]];
                v[size_t(row) * cw + col] = chromaMap[inV[col]];
            }
        }
        output = {m_output.data(), int(m_output.size()), width, Layout::Planar420};
        return true;
    }

    m_output.resize(size_t(width) * height * 2);
    for (int row = 0; row < height; ++row) {
        const uint8_t* inY = plane[0] + ptrdiff_t(row) * stride[0];
        uint8_t* out = m_output.data() + size_t(row) * width * 2;
        if (grey) {
            for (int col = 0; col < width; ++col) {
                out[2 * col] = lumaMap[inY[col]];
                out[2 * col + 1] = 128;
            }
            continue;
        }
        // Pictures with halved chroma rows have returned by now, so the chroma row number equals
        // the luma row number.
        const uint8_t* inU = plane[1] + ptrdiff_t(row) * stride[1];
        const uint8_t* inV = plane[2] + ptrdiff_t(row) * stride[2];
        for (int pair = 0; pair < width / 2; ++pair) {
            int cu, cv;
            if (wShift == 1) {
                cu = inU[pair];
                cv = inV[pair];
            } else { // 4:4:4: the pair's two chroma samples averaged
                // Rounds half up: 100 and 101 give 101. An even width keeps the second sample of
                // the pair inside the row.
                cu = (inU[2 * pair] + inU[2 * pair + 1] + 1) >> 1;
                cv = (inV[2 * pair] + inV[2 * pair + 1] + 1) >> 1;
            }
            out[4 * pair] = lumaMap[inY[2 * pair]];
            out[4 * pair + 1] = chromaMap[cu];
            out[4 * pair + 2] = lumaMap[inY[2 * pair + 1]];
            out[4 * pair + 3] = chromaMap[cv];
        }
    }
    output = {m_output.data(), int(m_output.size()), width * 2, Layout::Yuyv};
    return true;
}
