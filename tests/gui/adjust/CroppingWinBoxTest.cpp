/*
 * Drives a cropping window from hand-made frames and checks the crop it ends up holding. A stored
 * crop goes in first, then a frame fixes the scale; after that, button steps, typed values and
 * mouse drags change the crop, which is read back in source or preview pixels. The two differ by
 * the scale, 1.3333 for 640 x 480 shown at 480 x 360. A held Shift turns off the aspect
 * correction, so tests of a single edge hold it. The last test compares the preview sampler with
 * the whole conversion, pixel by pixel.
 */
#include "gui/adjust/CroppingWinBox.h"
#include "gui/adjust/CroppingPreviewSampler.h"

#include "gui/widgets/Edit.h"
#include "gui/widgets/HandledEvent.h"

#include "Commanders/ColorspaceConverterCommander.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/ImageResize.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Crop = CroppingWinBox::Crop;

// The source crop the window holds (top, right, left, bottom).
Crop source(CroppingWinBox& box) {
    Crop c;
    QRect fitted;
    box.getPreview(c.top, c.right, c.left, c.bottom, fitted);
    return c;
}

// A window with a first frame of width x height delivered as the commander delivers it.
struct Box {
    // The stored crop and the Shift key come before the frame, because the first frame is what
    // tests the crop against the picture size. The Shift press has no release, so the aspect stays
    // free until a test sends a key release.
    Box(int width, int height, Crop stored = {}, bool freeAspect = false) {
        box.setAspect(4, 3);
        box.setPreview(stored.top, stored.right, stored.left, stored.bottom);
        if (freeAspect)
            QTest::keyPress(&box, Qt::Key_Shift);
        frame(width, height);
    }
    void frame(int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(200, 180, 40));
        box.setAspect(width, height);
        box.setPreviewRectSize(width, height);
        box.setImage(image, false);
    }
    // Setting the text does not change the crop of a plain rig, as no handler is attached to the
    // edit; setCropEdit makes the window read the field.
    void type(Edit* edit, int action, const QString& text) {
        edit->setText(text);
        box.setCropEdit(action);
    }
    CroppingWinBox box;
};

