#include "gui/widgets/FilledColumns.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/WaitingWindow.h"

#include "ToolkitApp.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FilledColumns, ValueShareOfTheWidth) {
    struct Case {
        const char* name;
        double value, minimum, maximum;
        int columns;
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"zero", 0, 0, 100, 0},
        {"half truncates", 50, 0, 100, 150},
        {"full", 100, 0, 100, 301},
        {"above the maximum", 150, 0, 100, 301},
        {"below zero", -20, 0, 100, 0},
        {"empty scale", 50, 100, 100, 0},
        {"reversed scale", 50, 100, 0, 150},
        {"minus infinity", -inf, 0, 100, 0},
        {"infinity", inf, 0, 100, 301},
        {"not a number", std::nan(""), 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filledColumns(c.value, c.minimum, c.maximum, 301), c.columns);
    }
}

// The columns of a grabbed widget that hold any visible pixel.
int paintedColumns(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool any = false;
        for (int y = 0; y < image.height(); ++y)
            any = any || qAlpha(image.pixel(x, y)) != 0;
        columns += any;
    }
    return columns;
}

TEST(ProgressBar, PaintsTheFilledColumnsOfItsSkin) {
    ProgressBar bar;
    bar.setAttribute(Qt::WA_TranslucentBackground);
    bar.setImage(QStringLiteral(":/res/transp/waitingwnd/progress_bar.png"));
    ASSERT_EQ(bar.size(), QSize(301, 20));
    for (const auto& [value, columns] : {std::pair{0, 0}, {50, 150}, {100, 301}, {120, 301}}) {
        bar.value = value;
        EXPECT_EQ(paintedColumns(bar), columns) << value;
    }
    bar.maximum = bar.minimum;
    bar.value = 50;
    EXPECT_EQ(paintedColumns(bar), 0);
}

TEST(Label, GrowsToItsImageAndGreysWhenDisabled) {
    Label label;
    label.setGeometry(0, 0, 120, 30);
    QImage small(40, 10, QImage::Format_ARGB32);
    small.fill(0xFF0000FF);
    label.setImage(small);
    EXPECT_EQ(label.size(), QSize(120, 30));
    QImage tall(60, 50, QImage::Format_ARGB32);
    tall.fill(0xFF0000FF);
    label.setImage(tall);
    EXPECT_EQ(label.size(), QSize(120, 50));

    Label text;
    text.setGeometry(0, 0, 80, 20);
    text.setText(QStringLiteral("MMMM"));
    text.setEnabled(false);
    const QImage shot = text.grab().toImage();
    bool grey = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            grey = grey || shot.pixel(x, y) == qRgb(128, 128, 128);
    EXPECT_TRUE(grey);
}

// The label paints with its own colours whatever palette was set on it since, and colours changed
// through ownPalette show at the next paint (the palette is applied only when it may differ).
TEST(Label, PaintsWithItsOwnColoursAfterAnyPaletteChange) {
    Label text;
    text.setGeometry(0, 0, 80, 20);
    text.setText(QStringLiteral("MMMM"));
    const auto shows = [&text](QRgb colour) {
        const QImage shot = text.grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(shows(qRgb(208, 208, 208)));
    QPalette other = text.palette();
    other.setColor(QPalette::Active, QPalette::WindowText, QColor(0, 255, 0));
    other.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0, 255, 0));
    text.setPalette(other);
    EXPECT_TRUE(shows(qRgb(208, 208, 208)));
    EXPECT_FALSE(shows(qRgb(0, 255, 0)));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        text.ownPalette().setColor(group, QPalette::WindowText, QColor(255, 0, 0));
    EXPECT_TRUE(shows(qRgb(255, 0, 0)));
    EXPECT_TRUE(shows(qRgb(255, 0, 0))) << "and keeps them";
}

