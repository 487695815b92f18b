/*
 * Checks how the preview window turns incoming pictures into its 32-bit view buffer, how it paints
 * that buffer and how it answers clicks. Most picture tests first call sizeView, because the
 * buffer comes with the resize event, then pass a picture to setImage and read the result through
 * viewBytes or a grab. The last test goes through the control bar instead, sending commands and
 * checking which pictures reach the window.
 */
#include "gui/controlbar/PreviewWindow.h"
#include "ControlBarFixture.h"
#include "gui/widgets/HandledEvent.h"

#include "Control/CommandCatalogue.h"

#include "ImageProcessing/ImageResize.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QImage>

#include <cstring>
#include <vector>

namespace {

// A window whose view buffer is w x h (the size its resize event gives it).
void sizeView(PreviewWindow& window, int w, int h) {
    // Qt holds back the resize event of a hidden window until it is shown, hence the show and the
    // event processing before the size is checked. A failed ASSERT here leaves only this helper;
    // the calling test goes on.
    window.resize(w, h);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.ViewWidth(), w);
    ASSERT_EQ(window.ViewHeaight(), h);
}

// The view buffer's bytes, row after row.
std::vector<uint8_t> viewBytes(PreviewWindow& window) {
    const QImage image = window.viewImage();
    std::vector<uint8_t> bytes(size_t(image.sizeInBytes()));
    // A null image has no bytes and no data pointer to copy from.
    if (!bytes.empty())
        std::memcpy(bytes.data(), image.constBits(), bytes.size());
    return bytes;
}

TEST(PreviewWindow, PictureBeforeTheFirstResizeIsDropped) {
    PreviewWindow window;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // The window was neither shown nor given a size, so there is no view buffer to write to. The
    // picture must be dropped without a crash, and the view stays null.
    window.setImage(pixel, 1, 1, 32, false, false, 0);
    EXPECT_TRUE(window.viewImage().isNull());
}

TEST(PreviewWindow, PicturesOfTheViewSizeAreCopiedAsTheyCome) {
    struct Case {
        const char* name;
        int bitsPerPixel;
        bool flip;
        bool setAlpha;
        // Rows follow each other without padding: 16 bytes at 32 bits, 12 at 24 bits. The expected
        // view has 16 bytes in either case.
        std::vector<uint8_t> source; // 2 x 2 pixels
        std::vector<uint8_t> view;
    };
    const std::vector<Case> cases = {
        {"32 bits",
         32,
         false,
         false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"32 bits with alpha",
         32,
         false,
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 255, 5, 6, 7, 255, 9, 10, 11, 255, 13, 14, 15, 255}},
        {"24 bits with alpha",
         24,
         false,
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"flipped: the first row is the last",
         32,
         true,
         false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no bytes left by an earlier picture can make a later case
        // pass.
        PreviewWindow window;
        sizeView(window, 2, 2);
        // The window keeps a copy: the caller's picture may go at once.
        std::vector<uint8_t> source = c.source;
        window.setImage(source.data(), 2, 2, c.bitsPerPixel, c.flip, c.setAlpha, 0);
        // If the window had kept the pointer instead of the bytes, the view would now read 0xEE.
        std::fill(source.begin(), source.end(), 0xEE);
        std::vector<uint8_t> view = viewBytes(window);
        if (!c.setAlpha && c.bitsPerPixel == 24)
            for (size_t i = 3; i < view.size(); i += 4)
                view[i] = c.view[i];
        EXPECT_EQ(view, c.view);
    }
}