// The picture gets the largest size that fits 480 x 360 at (45, 83) and is centred there. 1280 x
// 720 becomes 480 x 270, leaving 90 rows, so it starts at 83 + 45 = 128; 480 x 640 becomes 270 x
// 360 and starts at 45 + 105 = 150.
TEST(CroppingWinBox, FitsTheFrameIntoThePreviewArea) {
    struct Case {
        int width, height;
        QRect fitted;
        float scale;
    } cases[] = {
        {640, 480, QRect(45, 83, 480, 360), 640 / 480.0f},
        {1280, 720, QRect(45, 128, 480, 270), 1280 / 480.0f},
        {480, 640, QRect(150, 83, 270, 360), 640 / 360.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Box rig(c.width, c.height);
        Crop crop;
        QRect fitted;
        rig.box.getPreview(crop.top, crop.right, crop.left, crop.bottom, fitted);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_FLOAT_EQ(float(rig.box.scale().y()), c.scale);
    }
    CroppingWinBox box;
    EXPECT_EQ(box.size(), QSize(740, 554));
    EXPECT_EQ(box.buttonClosePos(), QPoint(689, 35));
}

// A crop must leave something of the picture and have no negative side; otherwise all four sides
// go to 0, not just the bad one. 240 + 240 = 480 leaves nothing and is reset; 240 + 239 leaves one
// row and is kept, although steps stop much earlier.
TEST(CroppingWinBox, AStoredCropThatDoesNotFitIsResetAtTheFirstFrame) {
    struct Case {
        const char* name;
        Crop stored;
        Crop kept;
    } cases[] = {
        {"fits", {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"top + bottom = height", {240, 0, 0, 240}, {}},
        {"right + left = width", {0, 320, 320, 0}, {}},
        {"negative", {-1, 0, 5, 0}, {}},
        {"one pixel row left", {240, 0, 0, 239}, {240, 0, 0, 239}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box rig(640, 480, c.stored, true);
        EXPECT_EQ(source(rig.box), c.kept);
    }
}

TEST(CroppingWinBox, StepsStopAtTheMinimumCrop) {
    // 640 x 480 at scale 1.3333: 330 preview rows may be cropped from the top, 450 columns from the
    // right. Top still accepts the step that lands on the limit; the others stop one step before.
    Box top(640, 480, {439, 0, 0, 0}, true);
    // 439 + 1 = 440 source rows are exactly 330 preview rows, the limit, so this step lands and
    // the next changes nothing.
    top.box.setCropButton(3);
    EXPECT_EQ(source(top.box).top, 440);
    top.box.setCropButton(3);
    EXPECT_EQ(source(top.box).top, 440);
    EXPECT_EQ(top.box.previewCrop().top, 330);
    EXPECT_EQ(top.box.editTop->text(), "440");

    Box right(640, 480, {0, 598, 0, 0}, true);
    right.box.setCropButton(5);
    EXPECT_EQ(source(right.box).right, 599);
    right.box.setCropButton(5);
    EXPECT_EQ(source(right.box).right, 599);
    right.box.setCropButton(6);
    EXPECT_EQ(source(right.box).right, 598);

    Box zero(640, 480, {}, true);
    zero.box.setCropButton(10);
    EXPECT_EQ(source(zero.box).bottom, 0) << "no step below 0";
}

TEST(CroppingWinBox, BeforeTheFirstFrameStepsAndTypedValuesAreRefused) {
    CroppingWinBox box;
    box.setAspect(4, 3);
    box.setPreview(12, 0, 7, 0);
    box.setCropButton(3);
    box.setCropButton(8);
    box.editLeft->setText("40");
    box.setCropEdit(22);
    EXPECT_EQ(source(box), (Crop{12, 0, 7, 0}));
    EXPECT_EQ(box.editLeft->text(), "7");
}

// Each case starts from a left crop of 25, which tells a refused value from one read as 0: -5,
// letters and an empty text give 0, while 600 falls back to 25. 600 source columns are 450 in the
// preview, the limit; 451 are only about 338 and pass.
TEST(CroppingWinBox, TypedValues) {
    struct Case {
        const char* text;
        int left;
    } cases[] = {{"0", 0}, {"-5", 0}, {"abc", 0}, {"", 0}, {"12", 12}, {"451", 451}, {"600", 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Box rig(640, 480, {0, 0, 25, 0}, true);
        rig.type(rig.box.editLeft, 22, c.text);
        EXPECT_EQ(source(rig.box).left, c.left);
        EXPECT_EQ(rig.box.editLeft->text(), QString::number(c.left));
    }
}

// Each change of an edit's text reaches the window, as the commander wires it.
struct EditWiring : HandledEvent {
    EditWiring(CroppingWinBox& box, Edit* edit, int action) : box(box), action(action) {
        edit->textChangedEvent = this;
    }
    void occured() override { box.setCropEdit(action); }
    CroppingWinBox& box;
    int action;
};

TEST(CroppingWinBox, TheFieldsTakeTheKeyboardAsNumberFieldsDo) {
    Box rig(640, 480, {0, 0, 20, 0}, true);
    Edit* left = rig.box.editLeft;
    EditWiring wiring(rig.box, left, 22);
    rig.box.UpdateEdits(false);
    rig.box.show();
    left->setFocus();
    ASSERT_EQ(left->text(), "20");

    // Select all, then typing replaces the selection.
    QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(left->selectedText(), "20");
    QTest::keyPress(&rig.box, Qt::Key_Shift); // the Control key's release ended the free aspect
    // Each key reaches the window on its own, so Left is 3 and then 35. With the aspect held, a
    // correction could rewrite the field between the two.
    QTest::keyClicks(left, "35");
    EXPECT_EQ(left->text(), "35");
    EXPECT_EQ(source(rig.box).left, 35);

    // A digit typed in the middle stays where it was typed, and so does the caret.
    left->setCursorPosition(1);
    QTest::keyClick(left, Qt::Key_0);
    EXPECT_EQ(left->text(), "305");
    EXPECT_EQ(left->cursorPosition(), 2);
    EXPECT_EQ(source(rig.box).left, 305);
    QTest::keyClick(left, Qt::Key_X);
    EXPECT_EQ(left->text(), "305") << "letters stay out";
    // The wiring is destroyed before the rig, so the edit must stop pointing at it first.
    left->textChangedEvent = nullptr;
}

TEST(CroppingWinBox, TheAspectStepFollowsEveryChange) {
    // The first correction tries the right edge: a right crop of -1 is refused and Left goes back
    // to 0; the same value typed again moves the bottom instead.
    Box rig(640, 480);
    rig.type(rig.box.editLeft, 22, "1");
    EXPECT_EQ(source(rig.box), Crop{});
    EXPECT_EQ(rig.box.editLeft->text(), "0");
    rig.type(rig.box.editLeft, 22, "1");
    EXPECT_EQ(source(rig.box), (Crop{0, 0, 1, 1}));
    EXPECT_EQ(rig.box.editBottom->text(), "1");

    Box free(640, 480, {}, true);
    free.box.setCropButton(3);
    EXPECT_EQ(source(free.box), (Crop{1, 0, 0, 0})) << "Shift held: only the stepped edge";
    QTest::keyRelease(&free.box, Qt::Key_Shift);
    // Top goes from 1 to 2, and the right edge now makes up for the whole top crop, not just this
    // step: 2 x 4 / 3 = 2.67, rounded to 3.
    free.box.setCropButton(3);
    EXPECT_EQ(source(free.box).right, 3);
}

// Middle of the top edge of an uncropped 640 x 480 picture: 45 + 480 / 2 = 285 across, 83 down. A
// positive dy points into the picture.
QPoint topEdge(int dy = 0) {
    return QPoint(285, 83 + dy);
}

void move(CroppingWinBox& box, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
    // A move has no button of its own, so the held ones are passed separately. sendEvent delivers
    // at once, which lets the caller read the cursor and the crop right after it.
    QMouseEvent event(QEvent::MouseMove, at, box.mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&box, &event);
}

TEST(CroppingWinBox, DraggingTheTopEdgeMovesTheRightOne) {
    Box rig(640, 480);
    move(rig.box, topEdge());
    EXPECT_EQ(rig.box.cursor().shape(), Qt::SizeVerCursor);
    QTest::mousePress(&rig.box, Qt::LeftButton, Qt::NoModifier, topEdge());
    move(rig.box, topEdge(30), Qt::LeftButton);
    QTest::mouseRelease(&rig.box, Qt::LeftButton, Qt::NoModifier, topEdge(30));
    EXPECT_EQ(source(rig.box), (Crop{40, 53, 0, 0}));
    EXPECT_EQ(rig.box.editTop->text(), "40");
    EXPECT_EQ(rig.box.editRight->text(), "53");

    Box free(640, 480, {}, true);
    move(free.box, topEdge());
    QTest::mousePress(&free.box, Qt::LeftButton, Qt::NoModifier, topEdge());
    move(free.box, topEdge(30), Qt::LeftButton);
    EXPECT_EQ(source(free.box), (Crop{40, 0, 0, 0})) << "Shift held: no aspect step";
}

// The left edge lies at x = 45. Up to 9 pixels to either side give the resize cursor; 10 outside
// is the plain arrow, 10 inside takes hold of the whole crop.
TEST(CroppingWinBox, HoverBandAroundAnEdge) {
    struct Case {
        int dx;
        Qt::CursorShape cursor;
    } cases[] = {{-9, Qt::SizeHorCursor}, {9, Qt::SizeHorCursor}, {-10, Qt::ArrowCursor}, {10, Qt::SizeAllCursor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        Box rig(640, 480);
        move(rig.box, QPoint(45 + c.dx, 200));
        EXPECT_EQ(rig.box.cursor().shape(), c.cursor);
    }
}

TEST(CroppingWinBox, ARightButtonDragEndsOnlyAtALeftRelease) {
    Box rig(640, 480, {30, 40, 40, 30}, true);
    const QPoint inside(285, 263);
    move(rig.box, inside);
    ASSERT_EQ(rig.box.cursor().shape(), Qt::SizeAllCursor);
    QTest::mousePress(&rig.box, Qt::RightButton, Qt::NoModifier, inside);
    QTest::mouseRelease(&rig.box, Qt::RightButton, Qt::NoModifier, inside);
    move(rig.box, inside + QPoint(6, 3));
    // The stored crop is {23, 30, 30, 23} in the preview, with 22.5 rounded up. Moving by (6, 3)
    // adds to left and top what it takes from right and bottom, so the cropped size stays the
    // same.
    const Crop moved{26, 24, 36, 20};
    EXPECT_EQ(rig.box.previewCrop(), moved) << "still moving after the right release";
    QTest::mouseRelease(&rig.box, Qt::LeftButton, Qt::NoModifier, inside + QPoint(6, 3));
    move(rig.box, inside + QPoint(20, 20));
    EXPECT_EQ(rig.box.previewCrop(), moved);

    // A move that would cross the picture's edge is refused, and the next is measured from there.
    Box edge(640, 480, {0, 40, 40, 30}, true);
    move(edge.box, inside);
    QTest::mousePress(&edge.box, Qt::LeftButton, Qt::NoModifier, inside);
    move(edge.box, inside + QPoint(0, -5), Qt::LeftButton);
    EXPECT_EQ(edge.box.previewCrop(), (Crop{0, 30, 30, 23}));
    // Although the pointer is back where it was pressed, this counts as 5 rows down from the
    // refused position: top 0 + 5 = 5, bottom 23 - 5 = 18.
    move(edge.box, inside, Qt::LeftButton);
    EXPECT_EQ(edge.box.previewCrop(), (Crop{5, 30, 30, 18}));
}

TEST(CroppingWinBox, PaintsTheFittedPictureWithDarkBandsAndARedOutline) {
    // 72 source rows at a scale of 1280 / 480 = 2.6667 are 27 preview rows, so the top outline
    // lies at 128 + 27. Row 10 is in the darkened band, row 60 inside the crop.
    Box rig(1280, 720, {72, 0, 0, 0}, true);
    rig.box.resize(rig.box.sizeHint());
    const QImage shot = rig.box.grab().toImage();
    const QColor inside = shot.pixelColor(285, 128 + 60);
    const QColor band = shot.pixelColor(285, 128 + 10);
    EXPECT_EQ(inside, QColor(200, 180, 40));
    EXPECT_LT(band.red(), 70);
    EXPECT_EQ(shot.pixelColor(285, 128 + 27), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(45, 200), QColor(255, 0, 0));
}

// The preview made at the fitted size holds the bytes of the whole conversion sampled by the
// nearest kernel the paint uses, halved or not, for every packed 4:2:2 format.
TEST(CroppingPreviewSampler, GivesTheWholeConversionSampled) {
    struct Case {
        VideoFrame::Format format;
        int width, height, padding, fittedWidth, fittedHeight;
    } cases[] = {
        {VideoFrame::UYVY, 1920, 1080, 0, 480, 270},    // halved, then every second row
        {VideoFrame::HDYC, 1280, 720, 64, 480, 270},    // halved, three rows in four
        {VideoFrame::YUVS422, 1920, 1080, 0, 480, 270}, // whole rows, every fourth
        {VideoFrame::UYVY, 640, 480, 8, 480, 360},      // too small to halve
        {VideoFrame::YUVS422, 32, 18, 2, 480, 254},     // enlarged: rows and columns repeat
        {VideoFrame::UYVY, 48, 18, 0, 480, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(VideoFrame::formatName(c.format)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        VideoFrame frame;
        frame.format = c.format;
        frame.setSize(c.width, c.height);
        // Padding makes the stride longer than the pixels, so a sampler stepping by width x 2
        // would read the wrong bytes.
        frame.bytesPerLine = c.width * 2 + c.padding;
        const int bytes = frame.bytesPerLine * c.height;
        ASSERT_TRUE(frame.allocate(unsigned(bytes), nullptr));
        for (int i = 0; i < bytes; ++i)
            frame.data[i] = char((i * 73) ^ (i >> 9));
        ASSERT_TRUE(CroppingPreviewSampler::handles(frame));
        const QSize hint(c.fittedWidth, c.fittedHeight);
        const QSize converted = CroppingPreviewSampler::convertedSize(frame, hint);
        const std::unique_ptr<VideoFrame> whole(
            ColorspaceConverterCommander::ColorspaceConvertToRgb(frame, hint.width(), hint.height()));
        ASSERT_TRUE(whole);
        ASSERT_EQ(converted, QSize(whole->width, whole->height));
        QImage expected(hint, QImage::Format_ARGB32);
        ResizeNearest_32(reinterpret_cast<const uint8_t*>(whole->data), whole->width, whole->height,
                         whole->bytesPerLine, 0, 0, whole->width, whole->height, expected.bits(),
                         hint.width(), hint.height(), int(expected.bytesPerLine()));
        CroppingPreviewSampler sampler;
        EXPECT_EQ(sampler.sample(frame, converted, hint), expected);
    }
    VideoFrame stereo;
    stereo.format = VideoFrame::UYVY;
    stereo.setSize(64, 32);
    stereo.bytesPerLine = 128;
    ASSERT_TRUE(stereo.allocate(128 * 32, nullptr));
    stereo.packing = ChannelsPacking::SideBySide;
    EXPECT_FALSE(CroppingPreviewSampler::handles(stereo));
    stereo.packing = ChannelsPacking::Single;
    // 33 rows of 128 bytes need 4224 bytes, and 4096 were allocated.
    stereo.setSize(64, 33);
    EXPECT_FALSE(CroppingPreviewSampler::handles(stereo)); // rows past the buffer
    stereo.setSize(34, 32);
    EXPECT_FALSE(CroppingPreviewSampler::handles(stereo)); // rows of part blocks convert whole
}

} // namespace
