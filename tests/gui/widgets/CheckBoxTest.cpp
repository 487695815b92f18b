/*
 * Checks the CheckBox: which of its six faces it shows, when it toggles and whom it tells, and how
 * a label or a baked caption is laid out. Input is sent as events straight to the widget, and
 * results are read from the state, from grabs and from the addresses of the stored face images.
 * The layout tests work out the expected positions from the size of the rendered text, so they
 * hold for whatever font is installed.
 */
#include "gui/widgets/CheckBox.h"
#include "EventCounter.h"
#include "gui/widgets/TextStyle.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kCheckBoxDir = ":/res/transp/button/check_box/";

// Owners place their boxes at 0 x 0 and let them grow to the content.
void giveSkins(CheckBox& box) {
    // The box grows to its content but does not shrink, so a larger starting size would hide the
    // size that the skins ask for.
    box.resize(0, 0);
    box.setImages(kCheckBoxDir + "check_box_C.png", kCheckBoxDir + "check_box_C_H.png",
                  kCheckBoxDir + "check_box_C_D.png", kCheckBoxDir + "check_box_U.png",
                  kCheckBoxDir + "check_box_U_H.png", kCheckBoxDir + "check_box_U_D.png");
}

void releaseAt(CheckBox& box, QPoint local) {
    // The cursor and the event name the same point, so the outcome is the same whichever of them
    // the box reads. No press is sent before the release.
    QCursor::setPos(box.mapToGlobal(local));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), box.mapToGlobal(QPointF(local)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &release);
}

// The bounding box of the pixels that differ from the reference image.
QRect changedArea(const QImage& image, const QImage& reference) {
    // Uniting an empty QRect with another gives the other, so the area starts at the first
    // differing pixel and stays empty if the images match. The reference must be at least as large
    // as the image.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != reference.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST(CheckBox, SkinsAreTheSmallBoxInSixDistinctStates) {
    CheckBox box;
    giveSkins(box);
    EXPECT_EQ(box.size(), QSize(17, 17));
    // Compares addresses, not pixels: faceImage() has to return a reference to the stored image
    // and currentImageShown() a pointer to that same one.
    EXPECT_EQ(box.currentImageShown(), &box.faceImage(CheckBox::Face::Off));
    using F = CheckBox::Face;
    const F faces[] = {F::On, F::OnHover, F::OnDisabled, F::Off, F::OffHover, F::OffDisabled};
    for (F a : faces) {
        EXPECT_EQ(box.faceImage(a).size(), QSize(17, 17));
        for (F b : faces)
            if (a != b) {
                EXPECT_NE(box.faceImage(a), box.faceImage(b));
            }
    }
}

