/*
 * Keeps the top the mouse asked for apart from the top the window gets, so a window parked by
 * heldTop comes loose once the mouse has travelled far enough.
 */
#include "gui/widgets/CaptionDrag.h"

#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

int CaptionDrag::heldTop(int dragTop, int screenTop, int availableTop) {
    // With screen top 0 and available top 25, parked is -3: a dragTop of -20 gives -3, while 10
    // and -60 pass unchanged.
    const int parked = availableTop - 28;
    if (screenTop - 48 <= dragTop && dragTop <= parked)
        return parked;
    return dragTop;
}

void CaptionDrag::press(QWidget& window, const QMouseEvent& event, const QRect& captionRect) {
    if (event.button() != Qt::LeftButton || !captionRect.contains(event.position().toPoint()))
        return;
    dragging = true;
    lastGlobalPos = event.globalPosition().toPoint();
    dragTop = window.y();
}

void CaptionDrag::move(QWidget& window, const QMouseEvent& event) {
    if (!dragging)
        return;
    const QPoint global = event.globalPosition().toPoint();
    const QScreen* screen = window.screen();
    const int screenTop = screen ? screen->geometry().top() : 0;
    const int availableTop = screen ? screen->availableGeometry().top() : 0;
    // Summing into dragTop, instead of reading window.y() back, keeps the travel made while the
    // window is held.
    dragTop += global.y() - lastGlobalPos.y();
    const int left = window.x() + global.x() - lastGlobalPos.x();
    window.setGeometry(left, heldTop(dragTop, screenTop, availableTop), window.width(), window.height());
    lastGlobalPos = global;
}

void CaptionDrag::release(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton)
        dragging = false;
}
