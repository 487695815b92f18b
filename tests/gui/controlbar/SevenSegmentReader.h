#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <functional>

// Reads a seven-segment read-out back from a picture of it, as a person reads it: for each digit
// of `layout` (the text as the font lays it out from the picture's left edge, vertically over the
// picture's whole height), which of its seven bars show lit pixels. A digit whose bars form no
// digit, or whose cell does not lie wholly inside the picture, reads as '?'; other characters are
// taken as they stand.
QString readSevenSegments(const QImage& picture, const QString& layout, const QFont& font,
                          const std::function<bool(QRgb)>& lit);
