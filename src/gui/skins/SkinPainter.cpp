/*
 * Paints the picture of one skin row into a new transparent image. paintSkin makes the image and
 * an antialiasing painter, then picks a paint function by the row's kind; that function takes its
 * size and colours from the same row. The painter serves a single picture, so these functions may
 * leave pen, brush, scale or hints changed. Functions that draw on top of another's result, such
 * as the buttons with a glyph, must call the shared face first. Some coordinates are fixed, so
 * such a row's size has to suit them.
 */
#include "gui/skins/SkinPainter.h"

#include "gui/skins/SkinGlyphs.h"
#include "gui/skins/SkinTable.h"
#include "gui/skins/SkinWordMark.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Window faces keep a soft shadow of this width on every side, inside the 34-pixel borders the
// nine-slice keeps unscaled.
constexpr int kShadow = 28;

// The word mark's size: its capitals (0.729 of the size in this face) are 13 px high on the 24 px icon.
constexpr int kWordMarkPixels = 18;

// Scroll bars may be narrower than their pictures, which they centre: the arrows, track and handle
// keep to the middle columns at most this wide.
constexpr int kScrollFace = 15;

QColor colour(QRgb argb) {
    return QColor::fromRgba(argb);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The 28 rectangles lie inside each other and their alpha grows from 1 to 10. A pixel further in
// is covered by more of them, so the darkness builds up towards the window body.
void paintShadow(QPainter& p, int width, int height) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kShadow; ++i) {
        p.setBrush(QColor(0, 0, 0, 1 + i / 3));
        p.drawPath(roundedRect(QRectF(i, i, width - 2 * i, height - 2 * i), 5));
    }
}

// The frame shared by the dialog background and the waiting window: shadow, caption band down to
// row 63, the body, and a separator line on row 86.
void paintWindowFrame(QPainter& p, const SkinRow& row) {
    paintShadow(p, row.width, row.height);
    const QRectF body(kShadow, kShadow, row.width - 2 * kShadow, row.height - 2 * kShadow);
    p.save();
    // The clip rounds the corners of the square fills below; restore removes it again, so a caller
    // that fills the body must set its own.
    p.setClipPath(roundedRect(body, 5));
    p.fillRect(body, colour(row.fill));
    QLinearGradient caption(0, kShadow, 0, 64);
    caption.setColorAt(0, QColor(0x1D, 0x20, 0x24));
    caption.setColorAt(1, QColor(0x25, 0x28, 0x2D));
    p.fillRect(QRectF(kShadow, kShadow, body.width(), 64 - kShadow), caption);
    // Drawn after the caption because it covers the last row of that gradient, which runs from row
    // 28 to row 63.
    p.fillRect(QRectF(kShadow, 63, body.width(), 1), QColor(0x0B, 0x0C, 0x0E));
    p.restore();
}

// Adds to the shared frame the separator on row 86 and the flat panel below it; the waiting window
// gets neither.
void paintWindowBackground(QPainter& p, const SkinRow& row) {
    paintWindowFrame(p, row);
    const QRectF body(kShadow, kShadow, row.width - 2 * kShadow, row.height - 2 * kShadow);
    p.save();
    // Needed a second time because the frame has dropped its clip, and the panel reaches the
    // body's rounded bottom corners.
    p.setClipPath(roundedRect(body, 5));
    // Rows 87 to 114 stretch to fit the button panel: they must stay plain from top to bottom.
    p.fillRect(QRectF(kShadow, 86, body.width(), 1), QColor(0x1F, 0x22, 0x26));
    // QRectF::bottom() is top plus height, so the fill ends exactly at the body's edge: in a 400
    // px high row it runs from 87 to 372.
    p.fillRect(QRectF(kShadow, 87, body.width(), body.bottom() - 87), QColor(0x33, 0x37, 0x3D));
    p.restore();
}

void paintLogo(QPainter& p, const SkinRow& row) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour(row.accent));
    p.drawPath(roundedRect(QRectF(0, 0, 24, 24), 5));
    QPainterPath play;
    play.moveTo(9, 6);
    play.lineTo(18, 12);
    play.lineTo(9, 18);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    // The name, its capitals centred on the icon's middle row.
    const QPainterPath word = wordMarkPath(QStringLiteral("Ostrivane"), kWordMarkPixels, 0.6);
    p.setBrush(colour(row.fill));
    // Subtracting the left bound makes the first letter's ink start at x = 31, 7 px after the
    // icon, whatever space the letter carries in front. The vertical shift is 12 + 18 * 0.729 / 2
    // = 18.56, half a capital's height below the icon's middle row.
    p.drawPath(word.translated(31 - word.boundingRect().left(), 12 + kWordMarkPixels * 0.729 / 2));
}

