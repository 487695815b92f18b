#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// The small pictures the skins draw on their faces, each in one colour and placed by its centre or
// its box. They leave the painter's pen and brush as they found them.
enum class GlyphDirection { Up, Down };

// A solid triangle pointing up or down, `width` wide and half as high.
void paintTriangleGlyph(QPainter& p, QPointF centre, qreal width, GlyphDirection direction, const QColor& colour);
// An open V pointing down, `width` wide, drawn with a 1.5 px round-capped stroke.
void paintChevronGlyph(QPainter& p, QPointF centre, qreal width, const QColor& colour);
// A lower-case "i" set upright in the box: a round dot over a stem.
void paintInfoGlyph(QPainter& p, const QRectF& box, const QColor& colour);
// Three fader slots with their knobs at different heights, filling the box.
void paintFadersGlyph(QPainter& p, const QRectF& box, const QColor& colour);
// A plus sign filling the box, with a 2 px stroke.
void paintPlusGlyph(QPainter& p, const QRectF& box, const QColor& colour);
// An arrow pointing right, filling the box: a shaft and an open head.
void paintArrowRightGlyph(QPainter& p, const QRectF& box, const QColor& colour);
