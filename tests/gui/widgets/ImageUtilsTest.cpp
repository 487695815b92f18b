/*
 * Checks image resizing, window face composition, file name cleaning and the skin caches. The
 * resizing tests work on a picture whose pixels encode their own coordinates, so a result can be
 * traced back to the source column or row it was copied from and compared with a list of expected
 * rows. The cache tests share one SkinCache instance with whatever else runs in the process, so
 * they depend on what has been looked up or cleared before.
 */
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/SkinCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every pixel names its own place: x in bits 12 to 23, y in bits 0 to 11. The alpha varies too, so
// a round trip through premultiplied pixels would show.
QImage coordinateImage(int width, int height) {
    // The alpha runs from 0x40 to 0xFF and so is never zero. The pixel at x 93, y 5 gets alpha
    // 0x40 + 98 = 0xA2 and becomes 0xA205D005. Twelve bits per coordinate leave room for sizes up
    // to 4096.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (uint(0x40 + (x + y) % 0xC0) << 24) | uint(x) << 12 | uint(y));
    return image;
}

// The shift leaves the alpha above the twelve bits of x, and the mask removes it.
int sourceX(QRgb pixel) {
    return int(pixel >> 12) & 0xFFF;
}

int sourceY(QRgb pixel) {
    return int(pixel) & 0xFFF;
}

// The source row each target row came from, read in column 40 (inside every stretched band).
std::vector<int> sourceRows(const QImage& image, int column = 40) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        rows.push_back(sourceY(image.pixel(column, y)));
    return rows;
}

// Both ends are included, so range(0, 63) has 64 values.
std::vector<int> range(int from, int to) {
    std::vector<int> values;
    for (int v = from; v <= to; ++v)
        values.push_back(v);
    return values;
}

TEST(NineSlice, SourceSizeGivesTheSourceBack) {
    const QImage source = coordinateImage(67, 20);
    EXPECT_EQ(ImageCroppingResize(source, 67, 20, 6, 6), source);
}

TEST(NineSlice, WiderTargetKeepsSixColumnsEachSideAndStretchesOnlyTheInside) {
    const QImage source = coordinateImage(100, 26);
    // The borders of 6 leave source columns 6 to 93, which is 88 columns, to fill target columns 6
    // to 153, which is 148.
    const QImage wide = ImageCroppingResize(source, 160, 26, 6, 6);
    ASSERT_EQ(wide.size(), QSize(160, 26));
    for (int y = 0; y < 26; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(wide.pixel(x, y), source.pixel(x, y));
            EXPECT_EQ(wide.pixel(154 + x, y), source.pixel(94 + x, y));
        }
        // Source columns may repeat but must not run backwards or reach into the borders. The
        // check after the loop makes sure the stretch gets as far as column 93.
        int previous = 6;
        for (int x = 6; x < 154; ++x) {
            const int from = sourceX(wide.pixel(x, y));
            EXPECT_GE(from, previous);
            EXPECT_LE(from, 93);
            EXPECT_EQ(sourceY(wide.pixel(x, y)), y);
            previous = from;
        }
        EXPECT_EQ(previous, 93);
    }
}

TEST(NineSlice, BordersOutsideTheContractStayInsideTheImages) {
    const QImage source = coordinateImage(20, 20);
    // The four borders add up to 50, while the source's width and height together make 40, so they
    // cannot all fit. With debug assertions on, the call must die with a message naming the
    // nine-slice; with NDEBUG the block simply runs, and the result must still have the requested
    // size.
    EXPECT_DEBUG_DEATH(
        {
            const QImage result = ImageCroppingResize(source, 12, 30, 10, 15, 10, 15);
            EXPECT_EQ(result.size(), QSize(12, 30));
        },
        "nine-slice");
    EXPECT_TRUE(ImageCroppingResize(QImage(), 30, 30, 6, 6).isNull());
}

class WindowImage : public ::testing::Test {
protected:
    QImage background = coordinateImage(147, 149);
    QImage logo = [] {
        QImage image(155, 24, QImage::Format_ARGB32);
        // Solid magenta cannot be mistaken for the background: with x at most 146, a background
        // pixel's red byte is at most 9.
        image.fill(0xFFFF00FF);
        return image;
    }();
};

TEST_F(WindowImage, PanelOf34KeepsBothBandsUnscaled) {
    const QImage face = PrepareWindowImage(background, logo, 396, 246, 34);
    ASSERT_EQ(face.size(), QSize(396, 246));
    // Column 20 lies left of the logo, which covers columns 37 to 191. The default column 40 would
    // read logo pixels in rows 33 to 56.
    const std::vector<int> rows = sourceRows(face, 20);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 64), range(0, 63));
    // The bottom band is the last 64 of the 149 source rows, so it starts at row 85.
    EXPECT_EQ(std::vector<int>(rows.end() - 64, rows.end()), range(85, 148));
}

