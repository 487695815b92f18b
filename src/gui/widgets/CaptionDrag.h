#pragma once

#include <QPoint>
#include <QRect>

class QMouseEvent;
class QWidget;

// Moving a frameless window by its caption: a left press inside the caption rectangle starts a
// drag, every move shifts the window by the mouse's travel, a left release ends it. While the
// unheld top lies between 48 pixels above the screen top and 28 pixels above the top of the
// available area, the window is held 28 pixels above the available area, so a caption pushed
// against a menu bar parks there until the mouse goes on. Horizontal travel is never held and the
// size never changes. GUI thread only; TopLevelWindow and CustomDialog each own one.
class CaptionDrag {
public:
    // The top a window gets for the unheld top dragTop on a screen with the given tops.
    static int heldTop(int dragTop, int screenTop, int availableTop);

    void press(QWidget& window, const QMouseEvent& event, const QRect& captionRect);
    void move(QWidget& window, const QMouseEvent& event);
    void release(const QMouseEvent& event);

    bool isDragging() const { return dragging; }

private:
    bool dragging = false;
    QPoint lastGlobalPos;
    int dragTop = 0;
};
