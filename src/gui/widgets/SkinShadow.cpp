/*
 * Cuts a translucent top-level window to its rounded face when nothing blends its margin, and
 * lifts the mask otherwise. An event filter, a child of the window, reacts to show and resize
 * events, and the mask is computed from the window's current size.
 */
#include "gui/widgets/SkinShadow.h"

#include "platform/desktop/CompositingManager.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

namespace {

std::function<bool()>& compositingCheck() {
    static std::function<bool()> check;
    return check;
}

} // namespace

SkinShadow::SkinShadow(QWidget& window) : QObject(&window) {}

void SkinShadow::follow(QWidget& window) {
    window.installEventFilter(new SkinShadow(window));
}

bool SkinShadow::compositing() {
    if (compositingCheck())
        return compositingCheck()();
    return compositingManagerRunning().value_or(true);
}

void SkinShadow::setCompositingCheck(std::function<bool()> check) {
    compositingCheck() = std::move(check);
}

QRegion SkinShadow::faceRegion(const QSize& size) {
    const QRect face(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 2 * kMargin);
    // Up to 10 pixels either way there is no room for two rounded corners and a band between them,
    // so the face stays a plain rectangle.
    if (face.width() <= 2 * kCornerRadius || face.height() <= 2 * kCornerRadius)
        return QRegion(face);
    QRegion region(face.adjusted(0, kCornerRadius, 0, -kCornerRadius));
    // Each corner row keeps the pixels whose centres lie inside the rounded corner.
    for (int row = 0; row < kCornerRadius; ++row) {
        const double dy = kCornerRadius - row - 0.5;
        // With radius 5, row 0 has dy 4.5 and 5 - sqrt(25 - 20.25) = 2.82, so 3 pixels are cut at
        // each end; rows 1 to 4 give 1, 1, 0 and 0. The same inset serves the mirrored bottom row.
        const int inset = int(std::lround(kCornerRadius - std::sqrt(kCornerRadius * kCornerRadius - dy * dy)));
        const int width = face.width() - 2 * inset;
        region += QRect(face.left() + inset, face.top() + row, width, 1);
        region += QRect(face.left() + inset, face.bottom() - row, width, 1);
    }
    return region;
}

void SkinShadow::apply(QWidget& window, bool checkAgain) {
    if (!window.isWindow() || !window.testAttribute(Qt::WA_TranslucentBackground))
        return;
    // A resize reuses the answer of the last show, which spares a query on each step of a drag.
    if (checkAgain)
        composited = compositing();
    if (composited)
        window.clearMask();
    else
        window.setMask(faceRegion(window.size()));
}

bool SkinShadow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        apply(static_cast<QWidget&>(*watched), event->type() == QEvent::Show);
    return false;
}
