#pragma once

#include <QWidget>

class Button;
class WaitingWindow;

// Every gallery page: 880 x 420 on the same opaque dark background.
void setUpGalleryPage(QWidget& page);

// The gallery's "base" page: the waiting window at 50 %, the button skins in their four states,
// captions in the shared text styles and labels, on an opaque dark page. The x11 test builds the
// same page to compare the server's picture with the widgets' own rendering.
class BasePage : public QWidget {
public:
    explicit BasePage(QWidget* parent = nullptr);

    WaitingWindow* waiting = nullptr;
    // Normal, hover, pressed, disabled.
    Button* buttons[4] = {};

    // Puts the cursor on the hover button and tells it so, as a real pointer entering would.
    void hoverSecondButton();
};
