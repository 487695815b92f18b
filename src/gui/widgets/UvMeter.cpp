/*
 * Paints a level bar in layers: the whole grey image, then the lit part of the coloured or dark
 * one, then the peak tick. The setters only store a value and return this for chaining; none asks
 * for a repaint. The static helpers turn a level into a share of the scale and then into pixels,
 * which paintEvent uses to cut and place the images.
 */
#include "gui/widgets/UvMeter.h"

#include "gui/widgets/FilledColumns.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

UvMeter::UvMeter(QWidget* parent) : QWidget(parent) {}

UvMeter* UvMeter::SetVolume(double value) {
    volume = value;
    return this;
}

UvMeter* UvMeter::SetVolumeMaxTick(double value) {
    volumeMaxTick = value;
    return this;
}

UvMeter* UvMeter::SetDbMin(double value) {
    dbMin = value;
    return this;
}

UvMeter* UvMeter::SetDbMax(double value) {
    dbMax = value;
    return this;
}

UvMeter* UvMeter::SetMute(bool value) {
    mute = value;
    return this;
}

UvMeter* UvMeter::SetStyle(UV_STYLE value) {
    style = value;
    return this;
}

UvMeter* UvMeter::SetImageColor(const QImage& image) {
    imageColor = image;
    return this;
}

UvMeter* UvMeter::SetImageGray(const QImage& image) {
    imageGray = image;
    return this;
}

UvMeter* UvMeter::SetImageDark(const QImage& image) {
    imageDark = image;
    return this;
}

UvMeter* UvMeter::SetImagePeek(const QImage& image) {
    imagePeek = image;
    return this;
}

UvMeter* UvMeter::SetImagePeekBlack(const QImage& image) {
    imagePeekBlack = image;
    return this;
}

double UvMeter::levelShare(double level, double dbMin, double dbMax) {
    const double share = (level - dbMin) / (dbMax - dbMin);
    // An empty scale divides by zero, giving NaN or an infinity, so it answers 0 here; an infinite
    // level on a real scale goes on to the clamp and ends at 0 or 1.
    if (std::isnan(share) || dbMax == dbMin)
        return 0.0;
    return std::clamp(share, 0.0, 1.0);
}

int UvMeter::litLength(double level, double dbMin, double dbMax, int length, bool vertical) {
    const int lit = filledColumns(levelShare(level, dbMin, dbMax), 0.0, 1.0, length);
    return vertical ? std::min(lit, length - 1) : lit;
}

int UvMeter::tickPosition(double level, double dbMin, double dbMax, int length, int tickLength,
                          bool vertical) {
    const double share = levelShare(level, dbMin, dbMax);
    // Vertical positions count from the top, hence 1 - share. On a scale of -42 to 12, level -15
    // has share 0.5; a length of 150 gives 75, which the next step lowers to 74.
    int t = static_cast<int>(length * (vertical ? 1.0 - share : share));
    t -= t % 2;
    t = std::max(t, 0);
    if (t + tickLength > length)
        t = length - tickLength;
    return t;
}

void UvMeter::paintEvent(QPaintEvent* /*event*/) {
    if (width() <= 0 || height() <= 0)
        return;
    // Lengths below come from imageColor and imagePeek even when muted, so the muted images need
    // the same sizes to line up.
    const QImage& lit = mute ? imageDark : imageColor;
    const QImage& tick = mute ? imagePeekBlack : imagePeek;
    const bool vertical = style == UV_VERTICAL;
    QPainter p(this);
    p.drawImage(0, 0, imageGray);
    const bool hasTick = imagePeek.width() > 0 && imagePeek.height() > 0;
    if (!vertical) {
        const int w = imageColor.width();
        const int e = litLength(volume, dbMin, dbMax, w, false);
        if (e > 0)
            p.drawImage(QPoint(0, 0), lit, QRect(0, 0, e, lit.height()));
        if (hasTick)
            p.drawImage(tickPosition(volumeMaxTick, dbMin, dbMax, w, imagePeek.width(), false), 0, tick);
        return;
    }
    const int h = imageColor.height();
    const int e = litLength(volume, dbMin, dbMax, h, true);
    // The lit rows run from y0 to h - 2: with h = 100 and e = 50, rows 49 to 98. The cap of length
    // - 1 in litLength keeps y0 from going below 0.
    const int y0 = h - 1 - e;
    if (e > 0)
        p.drawImage(QPoint(0, y0), lit, QRect(0, y0, lit.width(), e));
    if (hasTick)
        p.drawImage(0, tickPosition(volumeMaxTick, dbMin, dbMax, h, imagePeek.height(), true), tick);
}
