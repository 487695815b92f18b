/*
 * Checks how the simulated desktop reader lays a highlight and a cursor over its picture, with no
 * X server involved. A test gives the overlay settings to the constructor, sets the pointer (and
 * for the cursor test its image) through setters, and then reads one rectangle with
 * GetDesktopData. Pointer positions are global while the picture starts at the rectangle's own
 * corner, so the expected values are offsets from that corner.
 */
#include "platform/screen/DesktopGrabberSimulated.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where an opaque highlight lands: the rows are the bounding box of its pixels in the picture.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};

// Rows are scanned from the top, so the first hit fixes top and the latest one bottom. Left and
// right are compared at each hit, since a later row may reach further. A colour that never occurs
// leaves all four at -1, which is how "not drawn" is expected.
Box opaqueBox(const std::vector<uint32_t>& picture, int width, int height, uint32_t colour) {
    Box box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (picture[size_t(y) * size_t(width) + size_t(x)] != colour)
                continue;
            if (box.left < 0 || x < box.left)
                box.left = x;
            if (box.top < 0)
                box.top = y;
            box.right = std::max(box.right, x);
            box.bottom = y;
        }
    }
    return box;
}

TEST(CursorOverlay, HighlightIsCentredOnThePointerAndClipped) {
    // Pointer 500 less origin 100 is 400 in the picture; less half of 40 gives left 380, and right
    // is 380 + 39 = 419. A pointer at 90 puts the highlight at -30 to 9, clipped to 0 to 9.
    struct Case {
        const char* name;
        int side;
        SPoint pointer;
        int rx, ry;
        Box expected;
    } cases[] = {
        {"even size", 40, {500, 300}, 100, 100, {380, 180, 419, 219}},
        {"odd size: the half truncates", 41, {500, 300}, 100, 100, {380, 180, 420, 220}},
        {"reaching in from the left", 40, {90, 300}, 100, 100, {0, 180, 9, 219}},
        {"pointer far outside", 40, {5000, 300}, 100, 100, {-1, -1, -1, -1}},
    };
    // Alpha 0xFF makes the blend give back exactly this colour, so opaqueBox can test for
    // equality.
    const uint32_t colour = 0xFF10E0A0u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> highlight(size_t(c.side) * size_t(c.side), colour);
        DesktopGrabberSimulated reader(false, highlight.data(), c.side, c.side);
        reader.setPointer(c.pointer);
        const int w = 640;
        const int h = 480;
        std::vector<uint32_t> picture(size_t(w) * size_t(h));
        reader.GetDesktopData(picture.data(), c.rx, c.ry, w, h);
        const Box box = opaqueBox(picture, w, h, colour);
        EXPECT_EQ(box.left, c.expected.left);
        EXPECT_EQ(box.top, c.expected.top);
        EXPECT_EQ(box.right, c.expected.right);
        EXPECT_EQ(box.bottom, c.expected.bottom);
    }
}

TEST(CursorOverlay, CursorIsDrawnOnlyWhenRecordedWithItsHotSpotOnThePointer) {
    // Row by row: white, clear, half-transparent premultiplied red, white. With the hot spot (1,
    // 1) on the pointer (21, 11) the image covers (20, 10) to (21, 11).
    const unsigned long argb[4] = {0xFFFFFFFFul, 0x00000000ul, 0x80800000ul, 0xFFFFFFFFul};
    for (bool record : {false, true}) {
        SCOPED_TRACE(record ? "recorded" : "not recorded");
        DesktopGrabberSimulated reader(record, nullptr, 0, 0);
        CursorImage cursor;
        cursor.assign(2, 2, 1, 1, argb);
        reader.setCursor(cursor);
        reader.setPointer({21, 11});
        std::vector<uint32_t> picture(32 * 16);
        reader.GetDesktopData(picture.data(), 0, 0, 32, 16);
        const uint32_t under = DesktopGrabberSimulated::patternAt(20, 10);
        EXPECT_EQ(picture[10 * 32 + 20], record ? 0xFFFFFFFFu : under);
        EXPECT_EQ(picture[10 * 32 + 21], DesktopGrabberSimulated::patternAt(21, 10)) << "transparent pixel";
        EXPECT_EQ(picture[11 * 32 + 22], DesktopGrabberSimulated::patternAt(22, 11)) << "outside the image";
        // Premultiplied half red over the pattern keeps the X byte.
        EXPECT_EQ(picture[11 * 32 + 20] >> 24, 0xFFu);
    }
}

} // namespace