TEST_F(WindowImage, PanelOf64StretchesThePlainRowsOnly) {
    const QImage face = PrepareWindowImage(background, logo, 396, 246, 64);
    const std::vector<int> rows = sourceRows(face, 20);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 64), range(0, 63));
    // A panel 30 higher than 34 makes the bottom band 64 + 30 = 94 rows high. Two rows at its top
    // and 34 at its bottom are copied as they are, and the 58 between them are filled from the 28
    // source rows 87 to 114.
    const std::vector<int> band(rows.end() - 94, rows.end());
    EXPECT_EQ(std::vector<int>(band.begin(), band.begin() + 2), range(85, 86));
    EXPECT_EQ(std::vector<int>(band.end() - 34, band.end()), range(115, 148));
    const std::vector<int> stretched(band.begin() + 2, band.end() - 34);
    ASSERT_EQ(stretched.size(), 58u);
    // Each of the 28 plain rows appears, in order.
    std::vector<int> distinct;
    // Collapses runs of equal rows. A row that was skipped, or that came back later, would make
    // the list differ from the plain range.
    for (const int row : stretched)
        if (distinct.empty() || distinct.back() != row)
            distinct.push_back(row);
    EXPECT_EQ(distinct, range(87, 114));
}

TEST_F(WindowImage, LogoLandsAt37By33WhateverTheSize) {
    for (const QSize size : {QSize(317, 222), QSize(740, 554)}) {
        const QImage face = PrepareWindowImage(background, logo, size.width(), size.height(), 45);
        EXPECT_EQ(face.pixel(37, 33), 0xFFFF00FFu);
        // The logo is 155 by 24, so its last pixel is 154 to the right of and 23 below its first.
        // Together with the neighbours checked below this also rules out scaling or a shift by one
        // pixel.
        EXPECT_EQ(face.pixel(37 + 154, 33 + 23), 0xFFFF00FFu);
        EXPECT_NE(face.pixel(36, 33), 0xFFFF00FFu);
        EXPECT_NE(face.pixel(37, 32), 0xFFFF00FFu);
    }
}

TEST(HeightByCropping, RowsFollowTheMiddleRowRule) {
    struct Case {
        const char* name;
        int newHeight;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"same height", 10, range(0, 9)},
        {"grow repeats the middle row", 14, {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 6, 7, 8}},
        {"even shrink drops the last row", 6, {0, 1, 2, 3, 7, 8}},
        {"odd shrink keeps it", 7, {0, 1, 2, 3, 7, 8, 9}},
        {"one row", 1, {0}},
    };
    const QImage source = coordinateImage(50, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage result = resizeImageHeightByCropping(source, c.newHeight);
        ASSERT_EQ(result.size(), QSize(50, c.newHeight));
        EXPECT_EQ(sourceRows(result), c.rows);
        // The row list reads the vertical coordinate in column 40. Comparing whole pixels in the
        // last column shows that the copy reaches the right edge with its alpha unchanged.
        for (int y = 0; y < result.height(); ++y)
            EXPECT_EQ(result.pixel(49, y), source.pixel(49, c.rows[size_t(y)]));
    }
    EXPECT_TRUE(resizeImageHeightByCropping(source, 0).isNull());
}

TEST(FileNames, ForbiddenCharactersAreReplaced) {
    QString name = QStringLiteral("show 12/03 at 10:30 <live>?");
    // The string is changed in place, one replacement per forbidden character, so its length stays
    // the same; spaces are kept.
    ReplaceInvalidFileNameSymbols(name, QLatin1Char('_'));
    EXPECT_EQ(name, QStringLiteral("show 12_03 at 10_30 _live__"));
}

TEST(SkinCache, MissingSkinIsNullAndLoggedOnce) {
    // The path must be one that nothing in the process has asked for earlier, since the shared
    // cache would have logged it then and the captured output would lack the line.
    const QString path = QStringLiteral(":/res/transp/no/such/skin.png");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SkinCache::instance().image(path).isNull());
    EXPECT_TRUE(SkinCache::instance().image(path).isNull());
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string line = "skin image not found: :/res/transp/no/such/skin.png";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searching again from one character past the first match finds a second copy of the line if
    // there is one.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    EXPECT_EQ(SkinCache::instance().image(QStringLiteral(":/res/transp/button/button.png")).size(),
              QSize(67, 20));
}

// A composed picture is made once, may look skins up while it is made, and clear() forgets it.
TEST(SkinCache, ComposedPictureIsMadeOnceUntilCleared) {
    SkinCache& skins = SkinCache::instance();
    int made = 0;
    const auto compose = [&made, &skins] {
        ++made;
        return skins.image(QStringLiteral(":/res/transp/button/button.png")).mirrored();
    };
    const QImage first = skins.composed(QStringLiteral("test composition"), compose);
    EXPECT_EQ(first.size(), QSize(67, 20));
    // Equal data addresses show that the second call returned the stored picture, not an equal one
    // made anew.
    EXPECT_EQ(skins.composed(QStringLiteral("test composition"), compose).constBits(), first.constBits());
    EXPECT_EQ(made, 1);
    skins.clear();
    skins.composed(QStringLiteral("test composition"), compose);
    EXPECT_EQ(made, 2);
}

// Any picture gets an equal copy, made again when the picture changes.
TEST(PremultipliedCopy, CopyFollowsThePicture) {
    const QImage skin = SkinCache::instance().image(QStringLiteral(":/res/transp/button/button.png"));
    // Makes sure the skin is not premultiplied to begin with, so the conversion has something to
    // do.
    ASSERT_EQ(skin.format(), QImage::Format_ARGB32);
    PremultipliedCopy first;
    EXPECT_EQ(first.of(skin), skin.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QImage drawn = coordinateImage(8, 8);
    EXPECT_EQ(first.of(drawn), drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Same QImage object, new content: a copy remembered for the object alone would now be out of
    // date.
    drawn.setPixel(0, 0, 0x80FFFFFF);
    EXPECT_EQ(first.of(drawn), drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

} // namespace
