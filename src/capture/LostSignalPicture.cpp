/*
 * Draws text by filling its glyph outlines row by row. The outline is cut into straight edges,
 * sub-rows are crossed with those edges, and the covered width is summed per pixel into a share
 * from 0 to 1 that scales the text colour. makeLostSignalPicture works out the centring offset,
 * edgesOf applies it, and coverSubRow adds into one row buffer that is cleared for each row.
 */
#include "capture/LostSignalPicture.h"

#include "gui/widgets/TextStyle.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSubRows = 4;

// An edge is stored top to bottom; winding keeps the direction that swapping the ends would lose.
struct Edge {
    double x0, y0, x1, y1; // y0 < y1
    int winding;           // +1 downwards in the outline, -1 upwards
};

struct Crossing {
    double x;
    int winding;
};

std::vector<Edge> edgesOf(const QPainterPath& path, QPointF offset) {
    std::vector<Edge> edges;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        const int count = int(polygon.size());
        for (int i = 0; i < count; ++i) {
            const QPointF a = polygon[i] + offset;
            // The modulo joins the last point to the first, so an open polygon is closed too.
            const QPointF b = polygon[(i + 1) % count] + offset;
            // A horizontal edge crosses no sub-row and would make coverSubRow divide by zero.
            if (a.y() == b.y())
                continue;
            if (a.y() < b.y())
                edges.push_back({a.x(), a.y(), b.x(), b.y(), 1});
            else
                edges.push_back({b.x(), b.y(), a.x(), a.y(), -1});
        }
    }
    return edges;
}

// Adds the coverage of the spans inside the outline (non-zero winding) on the sub-row at y.
void coverSubRow(const std::vector<Edge>& edges, double y, std::vector<Crossing>& crossings,
                 std::vector<float>& coverage) {
    crossings.clear();
    for (const Edge& e : edges) {
        // The range is half open, so a vertex shared by two edges counts once: with edges 0 to 2
        // and 2 to 4, y = 2 meets the second alone.
        if (y < e.y0 || y >= e.y1)
            continue;
        crossings.push_back({e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.winding});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    const double width = double(coverage.size());
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].winding;
        if (winding == 0)
            continue;
        // A span from 1.5 to 3.25 covers 0.5 of pixel 1, all of pixel 2 and 0.25 of pixel 3; each
        // share is divided by 4 before it is added.
        const double from = std::clamp(crossings[i].x, 0.0, width);
        const double to = std::clamp(crossings[i + 1].x, 0.0, width);
        for (int px = int(from); px < int(std::ceil(to)); ++px) {
            const double inside = std::min(to, px + 1.0) - std::max(from, double(px));
            if (inside > 0)
                coverage[size_t(px)] += float(inside / kSubRows);
        }
    }
}

} // namespace

QImage makeLostSignalPicture(const QString& text, const TextStyle& style, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    // A new QImage has undefined contents, and its rows may be padded, so they are cleared one by
    // one through scanLine.
    for (int y = 0; y < height; ++y)
        std::memset(picture.scanLine(y), 0, size_t(width) * 3);
    if (text.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return picture;

    QFont font(style.fontFamily());
    font.setPixelSize(style.pixelSize());
    font.setBold(style.isBold());
    font.setItalic(style.isItalic());
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty())
        return picture;
    const QPointF offset = QPointF(width / 2.0, height / 2.0) - bounds.center();
    const std::vector<Edge> edges = edgesOf(path, offset);

    const uint32_t color = style.color();
    const float channel[3] = {float((color >> 16) & 0xFF), float((color >> 8) & 0xFF), float(color & 0xFF)};
    std::vector<float> coverage(static_cast<size_t>(width));
    std::vector<Crossing> crossings;
    const int top = std::max(0, int(std::floor(bounds.top() + offset.y())));
    const int bottom = std::min(height, int(std::ceil(bounds.bottom() + offset.y())) + 1);
    for (int y = top; y < bottom; ++y) {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        // Samples lie at the sub-row centres: 0.125, 0.375, 0.625 and 0.875 below the pixel's top.
        for (int sub = 0; sub < kSubRows; ++sub)
            coverSubRow(edges, y + (sub + 0.5) / kSubRows, crossings, coverage);
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Rounding in the sums can pass 1, which would take a full channel of 255 beyond
            // uchar.
            const float c = std::min(coverage[size_t(x)], 1.0f);
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = uchar(std::lround(channel[k] * c));
        }
    }
    return picture;
}
