#include "gui/main/DebugStatsWindow.h"

DebugStatsWindow::DebugStatsWindow(int width, int height, QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    resize(width, height);
}
