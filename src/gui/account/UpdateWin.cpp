/*
 * Builds a frameless dialog whose look and size come from one background pixmap, with the title
 * drawn into it once. The constructor loads that picture before it sizes and centres the window,
 * then places the labels, buttons and optional notes view, and ends with setType(), which decides
 * the visible answers. The buttons are left unbound, so whoever runs the dialog must connect them
 * before exec().
 */
#include "gui/account/UpdateWin.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QPaintEvent>
#include <QPainter>

#include <string>

namespace {

// A QRect made from two points includes both, so x from 40 to 270 is 231 pixels wide. The weight
// is scaled by ten: 75 becomes 750.
Label* textLabel(QWidget* parent, int x1, int y1, int x2, int y2, int weight, const QColor& colour) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setWeight(static_cast<QFont::Weight>(weight * 10));
    // The rectangles are corner pairs: from (x1, y1) to (x2, y2).
    return CreateTextLabel(parent, QRect(QPoint(x1, y1), QPoint(x2, y2)), font, colour, QColor(128, 128, 128));
}

Button* answerButton(QWidget* parent, int x, const QString& caption) {
    const std::string dir = ":/res/transp/button/button_hl/";
    auto* button = new Button(parent);
    button->setImages(dir + "normal.png", dir + "hight.png", dir + "pressed.png", dir + "disabled.png");
    // The callers pass x 110, 250 and 390; at 128 wide that leaves 12 pixels between neighbours.
    button->setGeometry(x, 440, 128, 20);
    button->setTextStyled(caption, &TextStyle::style_button_white);
    button->hide();
    return button;
}

} // namespace

UpdateWin::UpdateWin(QWidget* parent, UpdateWindowType type, QWidget* releaseNotes) : CustomDialog(parent) {
    setBackgroundImage(QStringLiteral(":/res/transp/updateBox.png"));
    {
        QImage face = background.toImage();
        QPainter painter(&face);
        painter.drawImage(QPoint(38, 38), TextStyle::style_label_white_14.GenerateTextImage(tr("OSTRIVANE UPDATE")));
        // The painter must let go of the image before it is turned back into the pixmap. A later
        // setBackgroundImage() replaces the pixmap, title included.
        painter.end();
        background = QPixmap::fromImage(face);
    }
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    labelNewVersion = textLabel(this, 40, 68, 270, 92, 75, Qt::white);
    labelNewVersion->setText(tr("A new version of Ostrivane is available!"));
    labelReleaseNotes = textLabel(this, 40, 150, 170, 174, 75, Qt::white);
    labelReleaseNotes->setText(tr("Release Notes:"));
    labelMessage = textLabel(this, 40, 88, 470, 112, 50, QColor(153, 153, 153));
    labelVersionText = textLabel(this, 40, 110, 270, 134, 50, QColor(153, 153, 153));

    btnClose = new Button(this);
    const std::string skin = ":/res/transp/";
    btnClose->setImages(skin + "close.png", skin + "close_h.png", skin + "close_p.png", skin + "close_d.png");
    btnClose->move(buttonClosePos());
    btnOk = answerButton(this, 390, tr("Install Update"));
    btnCancel = answerButton(this, 250, tr("Remind Me Later"));
    btnNo = answerButton(this, 110, tr("Skip This Version"));

    webReleaseNotes = releaseNotes;
    if (webReleaseNotes) {
        // setParent() hides a widget, so show() has to follow it. From here the box owns the view.
        webReleaseNotes->setParent(this);
        webReleaseNotes->setGeometry(40, 170, 470, 240);
        webReleaseNotes->show();
    }
    setType(type);
}

UpdateWin::~UpdateWin() = default; // the controls are children

void UpdateWin::setType(UpdateWindowType type) {
    // Any value other than Forced is stored as Suggested.
    m_type = type == Forced ? Forced : Suggested;
    btnOk->hide();
    btnNo->hide();
    btnCancel->hide();
    btnOk->show();
    if (m_type == Suggested) {
        btnNo->show();
        btnCancel->show();
    }
}

QRect UpdateWin::captionRect() const {
    return QRect(25, 0, width() - 50, 60);
}

QSize UpdateWin::sizeHint() const {
    return background.size();
}

void UpdateWin::setBackgroundImage(const QString& path) {
    background = QPixmap::fromImage(SkinCache::instance().image(path));
}

void UpdateWin::reject() {
    // QDialog's own reject() ends with 0, which the caller reads as the install answer, so closing
    // needs its own code.
    done(kClosed);
}

void UpdateWin::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    // Source and target are the same rectangle, so the exposed part is copied unscaled from its
    // own place in the pixmap.
    painter.drawPixmap(area, background, area);
}