void paintEdit(QPainter& p, const SkinRow& row) {
    p.fillRect(0, 0, row.width, row.height, colour(row.fill));
    const QColor dark(0x0E, 0x0F, 0x11);
    p.fillRect(0, 0, row.width, 2, dark);
    p.fillRect(0, 0, 2, row.height, dark);
    // Drawn after the dark left edge, so it takes the bottom left corner. The right edge starts at
    // row 2 and leaves the dark top edge whole; together they make the field look sunken.
    p.fillRect(0, row.height - 1, row.width, 1, colour(row.accent));
    p.fillRect(row.width - 1, 2, 1, row.height - 2, colour(row.accent));
}

void paintButton(QPainter& p, const SkinRow& row, qreal radius = 4) {
    // Plain between rows 6 and height - 7 so a taller button shows no steps.
    const QColor fill = colour(row.fill);
    QLinearGradient face(0, 0, 0, row.height);
    face.setColorAt(0, fill.lighter(125));
    // The shading is confined to 6 rows at either end: for a height of 24 the stops are 0.25 and
    // 0.75. The height must not be below 6, or the stops leave the range 0 to 1 that a gradient
    // accepts.
    face.setColorAt(6.0 / row.height, fill);
    face.setColorAt(1.0 - 6.0 / row.height, fill);
    face.setColorAt(1, fill.darker(125));
    p.setPen(QPen(colour(row.accent), 1));
    p.setBrush(face);
    // The half-pixel inset centres the 1 px pen on the outermost pixels, which keeps the outline
    // sharp and inside the picture.
    p.drawPath(roundedRect(QRectF(0.5, 0.5, row.width - 1, row.height - 1), radius));
}

void paintCloseCross(QPainter& p, const SkinRow& row) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour(row.fill));
    // The disc's centre is (9, 9.5), and the cross runs 3 px from it in each direction. The info
    // button uses the same disc, and so does the minimize button at a width of 18, so the three
    // line up side by side.
    p.drawEllipse(QRectF(1, 1.5, 16, 16));
    p.setPen(QPen(colour(row.accent), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6.5), QPointF(12, 12.5));
    p.drawLine(QPointF(12, 6.5), QPointF(6, 12.5));
}

// The scale also applies to the outline's pen, and it stays on the painter, so nothing meant in
// picture pixels may be drawn after it.
void paintWarningIcon(QPainter& p, const SkinRow& row) {
    // Drawn for 31 x 28 pixels and scaled to the row's size, so a small icon shows the whole sign.
    p.scale(row.width / 31.0, row.height / 28.0);
    QPainterPath triangle;
    triangle.moveTo(15.5, 1);
    triangle.lineTo(30, 27);
    triangle.lineTo(1, 27);
    triangle.closeSubpath();
    p.setPen(QPen(colour(row.fill).darker(140), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour(row.fill));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour(row.accent));
    // The bar and the dot are both 3 wide from x = 14, which centres them on 15.5, under the
    // triangle's tip.
    p.drawPath(roundedRect(QRectF(14, 9, 3, 11), 1));
    p.drawEllipse(QRectF(14, 21.5, 3, 3));
}

void paintWaitingFace(QPainter& p, const SkinRow& row) {
    paintWindowFrame(p, row);
    // The track under the progress bar, which sits at (48, 84) with 301 x 20 pixels.
    p.setPen(QPen(QColor(0x0B, 0x0C, 0x0E), 1));
    p.setBrush(colour(row.accent));
    // The 1 px outline leaves a clear interior from (47, 83) to (350, 105). The bar covers (48,
    // 84) to (349, 104), so 1 px of the track shows all round it.
    p.drawPath(roundedRect(QRectF(46.5, 82.5, 304, 23), 4));
}

