/*
 * Keeps a video size, its aspect ratio and the numeric fields consistent with each other.
 * fitAspect turns a size into a ratio and a list id; such a ratio can then feed heightFollowsWidth
 * or widthFollowsHeight, which round the other side to the nearest pixel. No function here keeps
 * state between calls. ApplyAspect alone reaches the settings, where it rewrites the shape of one
 * level or of a whole range.
 */
#include "gui/preferences/VideoFormatRules.h"

#include "settings/QuorvinSettings.h"

#include <cmath>
#include <string>

namespace videoformat {

namespace {

constexpr double kTolerance = 0.01;
// 848 / 480 is 1.767, which misses 16:9 (1.778) by 0.011 and so falls just outside kTolerance. The
// pair therefore has to be named wherever 16:9 is recognised or derived.
constexpr int kSdWideWidth = 848;
constexpr int kSdWideHeight = 480;

// std::stoi throws on text without a leading number and on values too large for int; both read as
// 0.
int toInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

} // namespace

AspectFit fitAspect(int width, int height) {
    const double ratio = width != 0 && height != 0 ? double(width) / double(height) : 1.0;
    if (std::fabs(ratio - kRatio4x3) <= kTolerance)
        return {kRatio4x3, Aspect4x3};
    if (std::fabs(ratio - kRatio16x9) <= kTolerance || (width == kSdWideWidth && height == kSdWideHeight))
        return {kRatio16x9, Aspect16x9};
    return {ratio, AspectCustom};
}

QString customAspectText(const QString& custom, double ratio) {
    return custom + QStringLiteral(" (%1:1)").arg(ratio, 0, 'f', 2, QLatin1Char(' '));
}

QSize heightFollowsWidth(int width, double ratio, bool sixteenNine) {
    if (sixteenNine && width == kSdWideWidth)
        return {width, kSdWideHeight};
    const int height = int(width / ratio + 0.5);
    // A width of 1600 at ratio 1.0 would need 1600 rows, so the result becomes 1200 x 1200. The
    // ratio must not be 0.
    if (height > kMaxHeight)
        return {int(ratio * kMaxHeight + 0.5), kMaxHeight};
    return {width, height};
}

QSize widthFollowsHeight(int height, double ratio, bool sixteenNine) {
    if (sixteenNine && height == kSdWideHeight)
        return {kSdWideWidth, height};
    const int width = int(height * ratio + 0.5);
    // A height of 1200 at 16:9 would need 2133 columns, so the result becomes 1600 x 900.
    if (width > kMaxWidth)
        return {kMaxWidth, int(kMaxWidth / ratio + 0.5)};
    return {width, height};
}

int heightForPickedAspect(int width, double ratio, bool fourThree) {
    if (width == kSdWideWidth && !fourThree)
        return kSdWideHeight;
    return int(width / ratio + 0.5);
}

int limitTypedSide(int value, int max, bool& select) {
    select = false;
    if (value > max)
        return max;
    if (value <= 0) {
        select = true;
        return kSmallestTypedSide;
    }
    return value;
}

int limitTo(int value, int low, int high, bool& changed) {
    changed = value < low || value > high;
    return value < low ? low : value > high ? high : value;
}

double limitTo(double value, double low, double high, bool& changed) {
    changed = value < low || value > high;
    return value < low ? low : value > high ? high : value;
}

QString videoFpsText(double fps) {
    const double whole = std::floor(fps);
    // The second test catches values just under a whole number: 29.9995 prints as "30".
    const bool integral = fps - whole < 0.001 || whole + 1 - fps < 0.001;
    return QString::number(fps, 'f', integral ? 0 : 2);
}

QString uvCalibrationText(const QString& text) {
    // Read as a number, "-0" would turn into "0" and lose the minus sign just typed.
    if (text == QLatin1String("-0"))
        return QStringLiteral("-");
    if (text == QLatin1String("-"))
        return text;
    bool changed = false;
    return QString::number(limitTo(text.toInt(), -12, 12, changed));
}

QSize highlightSize(QSize natural, int percent) {
    const double divisor = 100.0 / percent;
    return {int(natural.width() / divisor), int(natural.height() / divisor)};
}

void ApplyAspect(settings::QuorvinSettings& root, AspectId id, int editedWidth, int editedHeight) {
    const int current = root.GetCurrentSettingsLevel();
    int first = 0;
    int last = settings::LEVEL_GAME;
    // With first equal to last the loop visits the current level alone, so the branch for other
    // levels below only ever sees 4:3 or 16:9.
    if (id == AspectCustom || current == settings::LEVEL_CUSTOM)
        first = last = current;
    for (int level = first; level <= last; ++level) {
        if (settings::QuorvinSettings::IsMultiQualityLevel(level))
            continue;
        auto general = root.GetGeneralLevel(level);
        general->SetItemContentNoCustomize("aspect_ratio", std::to_string(int(id)));
        int width = editedWidth;
        int height = editedHeight;
        if (level != current) {
            width = toInt(general->GetItemContent("widget_width"));
            // The smallest height not below width / ratio, in whole numbers (no rounding error).
            const int across = id == Aspect4x3 ? 4 : 16;
            const int down = id == Aspect4x3 ? 3 : 9;
            // Adding across - 1 before dividing rounds up: 642 at 16:9 gives (5778 + 15) / 16 =
            // 362, where rounding to nearest would give 361. A stored width of 0 gives a height of
            // 0.
            height = id == Aspect16x9 && width == kSdWideWidth ? kSdWideHeight
                                                                : (width * down + across - 1) / across;
        }
        general->SetItemContentNoCustomize("widget_width", std::to_string(width));
        general->SetItemContentNoCustomize("widget_height", std::to_string(height));
    }
}

} // namespace videoformat
