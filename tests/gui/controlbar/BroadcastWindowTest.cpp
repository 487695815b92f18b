/*
 * Checks the bar window by itself, without its commander: what the setters write into the
 * read-outs, where the buttons go at a given width, and what the window paints. Text is compared
 * as strings, while the clock and the background are judged from rendered pixels. Each test
 * installs the toolkit fonts before it builds the window. Positions are recomputed by an explicit
 * correctedControlsGeometry() call after the window is resized.
 */
#include "SevenSegmentReader.h"

#include "gui/controlbar/BroadcastWindow.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/ToolkitFonts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <limits>

namespace {

TEST(BroadcastWindow, ReadOutFormats) {
    installToolkitFonts();
    BroadcastWindow bar;
    struct Case {
        const char* name;
        double fps;
        const char* shown;
    };
    const Case cases[] = {
        {"70.0", 70.0, "70.00"},
        {"70.001", 70.001, "??"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), "??"},
        {"29.97", 29.97, "29.97"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.setFPS(c.fps);
        EXPECT_EQ(bar.lblFPS->text().toStdString(), c.shown);
    }
    bar.setTime(1, 2, 3);
    EXPECT_EQ(bar.lblTime->text(), QStringLiteral("01:02:03"));
    // Two digits are a minimum width for the hours, not a limit: 1 is padded to "01", while 123
    // keeps its three digits.
    bar.setTime(123, 4, 5);
    EXPECT_EQ(bar.lblTime->text(), QStringLiteral("123:04:05"));
    bar.setCPU(7);
    bar.setBandWidth(1500);
    EXPECT_EQ(bar.lblCPU->text(), QStringLiteral("7"));
    EXPECT_EQ(bar.lblBandWidth->text(), QStringLiteral("1500"));
}

// Every bar of every digit lies inside the clock's rectangle, so a time reads back from the
// clock's own picture: a face too large for it loses the top and bottom bars (0 reads as two
// pairs of uprights) and the last digits.
TEST(BroadcastWindow, TheClockReadsBackItsTime) {
    installToolkitFonts();
    BroadcastWindow bar;
    const auto red = [](QRgb pixel) { return qAlpha(pixel) > 120 && qRed(pixel) > qGreen(pixel) + 60; };
    // 88:88:88 is not a time of day, but it lights all seven bars of each digit; the zeros leave
    // the middle bar dark.
    for (const char* time : {"00:00:00", "06:06:06", "10:20:30", "88:88:88"}) {
        SCOPED_TRACE(time);
        const QString text = QString::fromLatin1(time);
        bar.setTime(text.left(2).toInt(), text.mid(3, 2).toInt(), text.right(2).toInt());
        const QImage picture = bar.lblTime->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(readSevenSegments(picture, text, bar.lblTime->font(), red).toStdString(), time);
    }
}

TEST(BroadcastWindow, RightHandButtonsFollowTheWidth) {
    installToolkitFonts();
    BroadcastWindow bar;
    // One pixel below the switch: at 1279 the plain audio button shows, at 1280 the mixer button
    // takes its place.
    bar.setGeometry(0, 0, 1279, 96);
    bar.correctedControlsGeometry();
    EXPECT_FALSE(bar.btnAudio->isHidden());
    EXPECT_TRUE(bar.btnAudioMixer->isHidden());

    bar.setGeometry(0, 0, 1280, 96);
    bar.correctedControlsGeometry();
    EXPECT_TRUE(bar.btnAudio->isHidden());
    EXPECT_FALSE(bar.btnAudioMixer->isHidden());
    const std::pair<const char*, Button*> lefts[] = {
        {"MINIMIZE", bar.btnMinimize}, {"ZOOM IN", bar.btnZoomIn},  {"ZOOM OUT", bar.btnZoomOut},
        {"3D MIX", bar.btn3DMix},      {"2D MIX", bar.btn2DMix},    {"SCREEN", bar.btnScreen},
        {"CAMERA", bar.btnCamera}};
    // MINIMIZE ends 20 pixels before the right edge: 1280 - 20 - 84 = 1176. Going left, neighbours
    // touch (a step of 84), except for a gap of 10 after MINIMIZE and another after the ZOOM pair:
    // 1176 - 94 = 1082 and 998 - 94 = 904.
    const int expected[] = {1176, 1082, 998, 904, 820, 736, 652};
    for (size_t i = 0; i < std::size(lefts); ++i) {
        SCOPED_TRACE(lefts[i].first);
        EXPECT_EQ(lefts[i].second->pos(), QPoint(expected[i], 10));
        EXPECT_EQ(lefts[i].second->size(), QSize(84, 77));
    }
    EXPECT_EQ(bar.preview->geometry(), QRect(5, 5, 112, 88));
    EXPECT_TRUE(bar.btnCamera->isCheckable());
}

// The bar's own paint of the rectangle into a cleared image (children left out).
QImage paintOf(BroadcastWindow& bar, const QRect& exposed) {
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(0);
    bar.render(&image, exposed.topLeft(), QRegion(exposed), QWidget::DrawWindowBackground);
    return image;
}

TEST(BroadcastWindow, PaintSkipsTheTenByEighteenRequestAndMovesThePanel) {
    installToolkitFonts();
    BroadcastWindow bar;
    bar.setGeometry(0, 0, 1280, 96);
    ASSERT_EQ(bar.skin2Btn.size(), QSize(230, 96));
    const QImage panel = bar.skin2Btn.toImage().convertToFormat(QImage::Format_ARGB32);

    // The two requests differ by one row, so the skip depends on the exact 10 x 18 size and not on
    // a small area in general.
    EXPECT_EQ(qAlpha(paintOf(bar, QRect(0, 0, 10, 18)).pixel(3, 3)), 0);
    EXPECT_NE(qAlpha(paintOf(bar, QRect(0, 0, 10, 19)).pixel(3, 3)), 0);

    // The same panel column, 40, is looked up at both places: the panel starts at x = 116 beside
    // the preview and at x = 4 without it.
    const QImage withPreview = paintOf(bar, bar.rect());
    EXPECT_EQ(withPreview.pixel(116 + 40, 2), panel.pixel(40, 2));
    bar.showPreview(false);
    const QImage without = paintOf(bar, bar.rect());
    EXPECT_EQ(without.pixel(4 + 40, 2), panel.pixel(40, 2));
    EXPECT_EQ(qAlpha(without.pixel(1, 50)), 0) << "the four leftmost columns stay transparent";
}

} // namespace
