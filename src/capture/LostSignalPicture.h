#pragma once

#include <QImage>
#include <QString>

class TextStyle;

// The picture a camera source sends while its device delivers nothing: the text in the style's
// font, size and colour, centred on a black 24-bit RGB picture. The glyph outlines come from the
// font (QPainterPath::addText) and are filled here, with 4 sub-rows a pixel and exact coverage
// along each row, so that no QPainter runs: Qt's raster engine hands large fills to its own thread
// pool, which a thread checker cannot follow.
//
// Needs a QGuiApplication for the font; without one, or for an empty text, the picture is black.
QImage makeLostSignalPicture(const QString& text, const TextStyle& style, int width = 320, int height = 240);