void paintProgressBar(QPainter& p, const SkinRow& row) {
    QLinearGradient bar(0, 0, 0, row.height);
    bar.setColorAt(0, colour(row.accent));
    bar.setColorAt(0.5, colour(row.fill));
    bar.setColorAt(1, colour(row.fill).darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawPath(roundedRect(QRectF(0, 0, row.width, row.height), 3));
}

// The square follows the row's size but the play mark does not: its middle is at y = 16, which is
// centred in a picture 32 px high.
void paintWindowIcon(QPainter& p, const SkinRow& row) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour(row.fill));
    p.drawPath(roundedRect(QRectF(1, 1, row.width - 2, row.height - 2), 7));
    QPainterPath play;
    play.moveTo(12, 8);
    play.lineTo(24, 16);
    play.lineTo(12, 24);
    play.closeSubpath();
    p.setBrush(colour(row.accent));
    p.drawPath(play);
}

void paintCertifiedMark(QPainter& p, const SkinRow& row) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour(row.fill));
    p.drawPath(roundedRect(QRectF(0, 0, row.width, row.height), 3));
    // The tick stays left of x = 20, where the word begins.
    p.setPen(QPen(colour(row.accent), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal mid = row.height / 2.0;
    // Only the tick's height follows the row: at 20 px the points lie at y = 10, 13 and 6.5.
    p.drawPolyline(QList<QPointF>{{5, mid}, {8, mid + 3}, {14, mid - 3.5}});
}

void paintCheckBox(QPainter& p, const SkinRow& row, bool ticked) {
    p.setPen(QPen(colour(row.accent), 1));
    p.setBrush(colour(row.fill));
    // The outline falls on whole pixels and leaves a 2 px transparent margin on each side.
    p.drawPath(roundedRect(QRectF(2.5, 2.5, row.width - 5, row.height - 5), 2));
    if (ticked) {
        p.setPen(QPen(colour(row.accent), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal mid = row.height / 2.0;
        p.drawPolyline(QList<QPointF>{{5, mid}, {7.5, mid + 2.5}, {12, mid - 3}});
    }
}

void paintMeterBar(QPainter& p, const SkinRow& row) {
    // Horizontal bars fill to the right, vertical ones upward.
    const bool horizontal = row.width >= row.height;
    // The gradient runs from the empty end to the full one. A 10 x 100 bar starts at (0, 100) and
    // ends at (0, 0), so the fill colour is at the bottom and the accent at the top. A square
    // picture counts as horizontal.
    QLinearGradient bar(0, horizontal ? 0 : row.height, horizontal ? row.width : 0, 0);
    bar.setColorAt(0, colour(row.fill));
    bar.setColorAt(1, colour(row.accent));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, row.width, row.height), bar);
}

void paintRoundButton(QPainter& p, const SkinRow& row) {
    // The inset is half of the 3 px pen, so the rim just touches the picture's edge.
    const QRectF disc(1.5, 1.5, row.width - 3, row.height - 3);
    QRadialGradient face(disc.center().x(), disc.top() + disc.height() * 0.3, disc.width() * 0.7);
    face.setColorAt(0, colour(row.fill).lighter(130));
    face.setColorAt(1, colour(row.fill).darker(140));
    p.setPen(QPen(colour(row.accent), 3));
    p.setBrush(face);
    p.drawEllipse(disc);
    p.setPen(QPen(colour(row.accent).lighter(150), 2));
    p.setBrush(Qt::NoBrush);
    // The inner ring lies 12 px inside the disc, so the picture must be larger than 27 px each way
    // for it to have any size.
    p.drawEllipse(disc.adjusted(12, 12, -12, -12));
}

// Builds a five-pointed star from ten corners, 36 degrees apart, starting at the top. Even corners
// lie on the outer radius and odd ones at 0.45 of it, which forms the notches.
QPainterPath starPath(const QPointF& centre, qreal outer) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? outer * 0.45 : outer;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    return star;
}

// A fill with zero alpha means a star without a disc, which may then use the full box. In a 20 px
// picture the star's radius is 9.5 alone, but 19 * 0.36 = 6.84 on a disc, so that its points stay
// inside.
void paintStar(QPainter& p, const SkinRow& row) {
    const QRectF box(0.5, 0.5, row.width - 1, row.height - 1);
    p.setPen(Qt::NoPen);
    if (qAlpha(row.fill)) {
        p.setBrush(colour(row.fill));
        p.drawEllipse(box);
    }
    p.setBrush(colour(row.accent));
    p.drawPath(starPath(box.center(), std::min(box.width(), box.height()) * (qAlpha(row.fill) ? 0.36 : 0.5)));
}

