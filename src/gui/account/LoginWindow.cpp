/*
 * Builds the sign-in face once and then answers the window's events from it. The constructor
 * paints the frames and labels into an image, keeps it as the background pixmap, sizes the window
 * to it and places the live controls over it at fixed pixel positions. Afterwards paintEvent()
 * copies parts of that pixmap, while the Return key and a close request are passed on to the
 * handlers the window's owner has bound. Painted parts and controls share nothing but coordinates,
 * so moving one means moving the other.
 */
#include "gui/account/LoginWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <iterator>

namespace {

// skinned() puts this ahead of its image names, so "close.png" becomes ":/res/transp/close.png".
// Calls that bypass skinned() must give the full path.
const std::string kSkin = ":/res/transp/";

Button* skinned(QWidget* parent, const std::string& normal, const std::string& hover,
                const std::string& pressed, const std::string& disabled) {
    // The parent owns the button and deletes it, so callers keep only a plain pointer.
    auto* button = new Button(parent);
    button->setImages(kSkin + normal, kSkin + hover, kSkin + pressed, kSkin + disabled);
    return button;
}

Button* coloured(QWidget* parent, const std::string& folder, const QRect& at) {
    // The file names, "hight.png" included, must match the spelling of the resources.
    const std::string dir = "button/" + folder + "/";
    Button* button =
        skinned(parent, dir + "normal.png", dir + "hight.png", dir + "pressed.png", dir + "disabled.png");
    button->setGeometry(at.x(), at.y(), at.width(), at.height());
    return button;
}

Edit* edit(QWidget* parent, const QRect& at) {
    auto* field = new Edit(parent);
    QFont font(QStringLiteral("Arial"));
    // Sized in pixels, like the fields of 16 and 17 pixels height, so the text does not grow out
    // of them with the screen's font scaling.
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    field->setFont(font);
    field->setGeometry(at);
    return field;
}

} // namespace

