/*
 * Tests a level meter in two steps: first the static functions that turn a level in dB into a lit
 * length and a tick position, then the pixels of a painted meter. The painting tests use
 * single-colour images, so one pixel tells which image was drawn there. Levels that are infinite,
 * not a number or off the scale are covered in both steps.
 */
#include "gui/widgets/UvMeter.h"
#include "gui/widgets/SkinCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(UvMeter, LitLengthAndTick) {
    struct Case {
        const char* name;
        double level, dbMin, dbMax;
        int length, tickLength;
        bool vertical;
        int lit, tick;
    };
    // At -15 dB the level is 27/54 of the scale, and half of 145 is 72.5, cut to 72. At -14.5 dB
    // 73 columns are lit, but the tick steps back to 72. A tick 4 wide ends at 145 - 4 = 141.
    // Vertical ticks count from the top, so the floor is row 251. A level that is not a number, or
    // a scale whose ends are equal, gives the same result as the floor.
    const Case cases[] = {
        {"-15 dB, horizontal", -15, -42, 12, 145, 1, false, 72, 72},
        {"odd column moves the tick back", -14.5, -42, 12, 145, 1, false, 73, 72},
        {"at the floor", -42, -42, 12, 145, 1, false, 0, 0},
        {"below the floor", -99, -42, 12, 145, 1, false, 0, 0},
        {"above the top lights everything", 30, -42, 12, 145, 1, false, 145, 144},
        {"wide tick stays inside", 12, -42, 12, 145, 4, false, 145, 141},
        {"vertical -15 dB", -15, -42, 12, 252, 1, true, 126, 126},
        {"vertical floor: tick at the bottom", -42, -42, 12, 252, 1, true, 0, 251},
        {"vertical top: H - 1 rows, tick at 0", 12, -42, 12, 252, 1, true, 251, 0},
        {"silence", -kInf, -42, 12, 145, 1, false, 0, 0},
        {"vertical silence", -kInf, -48, 12, 252, 1, true, 0, 251},
        {"infinitely loud", kInf, -42, 12, 145, 1, false, 145, 144},
        {"not a number", kNaN, -42, 12, 145, 1, false, 0, 0},
        {"vertical not a number", kNaN, -42, 12, 252, 1, true, 0, 251},
        {"empty scale", 0, 0, 0, 145, 1, false, 0, 0},
        {"empty scale, level above", 5, 0, 0, 145, 1, false, 0, 0},
        {"empty scale, vertical", 5, 3, 3, 252, 1, true, 0, 251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UvMeter::litLength(c.level, c.dbMin, c.dbMax, c.length, c.vertical), c.lit);
        EXPECT_EQ(UvMeter::tickPosition(c.level, c.dbMin, c.dbMax, c.length, c.tickLength, c.vertical),
                  c.tick);
    }
}

QImage plain(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

constexpr QRgb kGray = 0xFF404040, kColor = 0xFF00FF00, kDark = 0xFF006000, kPeek = 0xFFFFFFFF,
               kBlack = 0xFF000000;

void giveImages(UvMeter& meter, QSize bar, QSize tick) {
    meter.SetImageGray(plain(bar, kGray))
        ->SetImageColor(plain(bar, kColor))
        ->SetImageDark(plain(bar, kDark))
        ->SetImagePeek(plain(tick, kPeek))
        ->SetImagePeekBlack(plain(tick, kBlack));
    // The meter gets the size of the bar, so pixel positions in a grab are positions in the
    // images.
    meter.resize(bar);
}

TEST(UvMeter, PaintsTheLitPartTheTickAndTheMutedLook) {
    UvMeter meter;
    giveImages(meter, QSize(145, 11), QSize(1, 11));
    meter.SetVolume(-15)->SetVolumeMaxTick(-3);
    QImage shot = meter.grab().toImage();
    // 72 columns are lit, 0 to 71, so column 72 is the first gray one.
    EXPECT_EQ(shot.pixel(71, 5), kColor);
    EXPECT_EQ(shot.pixel(72, 5), kGray);
    // -3 dB is 39/54 of the scale, and that share of 145 is 104.7, so the tick is at column 104,
    // well clear of the lit part.
    const int tick = UvMeter::tickPosition(-3, -42, 12, 145, 1, false);
    EXPECT_EQ(shot.pixel(tick, 5), kPeek);

    meter.SetMute(true);
    shot = meter.grab().toImage();
    // Muting swaps the images but moves nothing: the same two columns now show the dark bar and
    // the black tick.
    EXPECT_EQ(shot.pixel(71, 5), kDark);
    EXPECT_EQ(shot.pixel(tick, 5), kBlack);
}

TEST(UvMeter, VerticalBarFillsUpwardEndingAboveTheBottomRow) {
    UvMeter meter;
    giveImages(meter, QSize(10, 252), QSize(10, 1));
    // 100 dB is above the scale and lights 251 rows, 0 to 250. -99 dB is below it, which puts the
    // tick in row 251, the one left unlit.
    meter.SetStyle(UvMeter::UV_VERTICAL)->SetVolume(100)->SetVolumeMaxTick(-99);
    const QImage shot = meter.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 0), kColor);
    EXPECT_EQ(shot.pixel(5, 250), kColor);
    EXPECT_EQ(shot.pixel(5, 251), kPeek);
}

TEST(UvMeter, NullImagesAndOddLevelsPaintSafely) {
    UvMeter meter;
    meter.resize(145, 11);
    // Nothing is compared here; the test passes if each grab returns. 1e308 is finite, but
    // multiplying it by a bar length overflows a double.
    for (double level : {-kInf, kInf, kNaN, 1e308, -1e308}) {
        meter.SetVolume(level)->SetVolumeMaxTick(level);
        meter.grab();
        meter.SetStyle(UvMeter::UV_VERTICAL);
        meter.grab();
        meter.SetStyle(UvMeter::UV_HORIZONTAL);
    }
}

TEST(UvMeter, MeterSkinsHaveTheirSizes) {
    struct Case {
        const char* path;
        QSize size;
    };
    // The bar lengths 145 and 252 and the tick length 1 are the ones the tests above calculate
    // with.
    const Case cases[] = {
        {":/res/transp/AudioMixWnd/uvmeter_h_color.png", {145, 11}},
        {":/res/transp/AudioMixWnd/uvmeter_h_peek.png", {1, 11}},
        {":/res/transp/AudioMixWnd/uvmeter_v_col.png", {10, 252}},
        {":/res/transp/AudioMixWnd/uvmeter_v_peek_black.png", {10, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinCache::instance().image(c.path).size(), c.size) << c.path;
}

} // namespace
