/*
 * Tests a slider that snaps to a point while its handle is held and that builds its style sheet
 * from the paths of its images. ValueLog stands in for the slider's owner and notes what value()
 * returns at each change notice. The other tests compare the sheet's text and the handle state as
 * images, press and enabled state change.
 */
#include "gui/widgets/Slider.h"
#include "gui/widgets/HandledEvent.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kGroove = ":/res/transp/vertical_slider_bg.png";
const QString kNormal = ":/res/transp/vertical_slider_btn_n.png";
const QString kHover = ":/res/transp/vertical_slider_btn_h.png";
const QString kPressed = ":/res/transp/vertical_slider_btn_p.png";
const QString kDisabled = ":/res/transp/vertical_slider_btn_d.png";

// Records the value the owner sees on each call.
struct ValueLog : HandledEvent {
    explicit ValueLog(const Slider& s) : slider(s) {}
    // Reads the value back from the slider during the call, so a notice sent before the snap took
    // effect would show up as the unsnapped number.
    void occured() override { values.push_back(slider.value()); }
    const Slider& slider;
    std::vector<int> values;
};

void giveSkins(Slider& slider) {
    slider.setBackgroundImage(kGroove);
    slider.setCarriageImage(kNormal, kHover, kPressed, kDisabled);
}

TEST(Slider, SnapsOnlyWhileTheHandleIsHeld) {
    struct Case {
        int snapDistance;
        bool held;
        int value;
        std::vector<int> seen;
    };
    // With distance 20 around 512, 495 is 17 away and snaps, while 492 and 532 are exactly 20 away
    // and stay. The snap gives two notices, and neither reads 495. Distance 0 turns snapping off
    // even for 511.
    const Case cases[] = {
        {20, true, 495, {512, 512}}, {20, true, 492, {492}},  {20, true, 532, {532}},
        {20, true, 512, {512}},      {20, false, 500, {500}}, {0, true, 511, {511}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.value << (c.held ? " held" : " not held") << " distance " << c.snapDistance);
        Slider slider(Qt::Vertical);
        slider.setRange(0, 1024);
        // Set before the log is attached, so it is not recorded. No case uses 100, so each
        // setValue below is a real change.
        slider.setValue(100);
        slider.setSnap(512, c.snapDistance);
        ValueLog log(slider);
        slider.m_valueChangedEvent = &log;
        if (c.held)
            slider.setSliderDown(true);
        slider.setValue(c.value);
        EXPECT_EQ(log.values, c.seen);
    }
}

TEST(Slider, SizesItselfFromTheImages) {
    Slider slider(Qt::Vertical);
    // Starting from nothing, the size can only come from the images.
    slider.resize(0, 0);
    giveSkins(slider);
    EXPECT_EQ(slider.size(), QSize(42, 222));
    EXPECT_EQ(slider.carriageLength(), 24);
    // The full text is compared, so a change in order or spacing fails as well. The 24px is the
    // carriage length checked above.
    EXPECT_EQ(slider.styleSheet(),
              "QSlider::groove:vertical {background: transparent;background-image: "
              "url(:/res/transp/vertical_slider_bg.png);background-repeat: no-repeat;border: none;}"
              "QSlider::handle:vertical {background: transparent;background-image: "
              "url(:/res/transp/vertical_slider_btn_n.png);height: 24px;}");
}

TEST(Slider, WithoutImagesTheSheetDrawsNothing) {
    Slider slider(Qt::Horizontal);
    // Without images the handle's length is 0, given as a width here because the slider is
    // horizontal.
    EXPECT_EQ(slider.sheetFor(Slider::HandleState::Normal),
              "QSlider::groove:horizontal {background: none;border: none;}"
              "QSlider::handle:horizontal {background: none;width: 0px;}");
}

TEST(Slider, HandleImageFollowsPressAndEnabledState) {
    Slider slider(Qt::Vertical);
    giveSkins(slider);
    slider.setSliderDown(true);
    EXPECT_EQ(slider.handleState(), Slider::HandleState::Pressed);
    EXPECT_TRUE(slider.styleSheet().contains(kPressed));
    slider.setEnabled(false);
    EXPECT_TRUE(slider.styleSheet().contains(kDisabled));
    slider.setEnabled(true);
    // No setSliderDown(false) was called: disabling the slider ended the press, so it does not
    // come back as Pressed.
    EXPECT_EQ(slider.handleState(), Slider::HandleState::Normal);
    EXPECT_TRUE(slider.styleSheet().contains(kNormal));
}

} // namespace
