#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

class VideoFrame;

// The cropping preview's picture made straight at its shown size. A packed 4:2:2 frame (UYVY,
// HDYC, YUYV) is converted as the colour-space stage converts it for the preview (halved when the
// fitted size allows it) and sampled with the nearest kernel the preview paints with, converting
// only the rows that sampling reads: the same bytes as converting the whole frame and sampling
// that. Capture thread; one instance per caller (it keeps a row buffer).
class CroppingPreviewSampler {
public:
    // Packed 4:2:2 of one picture (no stereo pair) whose rows fit its buffer, 16 pixels a block.
    static bool handles(const VideoFrame& frame);
    // The size of the whole converted picture, for the fitted size the frame arrives at.
    static QSize convertedSize(const VideoFrame& frame, QSize fittedHint);
    // The picture at `fitted` (32 bits, B, G, R, X), or a null image for an empty size.
    QImage sample(const VideoFrame& frame, QSize converted, QSize fitted);

private:
    void convertRow(const VideoFrame& frame, bool halved, int row);

    std::vector<uint8_t> m_row;
};
