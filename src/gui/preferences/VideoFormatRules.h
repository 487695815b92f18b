#pragma once

#include <QSize>
#include <QString>

namespace settings {
class QuorvinSettings;
}

// The arithmetic of the preferences' video page, apart from any widget: the aspect ratio of a size,
// the side derived from the other when the ratio is locked, the limits of the numeric fields, the
// frame-rate text, and the spreading of an aspect choice over the quality levels. Pure functions
// except ApplyAspect, which writes the settings (GUI thread).
namespace videoformat {

// The ids of the aspect list, in list order (index = id - 1).
enum AspectId { Aspect4x3 = 1, Aspect16x9 = 2, AspectCustom = 3 };
constexpr double kRatio4x3 = 4.0 / 3.0;
constexpr double kRatio16x9 = 16.0 / 9.0;
constexpr int kMaxWidth = 1600;
constexpr int kMaxHeight = 1200;
// What a size edit shows for an empty or non-positive size.
constexpr int kSmallestTypedSide = 32;

struct AspectFit {
    double ratio;
    AspectId id;
};
// The ratio of a size and the list item it selects: 4:3 and 16:9 within 0.01 (848 x 480 counts as
// 16:9), else the custom item with the size's own ratio. A zero side gives the ratio 1.0.
AspectFit fitAspect(int width, int height);

// The custom item's text, "Custom (1.25:1)", with `custom` the translated word.
QString customAspectText(const QString& custom, double ratio);

// The size with the ratio locked, from the width typed: the height follows (848 at 16:9 gives 480);
// a height above 1200 is held at 1200 and the width derived from it.
QSize heightFollowsWidth(int width, double ratio, bool sixteenNine);
// The same from the height typed: a width above 1600 is held at 1600 and the height derived.
QSize widthFollowsHeight(int height, double ratio, bool sixteenNine);
// The height the aspect list sets when an item is picked (not limited to 1200).
int heightForPickedAspect(int width, double ratio, bool fourThree);

// A size edit's value after a keystroke: above `max` it is `max`; at 0 or below it is 32 and the
// text is selected for retyping.
int limitTypedSide(int value, int max, bool& select);

// A number held in [low, high]; `changed` tells whether it was moved.
int limitTo(int value, int low, int high, bool& changed);
double limitTo(double value, double low, double high, bool& changed);

// A frame rate as the frame-rate editor shows it: whole numbers (within 0.001) without decimals,
// others with two ("29.97").
QString videoFpsText(double fps);

// The hidden UV calibration edit's text after editing: "-0" becomes "-", a lone "-" stays, any
// other text is its number (0 when none) held in -12..12.
QString uvCalibrationText(const QString& text);

// The highlight picture's size at `percent` of its natural size (1 to 100), truncated.
QSize highlightSize(QSize natural, int percent);

// Writes the aspect choice into the quality levels, without marking any as customised: 4:3 or 16:9
// outside the custom level reshape every single level (0 to 4, 9) from its own stored width, the
// current level taking the edited size; the custom aspect, or the custom level, touch only the
// current level. On a multi-quality level nothing but the other levels' shape changes.
void ApplyAspect(settings::QuorvinSettings& root, AspectId id, int editedWidth, int editedHeight);

} // namespace videoformat
