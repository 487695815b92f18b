/*
 * Hands presses, releases and moves to drag first and then to QMainWindow; only the press passes
 * captionRect(), so the caption area is read anew each time a button goes down.
 */
#include "gui/widgets/TopLevelWindow.h"

#include "gui/widgets/SkinShadow.h"

TopLevelWindow::TopLevelWindow(QWidget* parent) : QMainWindow(parent) {
    SkinShadow::follow(*this);
}

void TopLevelWindow::mousePressEvent(QMouseEvent* event) {
    drag.press(*this, *event, captionRect());
    QMainWindow::mousePressEvent(event);
}

void TopLevelWindow::mouseReleaseEvent(QMouseEvent* event) {
    drag.release(*event);
    QMainWindow::mouseReleaseEvent(event);
}

void TopLevelWindow::mouseMoveEvent(QMouseEvent* event) {
    drag.move(*this, *event);
    QMainWindow::mouseMoveEvent(event);
}
