/*
 * Builds a button from a skin folder and gives it a styled caption with an icon.
 */
#include "gui/preferences/ColouredButton.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/TextStyle.h"

#include <string>

Button* makeColouredButton(QWidget* parent, const char* folder, const QRect& place, const QString& caption,
                           const char* icon) {
    auto* button = new Button(parent);
    const std::string dir = std::string(":/res/transp/button/") + folder + "/";
    // The folder name selects the colour: "button_red_20h" leads to
    // ":/res/transp/button/button_red_20h/normal.png".
    button->setImages(dir + "normal.png", dir + "hight.png", dir + "pressed.png", dir + "disabled.png");
    button->setGeometry(place.x(), place.y(), place.width(), place.height());
    const QString iconPath = QString::fromLatin1(icon);
    // The icon path is passed twice, so both icon places show the same picture.
    button->setTextStyled(caption, &TextStyle::style_button_colored_11, &TextStyle::style_button_colored, iconPath,
                          iconPath);
    return button;
}
