#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <string>

class QPainter;

// Skin image utilities: nine-slice scaling and the images built on it, plus a few small text
// helpers the windows share. Pure functions of their arguments unless said otherwise; images are
// built when a widget's size or skin changes, never in a paint event.

// Nine-slice scaling by nearest neighbour: the corners keep their pixels, the edges stretch along
// one axis, the centre along both. Borders are in source pixels, positive, left + right narrower
// than source and target, top + bottom lower than both. Borders outside that assert in debug
// builds and are cut to fit in release builds. The result has the source's pixel format; a null
// source gives a null image.
QImage ImageCroppingResize(const QImage& source, int width, int height, int left, int top, int right,
                           int bottom);
QImage ImageCroppingResize(const QImage& source, int width, int height, int horizontalBorder,
                           int verticalBorder);

// The standard dialog background at width x height with a button panel of the given height (at
// least 6) and the logo. The first form uses the shared skins; the second takes them as arguments.
QImage PrepareWindowImage(int width, int height, int panel);
QImage PrepareWindowImage(const QImage& background, const QImage& logo, int width, int height, int panel);
// Draws the logo unscaled with its top-left corner at (37, 33).
void PrepareWindowPutlogo(QImage& image);
void PrepareWindowPutlogo(QImage& image, const QImage& logo);
// The edit-field background at width x height.
QImage PrepareGrayEditImage(int width, int height);

// A copy with the new height: the rows down to the middle row m = min(h / 2, newHeight / 2) stay,
// row m repeats to fill a gap, and the last m source rows follow while they fit.
QImage resizeImageHeightByCropping(const QImage& source, int newHeight);

// Draws the whole image scaled into (x, y, width, height) with the painter's current settings.
void DrawImageScaled(QPainter& painter, const QImage& image, int x, int y, int width, int height);
// The keyboard focus of a skinned control: a light rounded ring just inside area.
void DrawFocusRing(QPainter& painter, const QRect& area);

// The source's left columns and right columns unscaled at the edges of a target-sized image and
// the columns between them stretched over the rest, each taking the top rows of the source.
QImage drawScaledRectWithFieldsB(const QImage& source, const QRect& target, int left, int right);

// A premultiplied copy of a picture for drawing: Qt blends a premultiplied image straight onto a
// widget, while an ARGB32 one (as skins load) is converted span by span at every draw. The copy is
// made again only when the picture changed (another image or a modified one).
class PremultipliedCopy {
public:
    const QImage& of(const QImage& picture);

private:
    qint64 sourceKey = 0;
    QImage copy;
};

QString itoqstring(int n);
std::string itostring(int n);
// Each of ? < > \ / : * | " becomes replacement.
void ReplaceInvalidFileNameSymbols(QString& text, QChar replacement);
// "||" becomes a carriage return and line feed.
QString TextRN(QString text);
// The direction of (x, y) in degrees, 0 to 360.
float GetAngle(float x, float y);
