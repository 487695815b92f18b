/*
 * Passes the action's triggered signal on to its handler by direct call; without a handler nothing
 * happens.
 */
#include "gui/widgets/MenuAction.h"

#include "gui/widgets/HandledEvent.h"

#include <QWidget>

MenuAction::MenuAction(const QString& caption, QWidget* parent) : QAction(caption, parent) {
    connect(this, &QAction::triggered, this, &MenuAction::onActMenuItem, Qt::DirectConnection);
}

void MenuAction::onActMenuItem() {
    if (actMenuItem)
        actMenuItem->occured();
}
