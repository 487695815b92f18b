/*
 * Reads the digits of a seven-segment display back from a picture of it. The layout text and the
 * font say where each character stands. Every digit cell inside the picture is scanned along one
 * vertical and two horizontal lines, the lit runs become a mask of bars, and the mask is looked up
 * among the ten digits.
 */
#include "SevenSegmentReader.h"

#include <QFontMetrics>

#include <array>
#include <vector>

namespace {

// Bars a to g: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr std::array<int, 10> kDigitBars = {0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
                                            0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111};
constexpr int kTop = 1 << 0, kUpperRight = 1 << 1, kLowerRight = 1 << 2, kBottom = 1 << 3, kLowerLeft = 1 << 4,
              kUpperLeft = 1 << 5, kMiddle = 1 << 6;

// Centres of the runs of lit pixels along a line of `length` samples.
std::vector<double> runCentres(int length, const std::function<bool(int)>& litAt) {
    std::vector<double> centres;
    int start = -1;
    // Runs one step past the end, where nothing counts as lit, so a run touching the last sample
    // is closed too.
    for (int i = 0; i <= length; ++i) {
        const bool on = i < length && litAt(i);
        if (on && start < 0)
            start = i;
        if (!on && start >= 0) {
            // Here i is the first dark sample: a run over samples 3 to 5 closes at 6 and gives (3
            // + 6 - 1) / 2 = 4.
            centres.push_back((start + i - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

int barsOfCell(const QImage& picture, int left, int right, const std::function<bool(QRgb)>& lit) {
    // The vertical line through the cell's middle crosses the three horizontal bars. With a height
    // of 40, a run centred above 12 is the top bar, one below 28 the bottom, the rest the middle.
    const int height = picture.height();
    const int middleX = (left + right) / 2;
    int bars = 0;
    for (double y : runCentres(height, [&](int y) { return lit(picture.pixel(middleX, y)); })) {
        if (y < height * 0.3)
            bars |= kTop;
        else if (y > height * 0.7)
            bars |= kBottom;
        else
            bars |= kMiddle;
    }
    const auto verticals = [&](int y, int leftBar, int rightBar) {
        for (double x : runCentres(right - left, [&](int i) { return lit(picture.pixel(left + i, y)); }))
            bars |= left + x < middleX ? leftBar : rightBar;
    };
    // A quarter and three quarters down, the lines pass between the horizontal bars and meet only
    // upright ones.
    verticals(height / 4, kUpperLeft, kUpperRight);
    verticals(height * 3 / 4, kLowerLeft, kLowerRight);
    return bars;
}

} // namespace

QString readSevenSegments(const QImage& picture, const QString& layout, const QFont& font,
                          const std::function<bool(QRgb)>& lit) {
    const QFontMetrics metrics(font);
    QString read;
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const QChar shown = layout.at(i);
        if (!shown.isDigit()) {
            // Characters other than digits are copied from the layout and not checked against the
            // picture.
            read += shown;
            continue;
        }
        // Cell edges are the widths of the text before and through this character, so the picture
        // must start where the text does.
        const int left = metrics.horizontalAdvance(layout.left(i));
        const int right = metrics.horizontalAdvance(layout.left(i + 1));
        // Remains when the cell reaches beyond the picture or its bars match no digit.
        QChar digit = u'?';
        if (left >= 0 && right <= picture.width() && right > left) {
            const int bars = barsOfCell(picture, left, right, lit);
            for (int d = 0; d < 10; ++d)
                if (kDigitBars[size_t(d)] == bars)
                    digit = QChar(u'0' + d);
        }
        read += digit;
    }
    return read;
}