// Pictures, paints and a resize in turn: each paint shows the newest picture, one that came while
// nothing painted included, and a resize shows black until the next picture.
TEST(PreviewWindow, EachPaintShowsTheNewestPicture) {
    PreviewWindow window;
    sizeView(window, 4, 2);
    const auto picture = [&window](uint8_t value) {
        // The picture takes the view's current width, so it is never scaled, even after the resize
        // to 3 columns. The vector dies when the lambda returns, so later paints rely on the
        // window's own copy.
        const std::vector<uint8_t> pixels(size_t(window.ViewWidth()) * 2 * 4, value);
        window.setImage(pixels.data(), window.ViewWidth(), 2, 32, false, false, 0);
    };
    // The mask drops the alpha byte, leaving the three colour bytes: a picture of 10s reads as
    // 0x0A0A0A.
    const auto painted = [&window] { return window.grab().toImage().pixel(1, 1) & 0xFFFFFF; };
    picture(10);
    EXPECT_EQ(painted(), 0x0A0A0Au);
    picture(20);
    picture(30);
    // setImage fills the buffer at once, without waiting for a paint, so 30 is there already and
    // 20 is never painted.
    EXPECT_EQ(viewBytes(window)[0], 30);
    EXPECT_EQ(painted(), 0x1E1E1Eu);
    // Painting does not use the picture up: a second paint with nothing new shows the same one.
    EXPECT_EQ(painted(), 0x1E1E1Eu);
    picture(40);
    EXPECT_EQ(painted(), 0x282828u);
    sizeView(window, 3, 2);
    EXPECT_EQ(painted(), 0u);
    // The buffer now has the new size, 3 x 2 x 4 = 24 bytes, and is zero throughout, the fourth
    // bytes included.
    EXPECT_EQ(viewBytes(window), std::vector<uint8_t>(3 * 2 * 4, 0));
    picture(50);
    EXPECT_EQ(painted(), 0x323232u);
}

TEST(PreviewWindow, TwoPixelTwentyFourBitPictureReadsNoByteBeyondIt) {
    PreviewWindow window;
    sizeView(window, 2, 1);
    // Exactly 6 bytes on the heap: a read past them is a fault the sanitizer reports.
    auto source = std::make_unique<uint8_t[]>(6);
    for (int i = 0; i < 6; ++i)
        source[size_t(i)] = uint8_t(10 + i);
    // The second pixel occupies offsets 3 to 5. Fetching it as four bytes would also touch offset
    // 6, one past the end.
    window.setImage(source.get(), 2, 1, 24, false, true, 0);
    EXPECT_EQ(viewBytes(window), (std::vector<uint8_t>{10, 11, 12, 255, 13, 14, 15, 255}));
}

TEST(PreviewWindow, FourByThreePictureInASixteenByNineViewByteForByte) {
    PreviewWindow window;
    sizeView(window, 16, 9);
    // Four columns of three rows, each pixel its own colour.
    std::vector<uint8_t> source;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            source.insert(source.end(), {uint8_t(x * 40 + 1), uint8_t(y * 40 + 2), 3, 0});
    // The height sets the scale: 9 / 3 = 3, so the picture becomes 4 x 3 = 12 columns wide and 4
    // of the 16 are left for the bars.
    window.setImage(source.data(), 4, 3, 32, false, true, 0);
    // What the image library's fitting scaler makes of it, with every fourth byte 255.
    std::vector<uint8_t> expected(size_t(16 * 9 * 4), 0xAA);
    // The 16 and 64 are the bytes per row of source and view, 4 x 4 and 16 x 4. The 0xAA fill
    // makes a byte the scaler leaves unwritten stand out from black.
    ImageResizeAspect(source.data(), 4, 3, 16, 0, 0, 4, 3, expected.data(), 16, 9, 64, 32, 16.0 / 9.0, 16.0 / 9.0,
                      0, 0, 0, 0);
    // The window was called with setAlpha, so the expected bytes need the same treatment before
    // they can match.
    for (size_t i = 3; i < expected.size(); i += 4)
        expected[i] = 255;
    const std::vector<uint8_t> view = viewBytes(window);
    for (int y = 0; y < 9; ++y) {
        SCOPED_TRACE(y);
        for (int x : {0, 1, 15}) // the black bars left and right
            EXPECT_EQ(std::vector<uint8_t>(view.begin() + (y * 16 + x) * 4, view.begin() + (y * 16 + x) * 4 + 4),
                      (std::vector<uint8_t>{0, 0, 0, 255}));
    }
    // With two black columns on the left and a scale of 3, column 7 falls in source column (7 - 2)
    // / 3 = 1, whose first byte is 1 x 40 + 1 = 41.
    EXPECT_EQ(view[(4 * 16 + 7) * 4], 41) << "the picture's second column in the middle";
    EXPECT_EQ(viewBytes(window), expected);
}

