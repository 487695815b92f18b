#include "gui/widgets/TopLevelWindow.h"

TopLevelWindow::TopLevelWindow(QWidget* parent) : QMainWindow(parent) {}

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
