#include "gui/controlbar/PreviewWindow.h"
#include "gui/controlbar/BroadcastDialogCommander.h"

#include "Control/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <cstring>
#include <vector>

namespace {

// A window whose view buffer is w x h (the size its resize event gives it).
void sizeView(PreviewWindow& window, int w, int h) {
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
    if (!bytes.empty())
        std::memcpy(bytes.data(), image.constBits(), bytes.size());
    return bytes;
}

TEST(PreviewWindow, PictureBeforeTheFirstResizeIsDropped) {
    PreviewWindow window;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    window.setImage(pixel, 1, 1, 32, false, false, 0);
    EXPECT_TRUE(window.viewImage().isNull());
}

TEST(PreviewWindow, PicturesOfTheViewSizeAreCopiedAsTheyCome) {
    struct Case {
        const char* name;
        int bitsPerPixel;
        bool flip;
        bool setAlpha;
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
        PreviewWindow window;
        sizeView(window, 2, 2);
        // The window keeps a copy: the caller's picture may go at once.
        std::vector<uint8_t> source = c.source;
        window.setImage(source.data(), 2, 2, c.bitsPerPixel, c.flip, c.setAlpha, 0);
        std::fill(source.begin(), source.end(), 0xEE);
        std::vector<uint8_t> view = viewBytes(window);
        if (!c.setAlpha && c.bitsPerPixel == 24)
            for (size_t i = 3; i < view.size(); i += 4)
                view[i] = c.view[i];
        EXPECT_EQ(view, c.view);
    }
}

TEST(PreviewWindow, NarrowerPictureIsCentredBetweenBlackBars) {
    PreviewWindow window;
    sizeView(window, 16, 9);
    std::vector<uint8_t> white(size_t(12 * 9 * 4), 0xFF); // 4:3
    window.setImage(white.data(), 12, 9, 32, false, true, 0);
    const QImage view = window.viewImage();
    EXPECT_EQ(view.pixel(0, 4), qRgb(0, 0, 0));
    EXPECT_EQ(view.pixel(15, 4), qRgb(0, 0, 0));
    EXPECT_EQ(view.pixel(8, 4), qRgb(255, 255, 255));
}

TEST(BroadcastDialogCommander, ShowsBroadcastPicturesOnlyWhileLive) {
    CommandTarget root(nullptr, "GlobalCommander");
    BroadcastDialogCommander bar(&root, "ControlBarDialogCommander");
    root.addCommandTarget(&bar);
    bar.initialize();
    ASSERT_NE(bar.previewWindow(), nullptr);
    const uint8_t grey[4] = {0x40, 0x40, 0x40, 0};

    struct Case {
        const char* name;
        bool live;
        int bitsPerPixel;
        int kind;
        bool shown;
    };
    const Case cases[] = {
        {"before the start", false, 32, 2, false},
        {"a 12-bit picture", true, 12, 2, false},
        {"not a broadcast picture", true, 32, 1, false},
        {"a broadcast picture while live", true, 32, 2, true},
        {"after the stop", false, 32, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartBroadcastCmd start;
        StopBroadcastCmd stop;
        root.execCommand(c.live ? static_cast<Command*>(&start) : static_cast<Command*>(&stop));
        EXPECT_EQ(bar.previewWindow()->isVisible(), c.live);
        // A 1 x 1 view: the window's own size is whatever the level asks; the picture is scaled.
        PreviewWindow& window = *bar.previewWindow();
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
            EXPECT_EQ(qRed(after.pixel(after.width() / 2, after.height() / 2)), 0x40);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace
