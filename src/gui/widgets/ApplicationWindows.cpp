#include "gui/widgets/ApplicationWindows.h"

#include <QApplication>
#include <QWidget>

void activateApplication() {
    QWidget* target = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        window->raise();
        if (!target)
            target = window;
    }
    if (target)
        target->activateWindow();
}

bool anyWindowOpen() {
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return true;
    }
    return false;
}