void paintMinimizeBar(QPainter& p, const SkinRow& row) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour(row.fill));
    // The width serves for both diameters, so the disc stays round in a picture that is higher
    // than wide. The bar lies 2 px below the disc's centre.
    p.drawEllipse(QRectF(1, 1.5, row.width - 2, row.width - 2));
    p.setPen(QPen(colour(row.accent), 2, Qt::SolidLine, Qt::RoundCap));
    const qreal y = 1.5 + (row.width - 2) / 2.0 + 2;
    p.drawLine(QPointF(5.5, y), QPointF(row.width - 5.5, y));
}


void paintInfoButton(QPainter& p, const SkinRow& row) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour(row.fill));
    p.drawEllipse(QRectF(1, 1.5, 16, 16));
    paintInfoGlyph(p, QRectF(6.5, 4.5, 5, 10), colour(row.accent));
}

void paintMixerButton(QPainter& p, const SkinRow& row) {
    paintButton(p, row);
    // A 22 px button gives a side of 15, which puts the 4 px knobs 5 px apart, so neighbours do
    // not touch. The side must stay positive, so the button has to be larger than 7 px.
    const qreal side = std::min(row.width, row.height) - 7;
    paintFadersGlyph(p, QRectF((row.width - side) / 2, (row.height - side) / 2, side, side), colour(row.glyph));
}

void paintArrowButton(QPainter& p, const SkinRow& row, GlyphDirection direction) {
    // Small step buttons stay square enough to read as buttons, with an arrow as large as they hold.
    paintButton(p, row, std::min(4.0, std::min(row.width, row.height) / 4.0));
    // At 12 px, half the side would be 6, so the arrow is held at 7 to stay legible; at 20 px it
    // is 10.
    const qreal width = std::max(7.0, std::min(row.width, row.height) * 0.5);
    paintTriangleGlyph(p, QPointF(row.width / 2.0, row.height / 2.0), width, direction, colour(row.glyph));
}

void paintComboFace(QPainter& p, const SkinRow& row) {
    paintButton(p, row);
    const qreal x = row.width - 27;
    // A dark and a light translucent column side by side look like a groove on a face of any
    // colour. They part off the last 27 px, whose middle, 13.5 from the right, is where the
    // chevron sits.
    p.fillRect(QRectF(x, 4, 1, row.height - 8), QColor(0, 0, 0, 90));
    p.fillRect(QRectF(x + 1, 4, 1, row.height - 8), QColor(255, 255, 255, 28));
    paintChevronGlyph(p, QPointF(row.width - 13.5, row.height / 2.0 + 0.5), row.height >= 26 ? 9 : 8,
                      colour(row.glyph));
}

// The columns the scroll bar's pictures draw in.
QRectF scrollFace(const SkinRow& row) {
    const int width = std::min(row.width, kScrollFace);
    // The integer division keeps the face on whole pixels, so the later toRect() loses nothing: a
    // width of 18 gives columns 1 to 15. A bar of 15 px or less is used in full.
    return QRectF((row.width - width) / 2, 0, width, row.height);
}

void paintScrollArrow(QPainter& p, const SkinRow& row, GlyphDirection direction) {
    const QRectF face = scrollFace(row);
    // A pixel apart from the track, the rounded corners at the bar's end.
    const QRectF button = direction == GlyphDirection::Up ? face.adjusted(0.5, 0.5, -0.5, -1.5)
                                                          : face.adjusted(0.5, 1.5, -0.5, -0.5);
    p.save();
    // Moves the origin to the button's corner so that the gradient and the outline can start at 0.
    // The restore must come before the triangle, whose centre is given in picture coordinates.
    p.translate(button.topLeft());
    p.setPen(QPen(colour(row.accent), 1));
    QLinearGradient fill(0, 0, button.width(), 0);
    fill.setColorAt(0, colour(row.fill).lighter(115));
    fill.setColorAt(1, colour(row.fill).darker(110));
    p.setBrush(fill);
    p.drawPath(roundedRect(QRectF(0, 0, button.width(), button.height()), 3));
    p.restore();
    paintTriangleGlyph(p, button.center(), 7, direction, colour(row.glyph));
}

void paintScrollTrack(QPainter& p, const SkinRow& row) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect face = scrollFace(row).toRect();
    p.fillRect(face, colour(row.fill));
    p.fillRect(QRect(face.left(), 0, 1, row.height), colour(row.accent));
    // QRect::right() is the last column itself, not the one after it: a 15 px face has its rims on
    // columns 0 and 14.
    p.fillRect(QRect(face.right(), 0, 1, row.height), colour(row.accent));
}

