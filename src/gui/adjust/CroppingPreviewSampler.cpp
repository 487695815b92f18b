#include "gui/adjust/CroppingPreviewSampler.h"

#include "Commanders/ColorspaceConverterCommander.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/ColordepthConvert.h"

#include <cstring>

namespace {

bool packed422(int32_t format) {
    return format == VideoFrame::UYVY || format == VideoFrame::HDYC || format == VideoFrame::YUVS422;
}

} // namespace

bool CroppingPreviewSampler::handles(const VideoFrame& frame) {
    // Rows of whole 16-pixel blocks: a row converted alone then gives the bytes it gives within the
    // whole picture (the SIMD converters treat a part block at a row's end otherwise).
    return packed422(frame.format) && frame.packing == ChannelsPacking::Single && frame.width >= 16 &&
           frame.width % 16 == 0 && frame.height >= 1 && frame.data &&
           ColorspaceConverterCommander::bufferFits(frame);
}

QSize CroppingPreviewSampler::convertedSize(const VideoFrame& frame, QSize fittedHint) {
    if (ColorspaceConverterCommander::halvesFor(frame, fittedHint.width(), fittedHint.height()))
        return QSize(frame.width / 2, frame.height / 2);
    return QSize(frame.width, frame.height);
}

void CroppingPreviewSampler::convertRow(const VideoFrame& frame, bool halved, int row) {
    const int stride = frame.bytesPerLine;
    const auto* src = reinterpret_cast<const uint8_t*>(frame.data);
    uint8_t* dst = m_row.data();
    const int rowBytes = int(m_row.size());
    if (halved) {
        // The two frame rows that make the converted row.
        src += int64_t(2 * row) * stride;
        if (frame.format == VideoFrame::UYVY)
            ColordepthConvert_uyvy_rgb_reduce2x(src, frame.width, 2, stride, dst, 32, rowBytes);
        else
            ColordepthConvert_hdyc_rgb_reduce2x(src, frame.width, 2, stride, dst, 32, rowBytes);
        return;
    }
    src += int64_t(row) * stride;
    switch (frame.format) {
    case VideoFrame::UYVY:
        ColordepthConvert_uyvy_rgb(src, frame.width, 1, stride, dst, 32, rowBytes);
        break;
    case VideoFrame::HDYC:
        ColordepthConvert_hdyc_rgb(src, frame.width, 1, stride, dst, 32, rowBytes);
        break;
    default:
        ColordepthConvert_yuvs_rgb(src, frame.width, 1, stride, dst, 32, rowBytes);
        break;
    }
}

QImage CroppingPreviewSampler::sample(const VideoFrame& frame, QSize converted, QSize fitted) {
    const int w = fitted.width();
    const int h = fitted.height();
    const int cw = converted.width();
    const int ch = converted.height();
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0)
        return {};
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    const bool halved = cw != frame.width;
    // One converted row, with the slack the whole-picture conversion leaves after its last row.
    m_row.resize(size_t(cw) * 4 + 16);
    // The nearest kernel's 16.16 steps and positions.
    const int32_t stepX = int32_t((int64_t(cw) << 16) / w);
    const int32_t stepY = int32_t((int64_t(ch) << 16) / h);
    int converting = -1;
    for (int i = 0; i < h; ++i) {
        const int row = int((int64_t(i) * stepY) >> 16);
        if (row != converting) {
            convertRow(frame, halved, row);
            converting = row;
        }
        const uint8_t* s = m_row.data();
        uint8_t* d = out.scanLine(i);
        int64_t px = 0;
        for (int j = 0; j < w; ++j, px += stepX, d += 4)
            std::memcpy(d, s + (px >> 16) * 4, 4);
    }
    return out;
}