// The label draws a kept one-line layout itself; it must paint what QLabel paints with the same
// palette, font, text and place, for every alignment and for texts it leaves to QLabel.
TEST(Label, TextPaintsAsQLabelPaintsIt) {
    struct Case {
        const char* name;
        const char* text;
        Qt::Alignment align;
        QSize size;
        double pixelSize;
        int margin;
        bool enabled;
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Case cases[] = {
        {"left, odd height", "H.264 Advanced", left, QSize(100, 25), 10, 0, true},
        {"left, even height", "default", left, QSize(140, 14), 10, 0, true},
        {"centred", "Wg 1280", Qt::AlignCenter, QSize(91, 23), 11, 0, true},
        {"right bottom", "Wg 1280", Qt::AlignRight | Qt::AlignBottom, QSize(90, 30), 12, 0, true},
        {"left top with a margin", "Wg 1280", Qt::AlignLeft | Qt::AlignTop, QSize(90, 30), 10, 3, true},
        {"taller than its box: clipped", "Wg 1280", left, QSize(60, 9), 13, 0, true},
        {"wider than its box: clipped", "A long caption that does not fit", Qt::AlignCenter, QSize(50, 20),
         10, 0, true},
        {"fractional size", "Target bitrate", left, QSize(100, 17), 10.5, 0, true},
        {"disabled", "H.264 Advanced", left, QSize(100, 25), 10, 0, false},
        {"two lines, left to QLabel", "one\ntwo", left, QSize(60, 30), 10, 0, true},
        {"rich text, left to QLabel", "<b>bold</b> text", left, QSize(90, 20), 10, 0, true},
        {"spaces at the ends, left to QLabel", " padded ", Qt::AlignCenter, QSize(90, 20), 10, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(40, 40, 44));
        window.setPalette(dark);
        window.setAutoFillBackground(true);
        window.resize(2 * c.size.width() + 10, c.size.height());
        Label label(&window);
        QLabel reference(&window);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(int(c.pixelSize));
        if (c.pixelSize != int(c.pixelSize))
            font.setPointSizeF(c.pixelSize * 0.75);
        font.setWeight(QFont::Bold);
        for (QLabel* each : {static_cast<QLabel*>(&label), &reference}) {
            each->setFont(font);
            each->setText(QString::fromUtf8(c.text));
            each->setAlignment(c.align);
            each->setMargin(c.margin);
            each->setEnabled(c.enabled);
        }
        label.setGeometry(QRect(QPoint(0, 0), c.size));
        reference.setGeometry(QRect(QPoint(c.size.width() + 10, 0), c.size));
        window.show();
        label.grab(); // the palette the label applies at its first paint
        reference.setPalette(label.palette());
        const QImage drawn = window.grab(label.geometry()).toImage();
        EXPECT_EQ(drawn, window.grab(reference.geometry()).toImage());
        EXPECT_NE(drawn, window.grab(QRect(0, 0, 1, 1)).toImage().scaled(drawn.size())) << "nothing drawn";
        // Again with the kept layout, after a change of text and back.
        label.setText(QStringLiteral("other"));
        label.grab();
        label.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(window.grab(label.geometry()).toImage(), window.grab(reference.geometry()).toImage());
    }
}

TEST(WaitingWindow, LayoutFromItsSkins) {
    WaitingWindow window;
    EXPECT_EQ(window.size(), QSize(396, 178));
    EXPECT_EQ(window.progressBar->geometry(), QRect(48, 84, 301, 20));
    EXPECT_EQ(window.statusLabel->geometry(), QRect(48, 104, 301, 30));
    EXPECT_TRUE(window.detailLabel->isHidden());
    EXPECT_EQ(window.captionRect(), QRect(QPoint(25, 0), QPoint(370, 64)));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostrivane"));
}

TEST(WaitingWindow, A10By18UpdateIsLeftUnpainted) {
    WaitingWindow window;
    const auto paintOnto = [&](const QRect& area) {
        QImage target(window.size(), QImage::Format_ARGB32);
        target.fill(0xFFFF00FF);
        window.render(&target, area.topLeft(), QRegion(area), QWidget::DrawWindowBackground);
        return target;
    };
    EXPECT_EQ(paintOnto(QRect(200, 40, 10, 18)).pixel(205, 50), 0xFFFF00FFu);
    const QImage painted = paintOnto(QRect(200, 40, 11, 18));
    EXPECT_NE(painted.pixel(205, 50), 0xFFFF00FFu);
    EXPECT_EQ(painted.pixel(150, 50), 0xFFFF00FFu);
}

} // namespace