void paintScrollHandle(QPainter& p, const SkinRow& row) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // Inside the track's rims; the same in every row, so a handle of any length shows no seam.
    const QRect face = scrollFace(row).toRect().adjusted(1, 0, -1, 0);
    // The + 1 turns the last column's index into the face's outer edge, so the gradient spans its
    // full width. It runs across the handle only, which keeps the rows alike.
    QLinearGradient fill(face.left(), 0, face.right() + 1, 0);
    fill.setColorAt(0, colour(row.fill).lighter(125));
    fill.setColorAt(0.45, colour(row.fill));
    fill.setColorAt(1, colour(row.fill).darker(120));
    p.fillRect(face, fill);
    p.fillRect(QRect(face.left(), 0, 1, row.height), colour(row.accent));
    p.fillRect(QRect(face.right(), 0, 1, row.height), colour(row.accent));
    // A grip line down the middle.
    QColor grip = colour(row.glyph);
    grip.setAlphaF(grip.alphaF() * 0.25);
    p.fillRect(QRect(face.center().x(), 0, 1, row.height), grip);
}

} // namespace

// The row needs a positive width and height, since QImage is null otherwise and cannot be painted
// on. A kind without a case leaves the image fully transparent.
QImage paintSkin(const SkinRow& row) {
    QImage image(row.width, row.height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and most pictures leave some of theirs undrawn, so they
    // must be cleared to transparent first.
    image.fill(0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
    case SkinKind::WindowBackground:
        paintWindowBackground(p, row);
        break;
    case SkinKind::Logo:
        paintLogo(p, row);
        break;
    case SkinKind::Edit:
        // The edit's frame is made of whole-pixel rectangles, which need no smoothing.
        p.setRenderHint(QPainter::Antialiasing, false);
        paintEdit(p, row);
        break;
    case SkinKind::Button:
        paintButton(p, row);
        break;
    case SkinKind::CloseCross:
        paintCloseCross(p, row);
        break;
    case SkinKind::WarningIcon:
        paintWarningIcon(p, row);
        break;
    case SkinKind::WaitingFace:
        paintWaitingFace(p, row);
        break;
    case SkinKind::ProgressBar:
        paintProgressBar(p, row);
        break;
    case SkinKind::WindowIcon:
        paintWindowIcon(p, row);
        break;
    case SkinKind::CertifiedMark:
        paintCertifiedMark(p, row);
        break;
    case SkinKind::CheckBoxOff:
    case SkinKind::CheckBoxOn:
        paintCheckBox(p, row, row.kind == SkinKind::CheckBoxOn);
        break;
    case SkinKind::RoundButton:
        paintRoundButton(p, row);
        break;
    case SkinKind::Star:
        paintStar(p, row);
        break;
    case SkinKind::MinimizeBar:
        paintMinimizeBar(p, row);
        break;
    case SkinKind::MeterBar:
        paintMeterBar(p, row);
        break;
    case SkinKind::InfoButton:
        paintInfoButton(p, row);
        break;
    case SkinKind::MixerButton:
        paintMixerButton(p, row);
        break;
    case SkinKind::UpButton:
        paintArrowButton(p, row, GlyphDirection::Up);
        break;
    case SkinKind::DownButton:
        paintArrowButton(p, row, GlyphDirection::Down);
        break;
    case SkinKind::ComboFace:
        paintComboFace(p, row);
        break;
    case SkinKind::ScrollUp:
        paintScrollArrow(p, row, GlyphDirection::Up);
        break;
    case SkinKind::ScrollDown:
        paintScrollArrow(p, row, GlyphDirection::Down);
        break;
    case SkinKind::ScrollTrack:
        paintScrollTrack(p, row);
        break;
    case SkinKind::ScrollHandle:
        paintScrollHandle(p, row);
        break;
    case SkinKind::PlusIcon:
        paintPlusGlyph(p, QRectF(2, 2, row.width - 4, row.height - 4), colour(row.accent));
        break;
    case SkinKind::ArrowIcon:
        // The inset leaves room for the 1.6 px stroke, which reaches 0.8 beyond its path. A 16 x
        // 16 row gets a head of 5.5, whose arms start at x = 9.
        paintArrowRightGlyph(p, QRectF(1.5, 2.5, row.width - 3, row.height - 5), colour(row.accent));
        break;
    }
    return image;
}
