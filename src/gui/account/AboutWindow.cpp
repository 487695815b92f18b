/*
 * Builds and paints a fixed-size, frameless box from a prepared background picture, with child
 * controls placed at fixed pixel positions. The picture sets the window's size, its size hint and
 * what each paint copies. Texts that depend on the program arrive through two setters after
 * construction. Closing keys are turned into a click on OK, so they take the same path as the
 * mouse.
 */
#include "gui/account/AboutWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/Label.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

const std::string kSkin = ":/res/transp/";

QFont boldFont(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

Button* linkButton(QWidget* parent, const QRect& geometry) {
    auto* link = new Button(parent);
    // The qualified name calls QWidget's own setGeometry, whatever Button declares under that
    // name.
    link->QWidget::setGeometry(geometry);
    QFont font = boldFont(10);
    font.setUnderline(true);
    link->setTextFont(font);
    link->setTextAlignment(0, 0);
    link->setTextOffset(25, 9);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

} // namespace

AboutWindow::AboutWindow(QWidget* parent) : CustomDialog(parent) {
    background = QPixmap::fromImage(PrepareWindowImage(396, 276, 64));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    // With no frame and a translucent window, the transparent parts of the picture let the desktop
    // show through.
    setAttribute(Qt::WA_TranslucentBackground);
    // The size has to be set before the centring below, which would otherwise work with a
    // different one.
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    btnClose = new Button(this);
    // Images come before the geometry, which reuses the width and height the button has by then.
    btnClose->setImages(kSkin + "close.png", kSkin + "close_h.png", kSkin + "close_p.png",
                        kSkin + "close_d.png");
    btnClose->setGeometry(buttonClosePos().x(), buttonClosePos().y(), btnClose->width(), btnClose->height());

    btnOK = new Button(this);
    btnOK->setImages(kSkin + "button/button.png", kSkin + "button/button_h.png",
                     kSkin + "button/button_p.png", kSkin + "button/button_d.png");
    btnOK->setGeometry(164, 207, btnOK->width(), btnOK->height());
    btnOK->setTextFont(boldFont(10));
    btnOK->setTextOffset(25, 9);
    btnOK->setText(QStringLiteral("OK"));

    btnLinkDetails = linkButton(this, QRect(10, 150, 300, 20));
    btnLinkDetails->setText(tr("Click here for version details"));

    labelVersion = new Label(this);
    labelVersion->setGeometry(36, 107, 194, 20);
    labelVersion->setFont(boldFont(10));
    labelVersion->setTextFormat(Qt::PlainText);
    // Gives the label a text until the owner sets the real version; the label must already exist,
    // as SetVersion writes to it.
    SetVersion(QStringLiteral("1.0.0"));

    btnMarendowleLink = linkButton(this, QRect(10, 130, 194, 20));

    labelPoweredBy = new Label(this);
    labelPoweredBy->setGeometry(32, 70, 330, 27);
    labelPoweredBy->setFont(boldFont(16));
    labelPoweredBy->setAlignment(Qt::AlignCenter);
    labelPoweredBy->setText(tr("Ostrivane powered by Marendowle"));
}

AboutWindow::~AboutWindow() = default; // the controls are children

void AboutWindow::SetVersion(const QString& version) {
    labelVersion->setText(tr("Version: ") + version);
}

void AboutWindow::setHomeAddress(const QString& address) {
    btnMarendowleLink->setText(address);
}

QRect AboutWindow::captionRect() const {
    // Leaves 25 pixels free on either side: a window 396 wide gets a strip 346 wide and 65 high.
    return QRect(25, 0, width() - 50, 65);
}

QSize AboutWindow::sizeHint() const {
    return background.size();
}

void AboutWindow::RepaintAllWindow() {
    repaint();
}

void AboutWindow::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    // Picture and window share one coordinate system, so the same rectangle serves as target and
    // source and only the exposed part is copied.
    painter.drawPixmap(area, background, area);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The Enter key of the numeric pad arrives with the keypad modifier, which is masked out so
    // that it counts as plain. Ctrl+Return or Shift+Escape still go to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        btnOK->click();
        return;
    }
    CustomDialog::keyPressEvent(event);
}
