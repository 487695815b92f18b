/*
 * Checks the region that remains of a skinned window when its shadow margin is cut off, and when
 * that region becomes the window's mask. The tests replace the compositing check with their own
 * answer, then show a window and read its mask: an empty mask means that the window keeps its
 * whole area.
 */
#include "gui/widgets/SkinShadow.h"

#include "gui/widgets/MessageWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The desktop's answer is put back after each test.
class SkinShadowTest : public ::testing::Test {
protected:
    void TearDown() override { SkinShadow::setCompositingCheck({}); }
};

TEST_F(SkinShadowTest, TheFaceIsAllButTheMarginWithRoundedCorners) {
    // The margin is 28 px on each side, so the face of a 396x246 window covers columns 28 to 367
    // and rows 28 to 217.
    const QRegion face = SkinShadow::faceRegion(QSize(396, 246));
    const struct Case {
        const char* name;
        QPoint point;
        bool inFace;
    } cases[] = {
        {"the margin's outer edge", {0, 100}, false},
        {"the margin's last column", {27, 100}, false},
        {"the face's first column", {28, 100}, true},
        {"the face's last column", {367, 100}, true},
        {"past the face on the right", {368, 100}, false},
        {"the face's first row", {100, 28}, true},
        {"the face's last row", {100, 217}, true},
        {"past the face at the bottom", {100, 218}, false},
        {"the top-left corner's tip, cut away", {28, 28}, false},
        {"the bottom-right corner's tip, cut away", {367, 217}, false},
        {"just inside the top-left rounding", {30, 30}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(face.contains(c.point), c.inFace);
    }
}

TEST_F(SkinShadowTest, TheMarginGoesWithoutACompositorAndComesBackWithOne) {
    bool composited = false;
    // Captured by reference, so changing the variable changes the answer at the next show.
    SkinShadow::setCompositingCheck([&] { return composited; });
    SimpleMessageWindow window(nullptr, 7);
    window.show();
    EXPECT_EQ(window.mask(), SkinShadow::faceRegion(window.size()));
    // The check is made again at the next show.
    window.hide();
    composited = true;
    window.show();
    EXPECT_TRUE(window.mask().isEmpty());
    window.hide();
    composited = false;
    window.show();
    // The mask has to follow a resize while the window is visible, without another show.
    window.resize(500, 300);
    EXPECT_EQ(window.mask(), SkinShadow::faceRegion(QSize(500, 300)));
}

TEST_F(SkinShadowTest, AnOpaqueWindowDrawsNoShadowAndKeepsItsWholeArea) {
    SkinShadow::setCompositingCheck([] { return false; });
    SimpleMessageWindow window(nullptr, 7);
    // Turned off before the show, because that is when the mask is decided.
    window.setAttribute(Qt::WA_TranslucentBackground, false);
    window.show();
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