TEST(PreviewWindow, NarrowerPictureIsCentredBetweenBlackBars) {
    PreviewWindow window;
    sizeView(window, 16, 9);
    std::vector<uint8_t> white(size_t(12 * 9 * 4), 0xFF); // 4:3
    // The picture already has the view's height, so 12 columns stay 12 and (16 - 12) / 2 = 2 are
    // black on each side. Columns 0 and 15 are therefore bar, and column 8 is picture.
    window.setImage(white.data(), 12, 9, 32, false, true, 0);
    const QImage view = window.viewImage();
    EXPECT_EQ(view.pixel(0, 4), qRgb(0, 0, 0));
    EXPECT_EQ(view.pixel(15, 4), qRgb(0, 0, 0));
    EXPECT_EQ(view.pixel(8, 4), qRgb(255, 255, 255));
}

struct Clicks : HandledEvent {
    void occured() override { ++count; }
    int count = 0;
};

TEST(PreviewWindow, ClicksReportAndToggleFullScreen) {
    PreviewWindow window;
    Clicks clicks;
    window.SetLeftClickHandler(&clicks);
    window.resize(64, 36);
    window.show();
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_EQ(clicks.count, 1);
    // A double click as the system gives it: a press and a release, then the double-click event.
    QTest::mouseClick(&window, Qt::LeftButton);
    QTest::mouseDClick(&window, Qt::LeftButton);
    EXPECT_EQ(clicks.count, 2) << "a double click reports its first press only";
    // Each right click flips the state, so two of them bring the window back to where it was.
    QTest::mouseClick(&window, Qt::RightButton);
    EXPECT_TRUE(window.isFullScreen());
    QTest::mouseClick(&window, Qt::RightButton);
    EXPECT_FALSE(window.isFullScreen());
    window.showFullScreen();
    window.close();
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(window.isVisible()) << "close leaves the window open";
}

TEST(BroadcastDialogCommander, BigPreviewShowsBroadcastPicturesWhileLive) {
    ControlBarBench bench;
    bench.root.setGlobal("display_prewiev_result", "true");
    bench.root.setGlobal("display_prewiev_in_win_result", "true");
    RecordingRoot& root = bench.root;
    BroadcastDialogCommander& bar = bench.bar;
    ASSERT_NE(bar.previewWindow(), nullptr);
    // One pixel is enough: scaled up, it gives the same grey at the view's centre whatever size
    // the window has.
    const uint8_t grey[4] = {0x40, 0x40, 0x40, 0};

    struct Case {
        const char* name;
        bool live;
        int bitsPerPixel;
        int kind;
        bool shown;
    };
    // The first two rows each miss a single condition, the depth in one and the kind in the other,
    // so each refusal has one cause. The last row meets both.
    const Case cases[] = {
        {"a 12-bit picture", true, 12, 2, false},
        {"not a broadcast picture", true, 32, 1, false},
        {"a broadcast picture while live", true, 32, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartBroadcastCmd start;
        StopBroadcastCmd stop;
        // The casts give both branches the common base type that the conditional operator needs.
        root.execCommand(c.live ? static_cast<Command*>(&start) : static_cast<Command*>(&stop));
        EXPECT_EQ(bar.previewWindow()->isVisible(), c.live);
        QCoreApplication::processEvents();
        // The window's own size is whatever the level asks; the picture is scaled.
        PreviewWindow& window = *bar.previewWindow();
        // Taken just before the command, so that a refused picture can be recognised by a view
        // equal to this one.
        const QImage before = window.viewImage();
        PreviewCmd preview;
        preview.data = grey;
        preview.width = 1;
        preview.height = 1;
        preview.bitsPerPixel = c.bitsPerPixel;
        preview.kind = c.kind;
        root.execCommand(&preview);
        const QImage after = window.viewImage();
        if (c.shown) {
            ASSERT_FALSE(after.isNull());
            // The centre is probed because the edges may belong to black bars.
            EXPECT_EQ(qRed(after.pixel(after.width() / 2, after.height() / 2)), 0x40);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace
