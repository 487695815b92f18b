/*
 * Builds the hint as one prepainted picture with child widgets at fixed pixel positions on top.
 * The constructor composes the picture first, because the window's size comes from it, and then
 * creates the labels, buttons and check box. Painting only copies from that picture, and the key
 * handler turns keys into button clicks, so the handlers bound by the creator serve mouse and
 * keyboard alike. A running fade sits in one pointer shared by all instances, which set_fade_time
 * replaces and the destructor clears.
 */
#include "monitoring/suggestions/SuggestionWindow.h"

#include "monitoring/suggestions/FadeSuggestionWindowTimer.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <memory>

namespace {

// The one hint fade in the process, whichever hint it serves.
std::unique_ptr<FadeSuggestionWindowTimer> g_fadeSuggestionWindowTimer;

const std::string kSkin = ":/res/transp/";

} // namespace

SuggestionWindow::SuggestionWindow(Type type, QWidget* parent) : CustomDialog(parent), windowType(type) {
    QImage face = PrepareWindowImage(396, 246, 34);
    {
        // The inner scope ends the painter before the image is converted to a pixmap. The icon
        // becomes part of the picture and needs no widget of its own.
        QPainter painter(&face);
        painter.drawImage(QPoint(48, 84),
                          SkinCache::instance().image(QStringLiteral(":/res/transp/Icon/Warning.png")));
    }
    background = QPixmap::fromImage(face);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The size has to be set before the window is centred and before CreateButtons, which places
    // Ok from width().
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);
    CreateLabels();
    CreateButtons();
    CreateCheckBox();
}

SuggestionWindow::~SuggestionWindow() {
    // The fade was given a pointer to its window, so it goes before the buttons are deleted.
    g_fadeSuggestionWindowTimer.reset();
    // Deleting a child widget also takes it out of its parent's list, so the base destructor does
    // not delete it again.
    const auto drop = [](auto*& child) {
        delete child;
        child = nullptr;
    };
    drop(titleLabel);
    drop(textLabel);
    drop(btnClose);
    drop(btnOk);
    drop(checkBox);
}

void SuggestionWindow::CreateLabels() {
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(12);
    QFont textFont(QStringLiteral("Arial"));
    textFont.setWeight(QFont::Normal);
    textFont.setPixelSize(12);
    // Both labels share the left edge and the width. The title covers y 84 to 111 and the text 106
    // to 165, so their boxes overlap by five pixels.
    const auto label = [&](int y, int height, const QFont& font) {
        return CreateTextLabel(this, QRect(90, y, 280, height), font, QColor(153, 153, 153),
                               QColor(128, 128, 128));
    };
    titleLabel = label(84, 27, titleFont);
    textLabel = label(106, 59, textFont);
}

void SuggestionWindow::CreateButtons() {
    btnClose = new Button(this);
    btnClose->setImages(kSkin + "close.png", kSkin + "close_h.png", kSkin + "close_p.png",
                        kSkin + "close_d.png");
    const QPoint at = buttonClosePos();
    btnClose->setGeometry(at.x(), at.y(), btnClose->width(), btnClose->height());
    btnClose->show();

    btnOk = new Button(this);
    btnOk->setImages(kSkin + "button/button.png", kSkin + "button/button_h.png",
                     kSkin + "button/button_p.png", kSkin + "button/button_d.png");
    // Centred with integer halves: a window 400 wide and a button 81 wide give 200 - 40 = 160.
    btnOk->setGeometry(width() / 2 - btnOk->width() / 2, 188, btnOk->width(), btnOk->height());
    btnOk->setTextStyled(tr("Ok"), &TextStyle::style_button_white_11);
    btnOk->show();
}

void SuggestionWindow::CreateCheckBox() {
    checkBox = new CheckBox(this);
    checkBox->setGeometry(90, 164, 0, 0);
    const std::string dir = kSkin + "button/check_box/";
    checkBox->setImages(dir + "check_box_C.png", dir + "check_box_C_H.png", dir + "check_box_C_D.png",
                        dir + "check_box_U.png", dir + "check_box_U_H.png", dir + "check_box_U_D.png");
    // Both present types (0 and 1) pass; a type with a higher value would get a box without text.
    if (windowType <= MemorySuggestion)
        checkBox->setTextStyled(tr("Don't show me any more quality suggestions"),
                                &TextStyle::style_check_box_gray);
    checkBox->show();
}

void SuggestionWindow::set_fade_time(int ms) {
    // The old fade is destroyed before the new one is built; assigning alone would let both exist
    // for a moment.
    g_fadeSuggestionWindowTimer.reset();
    if (ms > 0)
        g_fadeSuggestionWindowTimer = std::make_unique<FadeSuggestionWindowTimer>(this, ms);
}

void SuggestionWindow::SetCheck(bool checked) {
    checkBox->setChecked(checked);
}

bool SuggestionWindow::IsChecked() const {
    return checkBox->isChecked();
}

QRect SuggestionWindow::captionRect() const {
    return QRect(25, 0, width() - 50, 60);
}

QSize SuggestionWindow::sizeHint() const {
    return background.size();
}

void SuggestionWindow::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    // Source and target are the same rectangle, so just the exposed part is copied, unscaled.
    painter.drawPixmap(area, background, area);
}

void SuggestionWindow::keyPressEvent(QKeyEvent* event) {
    // The buttons' own handlers decide what the key means; the dialog's default would only hide
    // the window behind its creator's back.
    Button* pressed = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        pressed = btnOk;
    else if (event->key() == Qt::Key_Escape)
        pressed = btnClose;
    if (!pressed) {
        CustomDialog::keyPressEvent(event);
        return;
    }
    // Accepted before the click, because the click runs the creator's handler; nothing of the
    // window is used after it.
    event->accept();
    pressed->click();
}
