#include "gui/preferences/SettingsWindow.h"

#include "gui/widgets/Button.h"

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent), btnTabFirst(new Button(this)) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(470, 440);
}

void SettingsWindow::showPage(int page) {
    currentPage = page;
}

void SettingsWindow::hidePage(int) {}

void SettingsWindow::showEvent(QShowEvent* event) {
    shown = true;
    QWidget::showEvent(event);
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    shown = false;
    QWidget::hideEvent(event);
}
