/*
 * Draws small one-colour pictures from plain lines, paths and ellipses, with positions computed
 * from the centre or box passed in. Each function brackets its changes with save and restore, so a
 * caller can draw one in the middle of its own painting. None sets a render hint: smooth edges
 * depend on the caller having antialiasing on.
 */
#include "gui/skins/SkinGlyphs.h"

#include <QPainter>
#include <QPainterPath>

void paintTriangleGlyph(QPainter& p, QPointF centre, qreal width, GlyphDirection direction, const QColor& colour) {
    const qreal half = width / 2;
    // The sign of rise flips the triangle about its centre. For width 8 pointing up, rise is -2:
    // the base lies 2 below the centre and the tip 2 above.
    const qreal rise = direction == GlyphDirection::Up ? -half / 2 : half / 2;
    QPainterPath triangle;
    triangle.moveTo(centre.x() - half, centre.y() - rise);
    triangle.lineTo(centre.x() + half, centre.y() - rise);
    triangle.lineTo(centre.x(), centre.y() + rise);
    triangle.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(triangle);
    p.restore();
}

void paintChevronGlyph(QPainter& p, QPointF centre, qreal width, const QColor& colour) {
    const qreal half = width / 2;
    p.save();
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QList<QPointF>{{centre.x() - half, centre.y() - half / 2},
                                  {centre.x(), centre.y() + half / 2},
                                  {centre.x() + half, centre.y() - half / 2}});
    p.restore();
}

void paintInfoGlyph(QPainter& p, const QRectF& box, const QColor& colour) {
    const qreal stem = box.width() * 0.4;
    const qreal x = box.center().x() - stem / 2;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // In a 5 x 10 box the stem is 2 wide and the dot 2.4, a little wider so that it still reads as
    // round. The dot ends at 2.4 and the stem starts at 3.6, which leaves a gap of 1.2.
    p.drawEllipse(QRectF(x - 0.2, box.top(), stem + 0.4, stem + 0.4));
    p.drawRoundedRect(QRectF(x, box.top() + box.height() * 0.36, stem, box.height() * 0.64), 0.6, 0.6);
    p.restore();
}

void paintFadersGlyph(QPainter& p, const QRectF& box, const QColor& colour) {
    const qreal knobs[] = {0.65, 0.25, 0.5}; // of the height, from the top
    p.save();
    for (int i = 0; i < 3; ++i) {
        // Each slot stands in the middle of its third of the box: at 2.5, 7.5 and 12.5 for a width
        // of 15.
        const qreal x = box.left() + box.width() * (i + 0.5) / 3;
        QColor slot = colour;
        slot.setAlphaF(colour.alphaF() * 0.55);
        p.setPen(QPen(slot, 1));
        p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const qreal y = box.top() + box.height() * knobs[i];
        p.drawRoundedRect(QRectF(x - 2, y - 1.5, 4, 3), 0.8, 0.8);
    }
    p.restore();
}

void paintPlusGlyph(QPainter& p, const QRectF& box, const QColor& colour) {
    p.save();
    // The flat cap ends the strokes exactly at the box; a round or square one would stick out by 1
    // px.
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    const QPointF centre = box.center();
    p.drawLine(QPointF(box.left(), centre.y()), QPointF(box.right(), centre.y()));
    p.drawLine(QPointF(centre.x(), box.top()), QPointF(centre.x(), box.bottom()));
    p.restore();
}

void paintArrowRightGlyph(QPainter& p, const QRectF& box, const QColor& colour) {
    const qreal y = box.center().y();
    const qreal head = box.height() / 2;
    p.save();
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The shaft stops 0.5 short so that its round cap stays within the rounded tip of the head.
    p.drawLine(QPointF(box.left(), y), QPointF(box.right() - 0.5, y));
    p.drawPolyline(QList<QPointF>{{box.right() - head, y - head}, {box.right(), y}, {box.right() - head, y + head}});
    p.restore();
}
