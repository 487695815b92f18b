/*
 * Tests the panel alone, with Reports standing in as its observer and no commander behind it. A
 * test constructs the window with starting values, works its sliders, check box and buttons, then
 * compares the reports and the texts shown. Construction itself can report, so tests that look at
 * later actions clear the record first.
 */
#include "gui/adjust/ColorCorrectionWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Slider.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One degree in radians, as a quarter turn divided by 90. The angle tests compare against
// multiples of it exactly.
const double kDegree = std::acos(0.0) / 90;

// Every report of the window, in order, as "name value".
struct Reports : ColorCorrectionWindow::IObserver {
    // A bool is promoted to int, so the text ends in 0 or 1. Doubles get six decimals, which turns
    // 630 / 512 into "1.230469".
    void OnEnabledChanged(bool enabled) override { seen.push_back("enabled " + std::to_string(enabled)); }
    void OnGeneralFactorChanged(double v) override { seen.push_back("general " + std::to_string(v)); }
    void OnLumaFactorChanged(double v) override { seen.push_back("luma " + std::to_string(v)); }
    void OnChromaFactorChanged(double v) override { seen.push_back("chroma " + std::to_string(v)); }
    void OnChromaAngleShiftChanged(double v) override {
        // The raw value is kept apart from the text, so that angles can be compared without the
        // loss of six-decimal formatting.
        angles.push_back(v);
        seen.push_back("angle");
    }
    std::vector<std::string> seen;
    std::vector<double> angles;
};

// The handle held while the value moves, as a drag does.
void drag(Slider* slider, int value) {
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
}

// A report is due when the value held after construction differs from neutral, or when the box
// starts enabled. 1.23 goes to step 630 of 512 per unit and is reported as that step's value, not
// as the one passed in; 7.5 ends at the upper limit 2.0.
TEST(ColorCorrectionWindow, ConstructionReportsOnlyWhatChanges) {
    struct Case {
        const char* name;
        bool enabled;
        double general;
        std::vector<std::string> seen;
        QString generalText;
    } cases[] = {
        {"neutral and disabled: nothing", false, 1.0, {}, "1.0000"},
        {"0.5 once", false, 0.5, {"general 0.500000"}, "0.5000"},
        {"enabled once", true, 1.0, {"enabled 1"}, "1.0000"},
        {"1.23 comes back quantised", false, 1.23, {"general 1.230469"}, "1.2305"},
        {"above the range shows 2.0", false, 7.5, {"general 2.000000"}, "2.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window, so the observer outlives the window that points to it.
        Reports reports;
        ColorCorrectionWindow window(&reports, c.enabled, c.general, 1.0, 1.0, 0.0);
        EXPECT_EQ(reports.seen, c.seen);
        EXPECT_EQ(window.generalValue->text(), c.generalText);
        EXPECT_EQ(window.size(), QSize(335, 386));
    }
}

// The input is built with M_PI / 180 and may differ from the reported whole degree in its last
// bits. Hence one exact comparison with kDegree and one with a tolerance.
TEST(ColorCorrectionWindow, AnglesComeBackAsWholeDegrees) {
    for (int degrees : {30, -30, 60, 120}) {
        SCOPED_TRACE(degrees);
        Reports reports;
        ColorCorrectionWindow window(&reports, false, 1.0, 1.0, 1.0, degrees * M_PI / 180);
        ASSERT_EQ(reports.angles.size(), 1u);
        EXPECT_EQ(reports.angles[0], degrees * kDegree);
        EXPECT_NEAR(reports.angles[0], degrees * M_PI / 180, 1e-15);
        EXPECT_EQ(window.shiftValue->text(), QString::number(degrees));
        EXPECT_EQ(window.GetChromaAngleShift(), degrees * kDegree);
    }
}

TEST(ColorCorrectionWindow, DraggedHandlesSnapNearTheMiddle) {
    // The value "to" is set while the handle is held, and "kept" is what remains after the
    // release. The cases sit on both sides of each limit.
    struct Case {
        const char* name;
        bool shift;
        int to;
        int kept;
    } cases[] = {
        {"19 steps from 512 snaps", false, 512 + 19, 512},
        {"20 steps from 512 stays", false, 512 - 20, 492},
        {"5 degrees snaps to 0", true, 5, 0},
        {"6 degrees stays", true, -6, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports reports;
        ColorCorrectionWindow window(&reports, true, 1.0, 1.0, 1.0, 0.0);
        Slider* slider = c.shift ? window.shiftSlider : window.lumaSlider;
        drag(slider, c.to);
        EXPECT_EQ(slider->value(), c.kept);
        if (!c.shift) {
            // The label must follow the snap as well: 512 shows "1.0000", and 492 / 512 shows
            // "0.9609". The angle label is left out because it shows degrees, not a fraction of
            // 512.
            EXPECT_EQ(window.lumaValue->text(), QString::number(c.kept / 512.0, 'f', 4));
        }
    }
}

TEST(ColorCorrectionWindow, UncheckingGreysTheControlsAndKeepsTheValues) {
    Reports reports;
    ColorCorrectionWindow window(&reports, true, 0.5, 1.5, 1.0, 0.0);
    // Construction with these values has already made reports; without this the comparison below
    // would include them.
    reports.seen.clear();
    window.enableBox->setCheckState(Qt::Unchecked);
    EXPECT_EQ(reports.seen, std::vector<std::string>{"enabled 0"});
    // The explicit element type is needed because sliders and labels only share QWidget as a base.
    for (QWidget* control : std::initializer_list<QWidget*>{window.generalSlider, window.lumaSlider,
                                                            window.chromaSlider, window.shiftSlider,
                                                            window.generalValue, window.shiftValue})
        EXPECT_FALSE(control->isEnabled());
    // The box must stay usable, or the user could not switch the correction on again.
    EXPECT_TRUE(window.enableBox->isEnabled());
    EXPECT_EQ(window.GetGeneralFactor(), 0.5);
    EXPECT_EQ(window.GetLumaFactor(), 1.5);
}

TEST(ColorCorrectionWindow, EscapeKeepsItOpenAndACloseHidesIt) {
    Reports reports;
    ColorCorrectionWindow window(&reports, false, 1.0, 1.0, 1.0, 0.0);
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    // Closing hides the window without ending its use: the same object is shown again below.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.btnClose, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible()) << "the panel's own close button";
}

TEST(ColorCorrectionWindow, ResetReportsANeutralPictureAndKeepsTheEnableBox) {
    Reports reports;
    ColorCorrectionWindow window(&reports, true, 0.5, 1.5, 0.25, 30 * kDegree);
    window.show();
    reports.seen.clear();
    reports.angles.clear();
    QTest::mouseClick(window.btnReset, Qt::LeftButton);
    // One report for each value that moves, in this order. An "enabled" entry would also fail the
    // comparison, so the box is shown to be left alone.
    EXPECT_EQ(reports.seen,
              (std::vector<std::string>{"general 1.000000", "luma 1.000000", "chroma 1.000000", "angle"}));
    EXPECT_EQ(reports.angles, std::vector<double>{0.0});
    EXPECT_EQ(window.generalValue->text(), QStringLiteral("1.0000"));
    EXPECT_EQ(window.shiftValue->text(), QStringLiteral("0"));
    EXPECT_TRUE(window.GetEnabled());
    reports.seen.clear();
    QTest::mouseClick(window.btnReset, Qt::LeftButton);
    EXPECT_TRUE(reports.seen.empty()) << "already neutral: nothing changes";
}

} // namespace
