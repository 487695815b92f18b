/*
 * Keeps a list of surfaces and the index of the one under the mouse, and draws both. A mouse move
 * recomputes the index and asks for a repaint only when it changes; the paint then reads the same
 * list and index. Both hit test and drawing go through surfaceRect, so they agree on where a
 * surface lies.
 */
#include "gui/controlbar/MixEffectWindow.h"

#include "gui/widgets/HandledEvent.h"

#include "Control/RateLimitedLog.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
// Written per surface on every mouse move: held to one line a second.
RateLimitedLog s_moveLog;
} // namespace

MixEffectWindow::MixEffectWindow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_MouseTracking);
    // Without tracking, Qt delivers moves only while a button is held, and nothing would be
    // highlighted on plain hovering.
    setMouseTracking(true);
}

MixEffectWindow::~MixEffectWindow() = default;

void MixEffectWindow::addSurfaces(const std::vector<settings::EffectSurface>& list) {
    surfaces = list;
    // The index refers to the old list, so it is dropped with it; the next mouse move finds the
    // surface again.
    hovered = -1;
    update();
}

// X3 and Y3 are taken as a size, not a corner: X1=10, Y1=20, X3=100, Y3=50 contains x from 10 to
// 109 and y from 20 to 69.
QRect MixEffectWindow::surfaceRect(const settings::EffectSurface& surface) {
    return QRect(surface.X1, surface.Y1, surface.X3, surface.Y3);
}

void MixEffectWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    Qt::CursorShape shape = Qt::ArrowCursor;
    int found = -1;
    // Runs through the whole list without stopping at a hit, so the last match wins, as the later
    // surface is also outlined over the earlier ones.
    for (size_t i = 0; i < surfaces.size(); ++i) {
        s_moveLog.log("----- x=%d", at.x());
        const QRect area = surfaceRect(surfaces[i]);
        if (area.width() > 0 && area.height() > 0 && area.contains(at)) {
            found = int(i);
            shape = Qt::PointingHandCursor;
        }
    }
    if (found != hovered) {
        hovered = found;
        ++repaints;
        update();
    }
    // The cursor is touched only when its shape changes, not on every move.
    if (cursor().shape() != shape)
        setCursor(shape);
}

void MixEffectWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (releaseHandler)
        releaseHandler->occured();
    releasePosition = event->position().toPoint();
}

void MixEffectWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 100));
    painter.setBrush(Qt::NoBrush);
    const QRect exposed = event->rect();
    painter.drawRect(QRect(0, 0, exposed.width() - 1, exposed.height() - 1));
    painter.setPen(QColor(100, 100, 100));
    for (const auto& surface : surfaces)
        painter.drawRect(surfaceRect(surface));
    // hovered is -1 when no surface is under the mouse; the upper bound keeps the index inside the
    // list.
    if (hovered < 0 || hovered >= int(surfaces.size()))
        return;
    painter.setPen(QColor(255, 0, 0));
    // Drawn after all the outlines so that no neighbour covers it; the alpha of 50 out of 255 lets
    // them show through.
    painter.setBrush(QColor(255, 0, 0, 50));
    painter.drawRect(surfaceRect(surfaces[size_t(hovered)]));
}
