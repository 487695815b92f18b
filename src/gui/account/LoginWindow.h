#pragma once

#include "gui/widgets/TopLevelWindow.h"

#include <QPixmap>

class Button;
class CheckBox;
class Edit;
class HandledEvent;

// The sign-in window: user name and masked password, "Remember me", LOGIN, CANCEL, FORGOT?,
// REGISTER and a close cross on a frameless skinned face with the labels painted in. It holds no
// logic: the login commander binds its controls (the pointers are public), fills and reads them.
// The Return key fires the key event; the keypad's Enter does not. Tab goes Username, Password,
// Remember me, LOGIN, CANCEL, FORGOT?, REGISTER; the close cross takes no focus. A close from the
// window manager acts as the close cross. GUI thread only.
class LoginWindow : public TopLevelWindow {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);
    ~LoginWindow() override;

    void setKeyPressedEvent(HandledEvent* event) { keyEvent = event; }
    QPoint buttonClosePos() const { return QPoint(340, 35); }
    QRect captionRect() const override;
    QSize sizeHint() const override;
    // Puts the keyboard in the first empty field, so that what the user types next lands where it
    // belongs; with both filled the focus stays where it is.
    void focusFirstEmptyField();

    Button* btnClose = nullptr;
    Button* btnForgot = nullptr;
    Button* btnRegister = nullptr;
    Button* btnLogin = nullptr;
    Button* btnCancel = nullptr;
    Edit* editUsername = nullptr;
    Edit* editPassword = nullptr;
    CheckBox* checkRememberMe = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPixmap background;
    HandledEvent* keyEvent = nullptr;
};
