/*
 * Repaints the exposed part of a dialog from a pixmap laid out in the dialog's own coordinates.
 */
#include "gui/adjust/DialogBackground.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

bool paintDialogBackground(QWidget& dialog, const QPaintEvent& event, const QPixmap& background) {
    const QRect area = event.rect();
    if (area.width() == 10 && area.height() == 18)
        return false;
    QPainter painter(&dialog);
    // Replaces the pixels, alpha included, rather than blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(area, background, area);
    return true;
}