LoginWindow::LoginWindow(QWidget* parent) : TopLevelWindow(parent) {
    QImage face = PrepareWindowImage(396, 276, 64);
    {
        // The painter lives in its own block, so it has finished with the image before the
        // conversion to a pixmap below.
        QPainter painter(&face);
        const QImage frame =
            SkinCache::instance().image(QStringLiteral(":/res/transp/preferences_wnd/hotkeys_edit.png"));
        // The frames surround the edit fields created further down: frame and user name field both
        // end at x 286 (136 + 150 and 138 + 148) and at y 93 (75 + 18 and 76 + 17).
        DrawImageScaled(painter, frame, 136, 75, 150, 18);
        DrawImageScaled(painter, frame, 136, 99, 150, 18);
        const auto rightAligned = [&](const QString& text, int y) {
            const QImage image = TextStyle::style_label_gray.GenerateTextImage(text);
            // A label 50 pixels wide starts at x 80 and ends at 130, 6 pixels before the frame. A
            // longer translation grows to the left.
            painter.drawImage(QPoint(130 - image.width(), y), image);
        };
        // The texts are translated and painted once, so they keep the language the window was
        // built in.
        rightAligned(tr("Username"), 78);
        rightAligned(tr("Password"), 103);
        painter.drawImage(QPoint(40, 194),
                          TextStyle::style_label_white_11.GenerateTextImage(tr("No Marendowle account?")));
        painter.drawImage(QPoint(40, 212), TextStyle::style_label_gray.GenerateTextImage(
                                               tr("Register now and broadcast live")));
        painter.drawImage(QPoint(40, 230), TextStyle::style_label_gray.GenerateTextImage(tr("in a click!")));
    }
    background = QPixmap::fromImage(face);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The size is set before centring, which depends on it.
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    editUsername = edit(this, QRect(138, 76, 148, 17));
    editPassword = edit(this, QRect(138, 101, 148, 16));
    // Masks the display only; text() still returns what was typed, which the sign-in reads.
    editPassword->setEchoMode(QLineEdit::Password);

    btnClose = skinned(this, "close.png", "close_h.png", "close_p.png", "close_d.png");
    // Only the position is chosen here; the size stays the one the button has after its images are
    // set.
    btnClose->setGeometry(buttonClosePos().x(), buttonClosePos().y(), btnClose->width(), btnClose->height());
    btnRegister = coloured(this, "button_blue_20h", QRect(277, 217, 81, 20));
    btnRegister->setTextStyled(tr("REGISTER"), &TextStyle::style_button_colored);
    btnForgot = skinned(this, "button/button.png", "button/button_h.png", "button/button_p.png",
                        "button/button_d.png");
    btnForgot->setGeometry(296, 98, btnForgot->width(), btnForgot->height());
    btnForgot->setTextStyled(tr("FORGOT?"), &TextStyle::style_button_white);
    btnLogin = coloured(this, "button_green_20h", QRect(226, 152, 81, 20));
    btnLogin->setTextStyled(tr("LOGIN"), &TextStyle::style_button_colored, &TextStyle::style_button_colored,
                            QStringLiteral(":/res/transp/Icon/mark_norm.png"),
                            QStringLiteral(":/res/transp/Icon/mark_norm.png"));
    btnCancel = coloured(this, "button_red_20h", QRect(135, 152, 81, 20));
    btnCancel->setTextStyled(tr("CANCEL"), &TextStyle::style_button_colored, &TextStyle::style_button_colored,
                             QStringLiteral(":/res/transp/Icon/cross_norm.png"),
                             QStringLiteral(":/res/transp/Icon/cross_norm.png"));

    checkRememberMe = new CheckBox(this);
    const std::string box = kSkin + "button/check_box/";
    checkRememberMe->setImages(box + "check_box_C.png", box + "check_box_C_H.png", box + "check_box_C_D.png",
                               box + "check_box_U.png", box + "check_box_U_H.png", box + "check_box_U_D.png");
    checkRememberMe->move(135, 123);
    checkRememberMe->setTextStyled(tr("Remember me"), &TextStyle::style_check_box_gray);

    // Tab follows the layout; the caption's close is for the mouse alone.
    btnClose->setFocusPolicy(Qt::NoFocus);
    QWidget* const order[] = {editUsername, editPassword, checkRememberMe, btnLogin,
                              btnCancel,    btnForgot,    btnRegister};
    // Each call links one neighbouring pair, so seven controls take six calls, made from first to
    // last.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    setWindowTitle(QStringLiteral("Ostrivane"));
    setWindowIconText(QStringLiteral("Ostrivane"));
    setWindowIcon(QIcon(QStringLiteral(":/res/transp/vry.png")));
}

LoginWindow::~LoginWindow() = default; // the controls are children

QRect LoginWindow::captionRect() const {
    // Leaves out 25 pixels on each side: a window 396 pixels wide has a caption 346 wide.
    return QRect(25, 0, width() - 50, 63);
}

QSize LoginWindow::sizeHint() const {
    return background.size();
}

// Qt passes a key press up to the window when the focused control does not accept it.
void LoginWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return) {
        TopLevelWindow::keyPressEvent(event);
        return;
    }
    // Without a bound handler Return does nothing, but is still accepted.
    if (keyEvent)
        keyEvent->occured();
    event->accept();
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    // The program only hides this window, so a close comes from the window manager: it is the close
    // cross, which ends the program through the commander.
    event->ignore();
    // Goes through the button, so the handler bound to it does the hiding and the quit.
    if (btnClose)
        btnClose->click();
}

void LoginWindow::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    // The pixmap starts at the window's origin, so the same rectangle serves as source and target,
    // and only the area to be repainted is copied.
    painter.drawPixmap(area, background, area);
}

void LoginWindow::focusFirstEmptyField() {
    // User name first: with a remembered name and no password the cursor lands in the password
    // field.
    for (Edit* field : {editUsername, editPassword}) {
        if (field->text().isEmpty()) {
            // A hidden window gives it the focus when it is next activated.
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
