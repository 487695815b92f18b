#pragma once

#include <QPainterPath>
#include <QString>

// A word set in the face of the word mark (Liberation Sans Bold, compiled into this library) as
// unhinted outlines, so the skins paint it the same on every machine. The baseline lies on y = 0 and
// the word starts at x = 0. Empty, with a warning, when the face cannot be loaded.
QPainterPath wordMarkPath(const QString& word, int pixelSize, qreal letterSpacing);
