/*
 * Renders short texts through TextStyle and GenerateTextImageSmoothed and examines the pixels.
 * rowsOf reduces a picture to its first and last painted and dark rows, which shows on which side
 * of the text the shadow falls. The remaining tests cover exact colour, ignored alpha, empty text
 * and the fonts that requested names resolve to.
 */
#include "gui/widgets/TextStyle.h"

#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

const QString kText = QStringLiteral("Broadcast");

// The topmost and bottommost rows holding a pixel darker than mid grey, and those holding any.
struct Rows {
    // -1 means that no such row was found.
    int firstDark = -1, lastDark = -1, firstAny = -1, lastAny = -1;
};

// Scans from the top down, so the first match fixes the first row and later ones keep moving the
// last row.
Rows rowsOf(const QImage& image) {
    Rows rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            if (rows.firstAny < 0)
                rows.firstAny = y;
            rows.lastAny = y;
            // Only red and alpha are read: pure green would count as dark too, and faint edge
            // pixels count as painted but not as dark.
            if (qAlpha(p) > 96 && qRed(p) < 96) {
                if (rows.firstDark < 0)
                    rows.firstDark = y;
                rows.lastDark = y;
            }
        }
    }
    return rows;
}

TEST(TextStyle, ShadowOffsetsShapeTheImage) {
    // The same styles with no shadow room, to measure against.
    const TextStyle plain10(10, QStringLiteral("Arial"), false, true, true, 0xFFFFFFFF, 0, false, 0, 0);
    const QImage plain = plain10.GenerateTextImage(kText);
    ASSERT_FALSE(plain.isNull());

    const QImage colored = TextStyle::style_button_colored.GenerateTextImage(kText);
    EXPECT_EQ(colored.width(), plain.width());
    // Same width but one row more: this shadow is shifted vertically only.
    EXPECT_EQ(colored.height(), plain.height() + 1);
    // The shadow one pixel above the text: dark pixels on the top edge, none on the bottom row.
    const Rows up = rowsOf(colored);
    EXPECT_LT(up.firstDark, rowsOf(plain).firstAny + 1);
    // The bottom row is painted but not dark, so it belongs to the text and not to the shadow.
    EXPECT_LT(up.lastDark, up.lastAny);

    const QImage green = TextStyle::style_status_green.GenerateTextImage(kText);
    EXPECT_EQ(green.height(), plain.height() + 1);
    const Rows down = rowsOf(green);
    // Here the lowest painted row is itself dark, which places the shadow under the text.
    EXPECT_EQ(down.lastDark, down.lastAny);

    const QImage gray = TextStyle::style_label_gray.GenerateTextImage(kText);
    const QImage graySh = TextStyle::style_label_gray_sh.GenerateTextImage(kText);
    EXPECT_EQ(graySh.width(), gray.width() + 1);
    EXPECT_EQ(graySh.height(), gray.height() + 1);
    // If the plain gray text has no dark pixel, its lastDark is -1 and any dark row in the
    // shadowed one passes.
    EXPECT_GT(rowsOf(graySh).lastDark, rowsOf(gray).lastDark);
}

TEST(TextStyle, CertifyStylesRenderAtTheirOwnSize) {
    // Drawn once at 9 pixels, not halved from 18, so the stems keep the pen's exact colour.
    const QImage blue = TextStyle::style_certify_blue.GenerateTextImage(QStringLiteral("certified"));
    ASSERT_FALSE(blue.isNull());
    EXPECT_LE(blue.height(), 12);
    // Needs one fully opaque pixel of exactly this colour; a blended edge pixel does not count.
    bool exact = false;
    for (int y = 0; y < blue.height() && !exact; ++y)
        for (int x = 0; x < blue.width() && !exact; ++x)
            exact = blue.pixel(x, y) == 0xFF0588D4;
    EXPECT_TRUE(exact);
}

TEST(TextStyle, AlphaOfTheColourHasNoEffect) {
    const TextStyle opaque(11, QStringLiteral("Arial"), false, true, true, 0xFFEAC81F, 0xFF000000, true, 1,
                           1);
    // Same RGB as `opaque`, but alpha 0x20 instead of 0xFF for the text and 0x10 instead of 0xFF
    // for the shadow.
    const TextStyle faint(11, QStringLiteral("Arial"), false, true, true, 0x20EAC81F, 0x10000000, true, 1, 1);
    EXPECT_EQ(opaque.GenerateTextImage(kText), faint.GenerateTextImage(kText));
}

TEST(TextStyle, EmptyTextGivesNullImages) {
    EXPECT_TRUE(TextStyle::style_button_white.GenerateTextImage(QString()).isNull());
    EXPECT_TRUE(
        GenerateTextImageSmoothed(QString(), 0, 0, 10, QStringLiteral("Arial"), false, true, 0xFFFFFFFF)
            .isNull());
    const QImage smoothed =
        GenerateTextImageSmoothed(kText, 2, 1, 10, QStringLiteral("Arial"), false, true, 0xFFFFFFFF);
    EXPECT_FALSE(smoothed.isNull());
    // The vertical offset of 1 leaves row 0 empty. A picture with nothing painted gives -1 and
    // fails too.
    EXPECT_EQ(rowsOf(smoothed).firstAny >= 1, true);
}

TEST(ToolkitFonts, NamesTheCodeUsesResolveToTheBundledFaces) {
    // QFontInfo reports the font actually matched, whereas QFont::family() would only repeat the
    // requested name.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(QFontInfo(QFont(QStringLiteral("DS-Digital"))).family().startsWith(QStringLiteral("DSEG7")))
        << QFontInfo(QFont(QStringLiteral("DS-Digital"))).family().toStdString();
}

} // namespace