TEST(CheckBox, ReleaseTogglesOnlyInsideTheBox) {
    struct Case {
        QPoint at;
        bool toggles;
    };
    // The box is 17 x 17, so 0 and 16 are the last coordinates inside on each axis, and 17 and -1
    // the first ones outside.
    const Case cases[] = {{{0, 0}, true},   {{16, 16}, true}, {{17, 0}, false},
                          {{0, 17}, false}, {{-1, 5}, false}, {{5, -1}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        // A new box for each case, so that each starts unchecked and a toggle always means
        // checked.
        CheckBox box;
        giveSkins(box);
        box.move(200, 200);
        box.show();
        QSignalSpy clicked(&box, &CheckBox::clicked);
        releaseAt(box, c.at);
        EXPECT_EQ(box.isChecked(), c.toggles);
        // Stops the test on a wrong count, as at(0) below needs a recorded signal. The argument of
        // clicked() must carry the new state.
        ASSERT_EQ(clicked.count(), c.toggles ? 1 : 0);
        if (c.toggles) {
            EXPECT_TRUE(clicked.at(0).at(0).toBool());
        }
    }
}

TEST(CheckBox, EveryRealChangeOfStateReachesTheHandlerOnce) {
    CheckBox box;
    EventCounter changed;
    EXPECT_EQ(box.setChangedEvent(&changed), &box);
    box.setChecked(true);
    EXPECT_EQ(changed.count, 1);
    // Setting the state it already has must not call the handler again.
    box.setChecked(true);
    EXPECT_EQ(changed.count, 1);
    box.setChecked(false);
    EXPECT_EQ(changed.count, 2);
}

// Space toggles as a mouse click does: the handlers of pressed() run last with the new state.
TEST(CheckBox, SpaceRunsThePressedHandlersLastWithTheNewState) {
    CheckBox box;
    giveSkins(box);
    box.show();
    std::vector<bool> seen;
    // Reads the state at the moment of the signal. The signal may come more than once for one key
    // click, so only the last entry is judged below.
    QObject::connect(&box, &QAbstractButton::pressed, [&] { seen.push_back(box.isChecked()); });
    for (bool after : {true, false}) {
        SCOPED_TRACE(after);
        seen.clear();
        QTest::keyClick(&box, Qt::Key_Space);
        EXPECT_EQ(box.isChecked(), after);
        // back() on an empty vector is undefined, so the test has to stop here if no signal came.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), after);
    }
}

TEST(CheckBox, FaceChoice) {
    using F = CheckBox::Face;
    struct Case {
        bool checked, enabled, hover;
        F face;
    };
    // Disabled wins over hover whether or not the box is checked.
    const Case cases[] = {
        {true, true, false, F::On},           {true, true, true, F::OnHover},
        {true, false, true, F::OnDisabled},   {true, false, false, F::OnDisabled},
        {false, true, false, F::Off},         {false, true, true, F::OffHover},
        {false, false, true, F::OffDisabled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBox::chooseFace(c.checked, c.enabled, c.hover), c.face);
}

// The hover is what the enter and leave events said (the offscreen platform sends them for a
// QCursor::setPos too, so the cursor stays away from the box here).
TEST(CheckBox, PaintFollowsEnterLeaveAndTheEnabledState) {
    using F = CheckBox::Face;
    QCursor::setPos(QPoint(10, 10));
    CheckBox box;
    giveSkins(box);
    box.move(300, 300);
    box.show();
    const auto enter = [&] {
        QEnterEvent event(QPointF(8, 8), QPointF(8, 8), box.mapToGlobal(QPointF(8, 8)));
        QApplication::sendEvent(&box, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&box, &event);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        F face;
    };
    // Each step starts from the state the previous one left. The enter sent while the box is
    // disabled has to be remembered, because enabling it afterwards expects the hover face without
    // another enter.
    const Step steps[] = {
        {"shown", [] {}, F::Off},
        {"entered", enter, F::OffHover},
        {"ticked while inside", [&] { box.setChecked(true); }, F::OnHover},
        {"left", leave, F::On},
        {"disabled and entered",
         [&] {
             box.setEnabled(false);
             enter();
         },
         F::OnDisabled},
        {"enabled while inside", [&] { box.setEnabled(true); }, F::OnHover},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const QImage shown = box.grab().toImage();
        const QRgb face = box.faceImage(step.face).pixel(8, 8);
        EXPECT_EQ(box.currentImageShown(), &box.faceImage(step.face));
        // The disabled faces are translucent and show blended over the background.
        if (qAlpha(face) == 255) {
            EXPECT_EQ(shown.pixel(8, 8), face);
        }
    }
}

TEST(CheckBox, StyledLabelStandsRightOfTheBoxCentredOnIt) {
    const TextStyle style(10, "Arial", false, true, false, 0xFFFFFFFF, 0, false, 0, 0);
    const QImage label = style.GenerateTextImage("Do not show again");
    // A label as tall as the box or taller would make the centring offset below zero or negative,
    // and the test would prove nothing.
    ASSERT_LT(label.height(), 17);
    CheckBox box;
    giveSkins(box);
    box.setTextStyled("Do not show again", &style);
    // For a label 12 high dy is (17 - 12) / 2 = 2. The overlay is then 14 high, with the label
    // starting at row 2 and column 20, which is 3 px beyond the 17 px box.
    const int dy = (17 - label.height()) / 2;
    const QImage* overlay = box.textImageShown();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->size(), QSize(label.width() + 20, label.height() + dy));
    // QImage treats images of different formats as unequal, so the label is converted first.
    EXPECT_EQ(overlay->copy(20, dy, label.width(), label.height()), label.convertToFormat(overlay->format()));
    // The 20 columns left of the label must stay fully transparent, so that the overlay does not
    // cover the box when it is drawn on top.
    EXPECT_EQ(overlay->copy(0, 0, 20, overlay->height()), [&] {
        QImage clear(20, overlay->height(), overlay->format());
        clear.fill(0);
        return clear;
    }());
    EXPECT_EQ(box.size(), QSize(label.width() + 20, 17));
}

TEST(CheckBox, LabelImageGrowsTheWidgetWhichNeverShrinks) {
    CheckBox box;
    giveSkins(box);
    QImage label(70, 14, QImage::Format_ARGB32);
    label.fill(0);
    box.setTextImage(label);
    // Each side takes the larger of box and label: max(17, 70) by max(17, 14).
    EXPECT_EQ(box.size(), QSize(70, 17));

    CheckBox large;
    giveSkins(large);
    large.resize(100, 30);
    large.updateGeometry();
    large.setTextImage(label);
    // Already larger than box and label both ways, so the size must stay as it was.
    EXPECT_EQ(large.size(), QSize(100, 30));
}

TEST(CheckBox, ImageToggleCaptionIsCentredRightOfItsIcon) {
    CheckBox toggle;
    giveSkins(toggle);
    toggle.ScaleImages(100, 26);
    ASSERT_EQ(toggle.size(), QSize(100, 26));
    // Kept from before the drawing, so that changedArea() can isolate the pixels of the caption.
    const QImage before = toggle.faceImage(CheckBox::Face::On);
    const QImage beforeDisabled = toggle.faceImage(CheckBox::Face::OffDisabled);
    // The two -1 values ask for centring, and 18 is the strip kept free on the left for the icon.
    toggle.DrawImageText("AUTO MIX", -1, -1, 18, 0, 11, "Arial", false, true, 0xFFFFFFFF, true);

    const QImage caption = GenerateTextImageSmoothed("AUTO MIX", 0, 0, 11, "Arial", false, true, 0xFFFFFFFF);
    // The caption is centred in the 100 - 18 = 82 px right of the icon. One of 60 x 12 would start
    // at x = 18 + 22 / 2 = 29 and y = 14 / 2 = 7.
    const int x = 18 + (82 - caption.width()) / 2;
    const int y = (26 - caption.height()) / 2;
    const QImage& on = toggle.faceImage(CheckBox::Face::On);
    const QRect drawn = changedArea(on, before);
    // The caption and its shadow one pixel down and right.
    EXPECT_TRUE(QRect(x, y, caption.width() + 1, caption.height() + 1).contains(drawn));
    // Half of 82 past the icon. The tolerance of 2 absorbs rounding, the shadow and blank margins
    // in the rendered text.
    EXPECT_NEAR(drawn.center().x(), 18 + 41, 2);
    EXPECT_NEAR(drawn.center().y(), 13, 2);
    bool white = false;
    bool black = false;
    for (int py = drawn.top(); py <= drawn.bottom(); ++py)
        for (int px = drawn.left(); px <= drawn.right(); ++px) {
            // One pure white pixel proves the caption and one pure black pixel its shadow;
            // smoothed edges give only shades in between.
            white |= on.pixel(px, py) == 0xFFFFFFFFu;
            black |= on.pixel(px, py) == 0xFF000000u;
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);

    const QImage& disabled = toggle.faceImage(CheckBox::Face::OffDisabled);
    const QRect grey = changedArea(disabled, beforeDisabled);
    // Without a changed area the loop below would have nothing to look at and pass.
    EXPECT_FALSE(grey.isEmpty());
    for (int py = grey.top(); py <= grey.bottom(); ++py)
        for (int px = grey.left(); px <= grey.right(); ++px) {
            // On the disabled face neither the caption nor the shadow may appear in full white or
            // black.
            EXPECT_NE(disabled.pixel(px, py), 0xFFFFFFFFu);
            EXPECT_NE(disabled.pixel(px, py), 0xFF000000u);
        }
}

} // namespace
