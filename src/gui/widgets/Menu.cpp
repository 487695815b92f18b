/*
 * Passes aboutToShow on to the handler, if one is set, by direct call.
 */
#include "gui/widgets/Menu.h"

#include "gui/widgets/HandledEvent.h"

Menu::Menu(QWidget* parent) : QMenu(parent) {
    connect(this, &QMenu::aboutToShow, this, &Menu::onActMenuItem, Qt::DirectConnection);
}

void Menu::onActMenuItem() {
    if (actMenuItem)
        actMenuItem->occured();
}
