#include "gui/widgets/ApplicationWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace {

// With a system tray on the desktop, Qt docks the tray icon in a top-level widget of its own inside
// the tray's panel: shown for as long as the icon is, and none of the program's windows.
bool isShownWindow(const QWidget* widget) {
    return widget->isVisible() && !widget->inherits("QSystemTrayIconSys");
}

} // namespace

void activateApplication() {
    QWidget* target = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!isShownWindow(window))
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
        if (isShownWindow(widget))
            return true;
    }
    return false;
}

void endLoopWhenNoWindowOpen() {
    if (!anyWindowOpen())
        QCoreApplication::exit(0);
}
