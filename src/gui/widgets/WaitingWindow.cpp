/*
 * Builds a frameless window whose picture sets its size. The constructor loads the picture first,
 * because the geometry, the centring and sizeHint() rest on the background pixmap; then it places
 * the progress bar, and both labels take their position from the bar. paintEvent copies just the
 * exposed part of the picture.
 */
#include "gui/widgets/WaitingWindow.h"

#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/SkinCache.h"

#include <QIcon>
#include <QPaintEvent>
#include <QPainter>

WaitingWindow::WaitingWindow(QWidget* parent) : CustomDialog(parent) {
    setBackgroundImage(QStringLiteral(":/res/transp/waitingwnd/WaitingWnd.png"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    progressBar = new ProgressBar(this);
    progressBar->move(48, 84);
    progressBar->setImage(QStringLiteral(":/res/transp/waitingwnd/progress_bar.png"));

    QFont font(QStringLiteral("Arial"));
    font.setStretch(100);
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    // Read after the bar was moved and given its image, so the labels line up with its final
    // place.
    const QRect bar = progressBar->geometry();

    statusLabel = new Label(this);
    statusLabel->setGeometry(bar.left(), bar.bottom() + 1, bar.width(), 30);
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setFont(font);

    detailLabel = new Label(this);
    // Shares its top edge with statusLabel and is twice as tall, so the two overlap when both are
    // shown.
    detailLabel->setGeometry(bar.left(), bar.bottom() + 1, bar.width(), 60);
    detailLabel->setAlignment(Qt::AlignCenter);
    detailLabel->setFont(font);
    detailLabel->hide();

    setWindowIconText(QStringLiteral("Ostrivane"));
    setWindowTitle(QStringLiteral("Ostrivane"));
    setWindowIcon(
        QIcon(QPixmap::fromImage(SkinCache::instance().image(QStringLiteral(":/res/transp/vry.png")))));
}

// Replaces the pixmap without resizing or repainting the window, so a caller that changes the
// picture later must see to both.
void WaitingWindow::setBackgroundImage(const QString& resourcePath) {
    QImage face = SkinCache::instance().image(resourcePath);
    PrepareWindowPutlogo(face);
    background = QPixmap::fromImage(face);
}

QSize WaitingWindow::sizeHint() const {
    return background.size();
}

QRect WaitingWindow::captionRect() const {
    // A QRect built from two points includes both corners: a width of 400 gives columns 25 to 374.
    return QRect(QPoint(25, 0), QPoint(width() - 26, 64));
}

void WaitingWindow::paintEvent(QPaintEvent* event) {
    // An update of exactly 10 x 18 pixels is left unpainted.
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    painter.drawPixmap(area, background, area);
}
