/*
 * Builds skin images of a wanted size from smaller pictures, beside a few text, angle and drawing
 * helpers. sliceMap() decides which source column or row each target one takes, and remapped()
 * copies pixels by two such maps, so nothing is blended and borders keep their pixels. Window
 * faces, the grey edit and drawScaledRectWithFieldsB() rest on that pair. The window and edit
 * functions that are given no skin fetch it from SkinCache.
 */
#include "gui/widgets/ImageUtils.h"

#include "gui/widgets/SkinCache.h"

#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

const QString kBackgroundSkin = QStringLiteral(":/res/transp/CustomWindow/background.png");
const QString kLogoSkin = QStringLiteral(":/res/transp/CustomWindow/logo.png");
const QString kEditSkin = QStringLiteral(":/res/transp/CustomWindow/edit.png");

// Holds two borders to the room both the source and the target give them.
void fitBorders(int& first, int& second, int room) {
    // The first border is served first and the second gets what is left: 8 and 5 in a room of 10
    // become 8 and 2. Negative borders become 0.
    first = std::clamp(first, 0, std::max(room, 0));
    second = std::clamp(second, 0, std::max(room - first, 0));
}

// For every target index along one axis, the source index it takes: the first `head` and the last
// `tail` indices map one to one, the ones between by nearest neighbour (pixel centres).
std::vector<int> sliceMap(int sourceLength, int targetLength, int head, int tail) {
    std::vector<int> map(size_t(std::max(targetLength, 0)));
    // Both callers fit the borders beforehand, so neither middle is negative.
    const int sourceMiddle = sourceLength - head - tail;
    const int targetMiddle = targetLength - head - tail;
    for (int i = 0; i < targetLength; ++i) {
        // Source 10, target 16, head and tail 2: the middles are 6 and 12. Index 2 takes 2, index
        // 13 takes 2 + 23 * 6 / 24 = 7, and index 14 starts the tail at 8. The division is reached
        // only for an index between the borders, so targetMiddle is at least 1 there.
        if (i < head)
            map[size_t(i)] = i;
        else if (i >= targetLength - tail)
            map[size_t(i)] = i - targetLength + sourceLength;
        else if (sourceMiddle <= 0)
            map[size_t(i)] = std::clamp(head, 0, sourceLength - 1);
        else
            map[size_t(i)] = head + int((2LL * (i - head) + 1) * sourceMiddle / (2LL * targetMiddle));
    }
    return map;
}

// remapped() moves each pixel as one uint32_t, so other depths are converted first.
QImage as32Bit(const QImage& source) {
    return source.depth() == 32 ? source : source.convertToFormat(QImage::Format_ARGB32);
}

QImage remapped(const QImage& source, const std::vector<int>& columns, const std::vector<int>& rows,
                QImage::Format format) {
    // The map entries are not checked here; each must lie inside the source. The result shares
    // this format so that raw pixels keep their meaning, and goes back to the wanted format at the
    // end.
    const QImage from = as32Bit(source);
    QImage result(int(columns.size()), int(rows.size()), from.format());
    for (size_t y = 0; y < rows.size(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(rows[y]));
        auto* out = reinterpret_cast<uint32_t*>(result.scanLine(int(y)));
        for (size_t x = 0; x < columns.size(); ++x)
            out[x] = in[columns[x]];
    }
    return result.format() == format ? result : result.convertToFormat(format);
}

// The nine-slice itself; borders are cut to what source and target hold, so nothing is read
// outside the source whatever the caller passed. A middle of no rows is allowed here.
QImage nineSlice(const QImage& source, int width, int height, int left, int top, int right, int bottom) {
    if (source.isNull() || width <= 0 || height <= 0)
        return QImage();
    const int w = source.width();
    const int h = source.height();
    fitBorders(left, right, std::min(w, width));
    fitBorders(top, bottom, std::min(h, height));
    return remapped(source, sliceMap(w, width, left, right), sliceMap(h, height, top, bottom),
                    source.format());
}

} // namespace

QImage ImageCroppingResize(const QImage& source, int width, int height, int left, int top, int right,
                           int bottom) {
    if (source.isNull() || width <= 0 || height <= 0)
        return QImage();
    // Debug builds stop on borders that leave no middle. With NDEBUG the asserts vanish and
    // nineSlice() cuts the borders to fit.
    assert(left > 0 && right > 0 && left + right < std::min(source.width(), width) &&
           "nine-slice side borders outside the source or the target");
    assert(top > 0 && bottom > 0 && top + bottom < std::min(source.height(), height) &&
           "nine-slice top and bottom borders outside the source or the target");
    return nineSlice(source, width, height, left, top, right, bottom);
}

QImage ImageCroppingResize(const QImage& source, int width, int height, int horizontalBorder,
                           int verticalBorder) {
    return ImageCroppingResize(source, width, height, horizontalBorder, verticalBorder, horizontalBorder,
                               verticalBorder);
}

// With a panel of 54 and a background of more than 115 rows, the picture grows by 20 rows: the 28
// rows from 87 on become 48 and the others keep their height.
QImage PrepareWindowImage(const QImage& background, const QImage& logo, int width, int height, int panel) {
    // First the panel: background rows 87 to 114 stretch to panel - 6 rows (34 leaves them as
    // they are); then the whole face, keeping the 64-row caption band and the panel band.
    // The smallest panel, 6, stretches those rows to none at all.
    const QImage withPanel = nineSlice(background, background.width(), background.height() + panel - 34, 34,
                                       87, 34, background.height() - 115);
    // The borders ask for a width above 68 and a height above panel + 94, so above 148 for a panel
    // of 54.
    QImage result = ImageCroppingResize(withPanel, width, height, 34, 64, 34, panel + 30);
    // The logo goes on after the stretching, so it keeps its own size.
    if (!result.isNull())
        PrepareWindowPutlogo(result, logo);
    return result;
}

