/*
 * Draws and operates one piece of the capture frame. The type picks its size, cursor and green
 * line from a single table, and the size has to be set before the container computes the piece's
 * place. A left press starts a drag, each mouse move then sends the distance since the last one to
 * the container, which moves the windows in return, and a release has the container bring the
 * region back onto a display.
 */
#include "gui/controlbar/CornerWindow.h"

#include "gui/controlbar/CornerWindowsContainer.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

const QColor kGreen(50, 230, 50);

struct Look {
    QSize size;
    Qt::CursorShape cursor;
    QLine line; // in the piece's own pixels; w and h stand for its width and height
};

// The pen that draws these lines is 20 wide with square ends, and half of it falls outside the
// piece. TopLeftH's line from 25 to 50 on row 0 therefore fills the piece's 10 rows and starts 10
// pixels early, at column 15.
Look lookOf(int type) {
    switch (type) {
    case CornerWindow::TopLeftH: return {{50, 10}, Qt::SizeVerCursor, {25, 0, 50, 0}};
    case CornerWindow::TopRightH: return {{50, 10}, Qt::SizeVerCursor, {0, 0, 25, 0}};
    case CornerWindow::BottomLeftH: return {{50, 10}, Qt::SizeVerCursor, {25, 10, 50, 10}};
    case CornerWindow::BottomRightH: return {{50, 10}, Qt::SizeVerCursor, {0, 10, 25, 10}};
    case CornerWindow::TopGrip: return {{50, 20}, Qt::SizeAllCursor, {}};
    case CornerWindow::LeftGrip: return {{20, 50}, Qt::SizeAllCursor, {}};
    case CornerWindow::TopLeftV: return {{10, 50}, Qt::SizeHorCursor, {0, 25, 0, 50}};
    case CornerWindow::BottomLeftV: return {{10, 50}, Qt::SizeHorCursor, {0, 0, 0, 25}};
    case CornerWindow::TopRightV: return {{10, 50}, Qt::SizeHorCursor, {10, 25, 10, 50}};
    case CornerWindow::BottomRightV: return {{10, 50}, Qt::SizeHorCursor, {10, 0, 10, 25}};
    case CornerWindow::TopLeftCorner: return {{10, 10}, Qt::SizeFDiagCursor, {0, 0, 0, 1}};
    case CornerWindow::TopRightCorner: return {{10, 10}, Qt::SizeBDiagCursor, {10, 0, 10, 1}};
    case CornerWindow::BottomLeftCorner: return {{10, 10}, Qt::SizeBDiagCursor, {0, 10, 0, 9}};
    case CornerWindow::BottomRightCorner: return {{10, 10}, Qt::SizeFDiagCursor, {10, 10, 10, 10}};
    default: return {{30, 30}, Qt::ArrowCursor, {}};
    }
}

// Relies on the enum running from 0 to 13 without a gap. Other types get a window that draws
// nothing.
bool isPiece(int type) {
    return type >= CornerWindow::TopLeftH && type <= CornerWindow::BottomRightCorner;
}

} // namespace

// The pieces stand just outside the captured region, and often off the screen (a region that fills
// a monitor). A window manager keeps the windows it manages on the screen and off its panels, which
// would push them into the picture: the pieces bypass it and stay exactly where they are placed.
CornerWindow::CornerWindow(int type, CornerWindowsContainer* container, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint),
      m_type(type), m_container(container) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (m_container)
        m_container->AddWindow(this);
    const Look look = lookOf(type);
    if (isPiece(type))
        setCursor(look.cursor);
    resize(look.size);
    WidgetDisableShadow(this);
}

QSize CornerWindow::sizeOf(int type) {
    return lookOf(type).size;
}

void CornerWindow::WidgetDisableShadow(QWidget* widget) {
    widget->setWindowFlag(Qt::NoDropShadowWindowHint, true);
}

void CornerWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Screen coordinates, because the window itself moves during the drag and positions relative
    // to it would shift along.
    m_lastPos = event->globalPosition().toPoint();
}

void CornerWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !m_container)
        return;
    const QPoint now = event->globalPosition().toPoint();
    m_container->Move(now.x() - m_lastPos.x(), now.y() - m_lastPos.y(), m_type);
    // Advances even when the region stopped at a limit, so steps are not saved up: a press at x =
    // 100 and moves to 104 and 109 send 4 and 5.
    m_lastPos = now;
}

void CornerWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    // Any button keeps the region on its display; only the left one ends the drag.
    if (m_container)
        m_container->MoveToNearestDisplay();
}

void CornerWindow::paintEvent(QPaintEvent* event) {
    if (event->rect().size() == QSize(10, 18))
        return;
    if (!isPiece(m_type))
        return;
    QPainter painter(this);
    if (m_type == TopGrip || m_type == LeftGrip) {
        drawGrip(painter);
        return;
    }
    painter.setPen(QPen(kGreen, 20));
    painter.drawLine(lookOf(m_type).line);
}

void CornerWindow::drawGrip(QPainter& painter) {
    const int w = width();
    const int h = height();
    const QRect region = m_container ? m_container->GetRegion() : QRect();
    if (m_type == TopGrip) {
        // The light line covers the whole 50 x 20 piece; the green one, 18 wide with square ends,
        // spans 1 to 49 across and 1 to 19 down, which leaves a light border one pixel wide.
        painter.setPen(QPen(QColor(230, 230, 230), 40));
        painter.drawLine(0, 0, w, 0);
        painter.setPen(QPen(kGreen, 18));
        painter.drawLine(10, 10, w - 10, 10);
        painter.setPen(QColor(250, 250, 250));
        painter.scale(1.2, 1.2);
        // Scaled by 1.2, the rectangle's centre (21, 8) lands at about (25, 10), the middle of the
        // piece.
        painter.drawText(QRect(-4, -2, 50, 20), Qt::AlignCenter, QString::number(region.right() - region.left() + 1));
        return;
    }
    painter.setPen(QPen(QColor(230, 230, 230), 40));
    painter.drawLine(0, 0, 0, h);
    painter.setPen(QPen(kGreen, 18));
    painter.drawLine(10, 10, 10, h - 10);
    painter.setPen(QColor(250, 250, 250));
    // Turns the text to read upwards: a text point (x, y) ends at (1.2y - 20, 35 - 1.2x), so the
    // number starts at row 35 and its middle line, y = 25, falls on column 10, half of the piece's
    // width.
    painter.translate(-20, 35);
    painter.rotate(-90);
    painter.scale(1.2, 1.2);
    painter.drawText(QRect(0, 0, 50, 50), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::number(region.bottom() - region.top() + 1));
}
