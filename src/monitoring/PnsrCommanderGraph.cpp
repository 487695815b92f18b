/*
 * Renders the PSNR history as a 640 x 480 picture of 32-bit pixels. GraphRow maps a dB value to a
 * pixel row, and the grid, the axis labels and the curve all go through it, so they stay aligned.
 * DrawGraphick repaints everything on each call, and later layers cover earlier ones: margins,
 * grid and labels, then the curve.
 */
#include "monitoring/PnsrCommander.h"

#include "ImageProcessing/DirectDraw.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kDarkGreen = 0xFF009000u;
constexpr uint32_t kGrey = 0xFF909090u;

} // namespace

// Row 440 is 0 dB and rows shrink upwards: 25 dB gives 420 * 25 / 50 = 210, so row 230. The clamp
// to 419 puts 50 dB and the 9999 of identical pictures on row 21, inside the plot.
int PnsrCommander::GraphRow(double value) {
    const int y = std::clamp(int(kPlotHeight * (value - 0.0) / (50.0 - 0.0)), 0, kPlotHeight - 1);
    return kGraphHeight - kBottomMargin - y;
}

// The caller holds the probe lock.
void PnsrCommander::DrawGraphick() {
    // Every index below relies on these two sizes, so buffers not yet sized mean no drawing.
    if (m_graph.size() != size_t(kGraphWidth) * kGraphHeight || m_history.size() != size_t(kPlotWidth))
        return;
    auto* image = reinterpret_cast<uint8_t*>(m_graph.data());
    const int rowBytes = kGraphWidth * 4;
    const int right = kLeftMargin + kPlotWidth; // 620
    const int top = kGraphHeight - kBottomMargin - kPlotHeight; // 20
    std::fill(m_graph.begin(), m_graph.end(), 0u);
    DrawImageFillColorRect32(image, kGraphWidth, kGraphHeight, rowBytes, 0, 0, kLeftMargin, kGraphHeight, 192, 192,
                             192, 255);
    DrawImageFillColorRect32(image, kGraphWidth, kGraphHeight, rowBytes, right, 0, kGraphWidth - right, kGraphHeight,
                             192, 192, 192, 255);
    DrawImageFillColorRect32(image, kGraphWidth, kGraphHeight, rowBytes, 0, 0, kGraphWidth, top, 192, 192, 192, 255);
    DrawImageFillColorRect32(image, kGraphWidth, kGraphHeight, rowBytes, 0, kGraphHeight - kBottomMargin, kGraphWidth,
                             kBottomMargin, 192, 192, 192, 255);

    char label[24];
    // One line per dB; multiples of 5 get a longer tick, a grey line and a label.
    for (int v = int(m_lowest); v <= int(m_highest); ++v) {
        const int row = GraphRow(v);
        const bool fifth = v % 5 == 0;
        DrawImageLine32(image, kGraphWidth, kGraphHeight, fifth ? 33 : 35, row, kLeftMargin, row, kBlack);
        DrawImageLine32(image, kGraphWidth, kGraphHeight, kLeftMargin, row, right + 1, row, fifth ? kGrey : kDarkGreen);
        if (fifth) {
            const int length = std::snprintf(label, sizeof label, "%.1f", double(v));
            DrawTextDirect(image, kGraphWidth, kGraphHeight, 4, label, length, 5, row - 8, kBlack, 0, 1);
        }
    }
    const int bottom = kGraphHeight - kBottomMargin; // 440
    for (int j = 0; j < kPlotWidth; ++j) {
        // Adding the offset makes the grid scroll with the curve: at offset 30, column 10 is frame
        // 40 and gets the label "40".
        const int frame = j + m_historyOffset;
        const int x = kLeftMargin + j;
        if (frame % 40 == 0) {
            DrawImageLine32(image, kGraphWidth, kGraphHeight, x, bottom, x, top - 1, kGrey);
            DrawImageLine32(image, kGraphWidth, kGraphHeight, x, bottom + 7, x, bottom, kBlack);
            const int length = std::snprintf(label, sizeof label, "%d", frame);
            DrawTextDirect(image, kGraphWidth, kGraphHeight, 4, label, length, x - 3 * length, bottom + 10, kBlack, 0, 1);
        } else if (frame % 10 == 0) {
            DrawImageLine32(image, kGraphWidth, kGraphHeight, x, bottom, x, top - 1, kDarkGreen);
        }
    }
    // A segment joins two neighbouring values, so a single value draws nothing.
    for (int i = 1; i < m_historyCount && i < kPlotWidth; ++i)
        DrawImageLine32(image, kGraphWidth, kGraphHeight, kLeftMargin + i - 1, GraphRow(m_history[size_t(i - 1)]),
                        kLeftMargin + i, GraphRow(m_history[size_t(i)]), kWhite);
}
