#pragma once

class QPaintEvent;
class QPixmap;
class QWidget;

// Copies the part of a dialog's background under the repaint rectangle onto the dialog. A
// rectangle of exactly 10 x 18 pixels is skipped (the answer is then false), as every adjustment
// dialog does.
bool paintDialogBackground(QWidget& dialog, const QPaintEvent& event, const QPixmap& background);
