#pragma once

#include <QRect>
#include <QString>

class Button;
class QWidget;

// The coloured 20-pixel push button of the preferences windows and dialogs: the skins of
// ":/res/transp/button/<folder>/" ("button_green_20h" and so on) at place, the caption beside an
// icon shown in every state.
Button* makeColouredButton(QWidget* parent, const char* folder, const QRect& place, const QString& caption,
                           const char* icon);
