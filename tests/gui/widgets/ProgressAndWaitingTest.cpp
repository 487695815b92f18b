/*
 * Checks the arithmetic that turns a value into filled pixel columns, then the widgets that draw:
 * a progress bar, a label and the waiting window. The drawing tests grab or render a widget into
 * an image and inspect its pixels, so they need no visible window. filledColumns is tested alone
 * with its edge cases, and the progress bar test then expects the same numbers from real painting.
 */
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
    // The fields are value, minimum, maximum, columns. Half of 301 is 150.5, cut to 150. A
    // reversed scale still works: (50 - 100) / (0 - 100) is 0.5 again. An empty scale and a NaN
    // both give 0 columns, so neither a division by zero nor an undefined conversion to int may
    // reach the result.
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
        // The bool adds 1 for a column with at least one visible pixel, however faint.
        columns += any;
    }
    return columns;
}

TEST(ProgressBar, PaintsTheFilledColumnsOfItsSkin) {
    ProgressBar bar;
    // Without a translucent background the grab would hold an opaque window background and all 301
    // columns would count as painted.
    bar.setAttribute(Qt::WA_TranslucentBackground);
    bar.setImage(QStringLiteral(":/res/transp/waitingwnd/progress_bar.png"));
    // The bar takes its size from the image; the counts below only make sense for 301 columns, so
    // a wrong size ends the test here.
    ASSERT_EQ(bar.size(), QSize(301, 20));
    for (const auto& [value, columns] : {std::pair{0, 0}, {50, 150}, {100, 301}, {120, 301}}) {
        bar.value = value;
        EXPECT_EQ(paintedColumns(bar), columns) << value;
    }
    // An empty scale paints nothing, even with a value of 50.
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
    // Each dimension grows on its own and does not shrink: the image is 60x50, so the height rises
    // from 30 to 50 while the width stays 120.
    EXPECT_EQ(label.size(), QSize(120, 50));

    Label text;
    text.setGeometry(0, 0, 80, 20);
    text.setText(QStringLiteral("MMMM"));
    text.setEnabled(false);
    const QImage shot = text.grab().toImage();
    bool grey = false;
    // One exact match is enough: antialiased edges blend into other shades, but a fully covered
    // pixel of a letter has the pure text colour.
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
    // Each call grabs the label anew, so each call is also a fresh paint.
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
    // Both groups are set so that the result does not depend on whether the label counts as active
    // while it is grabbed.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        text.ownPalette().setColor(group, QPalette::WindowText, QColor(255, 0, 0));
    EXPECT_TRUE(shows(qRgb(255, 0, 0)));
    EXPECT_TRUE(shows(qRgb(255, 0, 0))) << "and keeps them";
}

TEST(WaitingWindow, LayoutFromItsSkins) {
    WaitingWindow window;
    EXPECT_EQ(window.size(), QSize(396, 178));
    EXPECT_EQ(window.progressBar->geometry(), QRect(48, 84, 301, 20));
    EXPECT_EQ(window.statusLabel->geometry(), QRect(48, 104, 301, 30));
    EXPECT_TRUE(window.detailLabel->isHidden());
    // The two corners are inclusive, so the caption is 346 columns by 65 rows.
    EXPECT_EQ(window.captionRect(), QRect(QPoint(25, 0), QPoint(370, 64)));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostrivane"));
}

TEST(WaitingWindow, A10By18UpdateIsLeftUnpainted) {
    WaitingWindow window;
    const auto paintOnto = [&](const QRect& area) {
        QImage target(window.size(), QImage::Format_ARGB32);
        target.fill(0xFFFF00FF);
        // The region's corner goes to the same point in the target, so pixels keep their window
        // coordinates. Children are not drawn; any change to the opaque fill comes from the window
        // itself.
        window.render(&target, area.topLeft(), QRegion(area), QWidget::DrawWindowBackground);
        return target;
    };
    EXPECT_EQ(paintOnto(QRect(200, 40, 10, 18)).pixel(205, 50), 0xFFFF00FFu);
    const QImage painted = paintOnto(QRect(200, 40, 11, 18));
    EXPECT_NE(painted.pixel(205, 50), 0xFFFF00FFu);
    // This point is left of the region, so it keeps the fill even when the window paints.
    EXPECT_EQ(painted.pixel(150, 50), 0xFFFF00FFu);
}

} // namespace