QImage PrepareWindowImage(int width, int height, int panel) {
    SkinCache& skins = SkinCache::instance();
    return PrepareWindowImage(skins.image(kBackgroundSkin), skins.image(kLogoSkin), width, height, panel);
}

void PrepareWindowPutlogo(QImage& image, const QImage& logo) {
    if (image.isNull() || logo.isNull())
        return;
    QPainter painter(&image);
    painter.drawImage(QPoint(37, 33), logo);
}

void PrepareWindowPutlogo(QImage& image) {
    PrepareWindowPutlogo(image, SkinCache::instance().image(kLogoSkin));
}

QImage PrepareGrayEditImage(int width, int height) {
    // The kept borders add up to 3 each way, so width and height must be larger than that.
    return ImageCroppingResize(SkinCache::instance().image(kEditSkin), width, height, 2, 2, 1, 1);
}

QImage resizeImageHeightByCropping(const QImage& source, int newHeight) {
    const int h = source.height();
    if (source.isNull() || newHeight <= 0)
        return QImage();
    if (newHeight == h)
        return source.copy();
    QImage result(source.width(), newHeight, source.format());
    const auto rowBytes = size_t(source.bytesPerLine());
    const auto copyRow = [&](int from, int to) {
        std::memcpy(result.scanLine(to), source.constScanLine(from), rowBytes);
    };
    const int m = std::min(h / 2, newHeight / 2);
    const int e = m + 1 + std::max(newHeight - h, 0);
    for (int y = 0; y <= m; ++y)
        copyRow(y, y);
    for (int y = m + 1; y < e; ++y)
        copyRow(m, y);
    for (int from = h - m, to = e; from < h && to < newHeight; ++from, ++to)
        copyRow(from, to);
    // Rows were copied as raw bytes; in an indexed picture these are only indices, which need the
    // source's colours.
    if (source.colorCount() > 0)
        result.setColorTable(source.colorTable());
    return result;
}

void DrawImageScaled(QPainter& painter, const QImage& image, int x, int y, int width, int height) {
    painter.drawImage(QRect(x, y, width, height), image, image.rect());
}

// Only the size of target counts, not its position. The width is sliced, the height is never
// scaled.
QImage drawScaledRectWithFieldsB(const QImage& source, const QRect& target, int left, int right) {
    if (source.isNull() || target.width() <= 0 || target.height() <= 0)
        return QImage();
    fitBorders(left, right, std::min(source.width(), target.width()));
    // Rows below the source still need a valid index for remapped(), so they take the last row and
    // are blanked afterwards.
    std::vector<int> rows(size_t(target.height()));
    for (int y = 0; y < target.height(); ++y)
        rows[size_t(y)] = std::min(y, source.height() - 1);
    QImage result =
        remapped(source, sliceMap(source.width(), target.width(), left, right), rows, source.format());
    // Rows below the source stay empty.
    for (int y = source.height(); y < target.height(); ++y)
        std::memset(result.scanLine(y), 0, size_t(result.bytesPerLine()));
    return result;
}

// Keeps one converted copy and makes it again when cacheKey() shows another or a changed picture.
// The reference is either the argument or the member, so it must not outlive them, and a later
// call may overwrite the copy.
const QImage& PremultipliedCopy::of(const QImage& picture) {
    if (picture.format() != QImage::Format_ARGB32)
        return picture;
    if (picture.cacheKey() != sourceKey || copy.isNull()) {
        copy = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        sourceKey = picture.cacheKey();
    }
    return copy;
}

QString itoqstring(int n) {
    return QStringLiteral("%1").arg(n);
}

std::string itostring(int n) {
    std::ostringstream text;
    text << n;
    return text.str();
}

// Slash, backslash and colon are replaced too, so pass a bare name: a whole path would lose its
// separators.
void ReplaceInvalidFileNameSymbols(QString& text, QChar replacement) {
    for (const QChar c : QStringLiteral("?<>\\/:*|\""))
        text.replace(c, replacement);
}

QString TextRN(QString text) {
    return text.replace(QStringLiteral("||"), QStringLiteral("\r\n"));
}

float GetAngle(float x, float y) {
    // Answered first, as y / x would divide by zero; the origin counts as 90.
    if (x == 0)
        return y >= 0 ? 90.0f : 270.0f;
    float angle = std::atan(y / x) * 180.0f / 3.1415f;
    // atan() covers only -90 to 90, so the left half is turned by 180 and negative angles by 360:
    // (-1, 1) goes from -45 to about 135, (1, -1) from -45 to about 315.
    if (x < 0)
        angle += 180.0f;
    if (angle < 0)
        angle += 360.0f;
    return angle;
}

void DrawFocusRing(QPainter& painter, const QRect& area) {
    if (area.width() < 4 || area.height() < 4)
        return;
    // The painter is the caller's, so its hint, mode, pen and brush are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(110, 190, 255), 1.5));
    // Half the 1.5 pen lies outside the path; one pixel of inset keeps the ring within the area.
    painter.drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), 3, 3);
    painter.restore();
}
