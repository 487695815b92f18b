/*
 * Keeps the capture region as four floats and moves the frame's pieces to match. Drags, zoom steps
 * and autopan change the floats, limit them to the virtual screen or the nearest display, and
 * finish in ApplyRegionInternal, which places the pieces and notifies movedHandler. Callers see
 * the region through GetRegion in whole pixels, while the fractions stay behind for the next small
 * step. RegionControl has to be called repeatedly with the elapsed time for zoom and autopan to
 * progress.
 */
#include "gui/controlbar/CornerWindowsContainer.h"

#include "Control/Mutex.h"
#include "gui/controlbar/CornerWindow.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/HandledEvent.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Hands a QScreen signal to the container without making the container a QObject.
class ScreenWatch : public QObject {
public:
    explicit ScreenWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app)
            return;
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            follow(screen);
            m_changed();
        });
        connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { m_changed(); });
        for (QScreen* screen : QGuiApplication::screens())
            follow(screen);
    }

private:
    void follow(QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { m_changed(); });
    }
    std::function<void()> m_changed;
};

} // namespace

CornerWindowsContainer::CornerWindowsContainer(std::shared_ptr<DesktopHandler> handler, CursorSource cursor)
    : desktop(handler ? std::move(handler) : DesktopHandler::CreateInstance()), m_cursor(std::move(cursor)) {}

CornerWindowsContainer::~CornerWindowsContainer() = default;

// Unlike the constructor, this does not replace a null handler; pass a real one, since the methods
// below use desktop without a test.
void CornerWindowsContainer::setDesktop(std::shared_ptr<DesktopHandler> handler) {
    desktop = std::move(handler);
}

void CornerWindowsContainer::watchScreens(std::function<std::shared_ptr<DesktopHandler>()> makeDesktop) {
    m_makeDesktop = std::move(makeDesktop);
    m_screenWatch = std::make_unique<ScreenWatch>([this] { screensChanged(); });
}

void CornerWindowsContainer::screensChanged() {
    if (m_makeDesktop)
        desktop = m_makeDesktop();
    // A region that no monitor shows any more goes onto the nearest one.
    const QRect region = GetRegion();
    QList<DesktopHandler::MonitorInfo> monitors;
    desktop->GetMonitorInfoList(monitors);
    // A single shared pixel counts as shown, and such a region stays where it is even if the rest
    // lies off the screens.
    const bool shown = std::any_of(monitors.begin(), monitors.end(), [&](const DesktopHandler::MonitorInfo& m) {
        return m.displayRect.intersects(region);
    });
    if (!shown)
        MoveToNearestDisplay();
}

QPoint CornerWindowsContainer::cursorPos() const {
    return m_cursor ? m_cursor() : QCursor::pos();
}

void CornerWindowsContainer::ApplyRegion(const QRect& rect) {
    left = float(rect.left());
    top = float(rect.top());
    width = float(rect.width());
    height = float(rect.height());
    ApplyRegionInternal();
}

// Position and size are truncated separately, so the size stays steady while left and top drift by
// fractions. QRect's corners are inclusive, hence the - 1: left 10.7 and width 100.9 give columns
// 10 to 109.
QRect CornerWindowsContainer::GetRegion() const {
    const int l = int(left);
    const int t = int(top);
    return QRect(QPoint(l, t), QPoint(l + int(width) - 1, t + int(height) - 1));
}

// r and b are the last column and row inside the region. With r = 299, a right arm 50 wide starts
// at 299 - 50 + 11 = 260 and ends at 309, ten columns outside; the grips are 20 thick and end just
// before the region.
QPoint CornerWindowsContainer::placeOf(int type, const QSize& size, int l, int t, int r, int b) {
    const int w = size.width();
    const int h = size.height();
    switch (type) {
    case CornerWindow::TopLeftH:
    case CornerWindow::TopLeftV:
    case CornerWindow::TopLeftCorner:
        return {l - 10, t - 10};
    case CornerWindow::TopRightH:
    case CornerWindow::TopRightV:
    case CornerWindow::TopRightCorner:
        return {r - w + 11, t - 10};
    case CornerWindow::BottomLeftH:
    case CornerWindow::BottomLeftV:
    case CornerWindow::BottomLeftCorner:
        return {l - 10, b - h + 11};
    case CornerWindow::BottomRightH:
    case CornerWindow::BottomRightV:
    case CornerWindow::BottomRightCorner:
        return {r - w + 11, b - h + 11};
    case CornerWindow::TopGrip:
        return {(l + r) / 2 - w / 2, t - 20};
    case CornerWindow::LeftGrip:
        return {l - 20, (t + b) / 2 - h / 2};
    default:
        return {};
    }
}

void CornerWindowsContainer::ApplyRegionInternal() {
    // Held until the function returns, so movedHandler also runs under it. Without m_captureLock
    // it stays empty and locks nothing.
    std::unique_lock<Mutex> captured;
    if (m_captureLock)
        captured = std::unique_lock<Mutex>(*m_captureLock);
    const QRect region = GetRegion();
    // Suspending screen updates while the pieces move has no counterpart on X11.
    for (CornerWindow* window : windows) {
        const int type = window->type();
        if (type < 0 || type > CornerWindow::BottomRightCorner)
            continue;
        window->move(placeOf(type, window->size(), region.left(), region.top(), region.right(), region.bottom()));
        if (type == CornerWindow::TopGrip || type == CornerWindow::LeftGrip)
            window->update();
    }
    if (movedHandler)
        movedHandler->occured();
}

// Arms use one axis and ignore the other; a corner moves its two edges in turn, each with its own
// limits. Those come from the whole virtual screen, so a region can be dragged across displays.
void CornerWindowsContainer::Move(int dx, int dy, int type) {
    const QRect v = desktop->GetVirtualScreenRect();
    const float fx = float(dx);
    const float fy = float(dy);
    switch (type) {
    case CornerWindow::TopLeftH:
    case CornerWindow::TopRightH:
        MoveTop(fy, v);
        break;
    case CornerWindow::BottomLeftH:
    case CornerWindow::BottomRightH:
        MoveBottom(fy, v);
        break;
    case CornerWindow::TopGrip:
    case CornerWindow::LeftGrip:
        MoveWhole(fx, fy, v);
        break;
    case CornerWindow::TopLeftV:
    case CornerWindow::BottomLeftV:
        MoveLeft(fx, v);
        break;
    case CornerWindow::TopRightV:
    case CornerWindow::BottomRightV:
        MoveRight(fx, v);
        break;
    case CornerWindow::TopLeftCorner:
        MoveTop(fy, v);
        MoveLeft(fx, v);
        break;
    case CornerWindow::TopRightCorner:
        MoveTop(fy, v);
        MoveRight(fx, v);
        break;
    case CornerWindow::BottomLeftCorner:
        MoveBottom(fy, v);
        MoveLeft(fx, v);
        break;
    case CornerWindow::BottomRightCorner:
        MoveBottom(fy, v);
        MoveRight(fx, v);
        break;
    default:
        break;
    }
    ApplyRegionInternal();
}

void CornerWindowsContainer::MoveTop(float d, const QRect& v) {
    // The bottom edge, taken before anything changes, has to stay put. With top 100, height 200
    // and a minHeight of 50, d = 180 would leave 20, so height becomes 50 and top 300 - 50 = 250.
    const float edge = std::trunc(top + height);
    top += d;
    height -= d;
    if (height < minHeight) {
        height = minHeight;
        top = edge - minHeight;
    } else if (top < float(v.top())) {
        top = float(v.top());
        height = edge - float(v.top());
    }
}

void CornerWindowsContainer::MoveBottom(float d, const QRect& v) {
    // The top stays. bottom() is inclusive, so the limit is one more: on rows 0 to 1079 with top
    // 900 and height 100, d = 120 would reach 1120, and height is cut to 180.
    height += d;
    if (height < minHeight)
        height = minHeight;
    else if (top + height > float(v.bottom() + 1))
        height = float(v.bottom() + 1) - top;
}

void CornerWindowsContainer::MoveLeft(float d, const QRect& v) {
    const float edge = std::trunc(left + width);
    left += d;
    width -= d;
    if (width < minWidth) {
        width = minWidth;
        left = edge - minWidth;
    } else if (left < float(v.left())) {
        left = float(v.left());
        width = edge - float(v.left());
    }
}

void CornerWindowsContainer::MoveRight(float d, const QRect& v) {
    width += d;
    if (width < minWidth)
        width = minWidth;
    else if (left + width > float(v.right() + 1))
        width = float(v.right() + 1) - left;
}

// Keeps the size and stops at the screen's edges: on columns 0 to 1919, a region 400 wide gets no
// further right than left = 1520.
void CornerWindowsContainer::MoveWhole(float dx, float dy, const QRect& v) {
    left += dx;
    if (left < float(v.left()))
        left = float(v.left());
    else if (left + width > float(v.right() + 1))
        left = float(v.right() + 1) - width;
    top += dy;
    if (top < float(v.top()))
        top = float(v.top());
    else if (top + height > float(v.bottom() + 1))
        top = float(v.bottom() + 1) - height;
}

void CornerWindowsContainer::ZoomInStart() {
    zoomSpeed = startZoomSpeed;
    zoomingIn = true;
    zoomingOut = false;
    zoomStepped = false;
}

void CornerWindowsContainer::ZoomInStop() {
    zoomSpeed = 0;
    zoomingIn = false;
}

void CornerWindowsContainer::ZoomOutStart() {
    zoomSpeed = startZoomSpeed;
    zoomingOut = true;
    zoomingIn = false;
    zoomStepped = false;
}

void CornerWindowsContainer::ZoomOutStop() {
    zoomSpeed = 0;
    zoomingOut = false;
}

void CornerWindowsContainer::ZoomInReleased() {
    // A click that ends before a timer step would otherwise do nothing, so it gets one fixed step;
    // the negative delta narrows the region. The test has to come before ZoomInStop clears
    // zoomingIn.
    if (zoomingIn && !zoomStepped) {
        const QPointF centre = zoomCentre();
        ZoomTo(float(centre.x()), float(centre.y()), -clickZoomStep);
    }
    ZoomInStop();
}

void CornerWindowsContainer::ZoomOutReleased() {
    if (zoomingOut && !zoomStepped) {
        const QPointF centre = zoomCentre();
        ZoomTo(float(centre.x()), float(centre.y()), clickZoomStep);
    }
    ZoomOutStop();
}

QPointF CornerWindowsContainer::zoomCentre() const {
    const QPoint cursor = cursorPos();
    const float x = float(cursor.x());
    const float y = float(cursor.y());
    const bool inside = x >= left && x < left + width && y >= top && y < top + height;
    // Autopan uses the cursor even when it is outside the region. Without autopan, a cursor
    // elsewhere, say over a button, leaves the region's middle as the centre.
    if (autopan || inside)
        return QPointF(x, y);
    return QPointF(left + width * 0.5f, top + height * 0.5f);
}

void CornerWindowsContainer::RegionControl(float dtMs) {
    // A stalled timer (a modal dialog, a suspended machine) must not make one giant step.
    const float dt = std::clamp(dtMs, 0.0f, 100.0f);
    // Panning comes first, so the zoom works on the position just reached.
    if (autopan)
        AutopanControl(dt);
    ZoomInControl(dt);
}

void CornerWindowsContainer::ZoomInControl(float dtMs) {
    const QPointF centre = zoomCentre();
    const float cx = float(centre.x());
    const float cy = float(centre.y());
    if (!zoomingIn && !zoomingOut)
        return;
    zoomStepped = true;
    // zoomAcceleration is the gain per 83.3 ms: a value of 10 over a 20 ms step adds about 2.4.
    // The resulting speed is the number of pixels by which this step changes the width.
    zoomSpeed = std::min(zoomSpeed + dtMs * zoomAcceleration / 83.3f, maxZoomSpeed);
    if (zoomingIn)
        ZoomTo(cx, cy, -zoomSpeed);
    if (zoomingOut)
        ZoomTo(cx, cy, zoomSpeed);
}

void CornerWindowsContainer::ZoomTo(float cx, float cy, float delta) {
    // An empty region has no proportions to keep.
    if (delta == 0.0f || width == 0.0f || height == 0.0f)
        return;
    const float w0 = width;
    const float h0 = height;
    // delta applies to the width and the height follows: 800 x 600 with delta -80 becomes 720 x
    // 540.
    width = w0 + delta;
    height = width * h0 / w0;
    const QRect d = GetNearestDisplayRect();
    if (width < minWidth)
        width = minWidth;
    else if (width > float(d.width()))
        width = float(d.width());
    if (height < minHeight)
        height = minHeight;
    else if (height > float(d.height()))
        height = float(d.height());
    // Keeps the centre at the same relative place: left 100, cx 500 and a width going from 800 to
    // 720 give -400 * 0.9 + 500 = 140. Because the limited sizes are used, a zoom held at a limit
    // no longer shifts the region.
    left = (left - cx) * width / w0 + cx;
    top = (top - cy) * height / h0 + cy;
    if (left < float(d.left()))
        left = float(d.left());
    else if (left + width > float(d.left() + d.width()))
        left = float(d.left() + d.width()) - width;
    if (top < float(d.top()))
        top = float(d.top());
    else if (top + height > float(d.top() + d.height()))
        top = float(d.top() + d.height()) - height;
    ApplyRegionInternal();
}

void CornerWindowsContainer::AutopanControl(float dtMs) {
    const QPoint cursor = cursorPos();
    // Covers a tenth of the remaining distance per 83.3 ms, so the region slows as it gets near:
    // from 500 pixels away it moves 50. From 5 pixels away a 20 ms step moves 0.12, which the
    // float fields add up and integers would lose.
    left += (float(cursor.x()) - (left + 0.5f * width)) * 0.1f * dtMs / 83.3f;
    top += (float(cursor.y()) - (top + 0.5f * height)) * 0.1f * dtMs / 83.3f;
    RectangleRealCheck(GetNearestDisplayRect());
    ApplyRegionInternal();
}

// dw and dh say how far the region exceeds the display; negative means that it fits. With one axis
// fitting, that axis is kept inside and the other is centred: 2000 wide on a 1920 display starting
// at 0 gives left -40.
void CornerWindowsContainer::RectangleRealCheck(const QRect& d) {
    const float dw = width - float(d.width());
    const float dh = height - float(d.height());
    auto clampLeft = [&] {
        if (left < float(d.left()))
            left = float(d.left());
        if (left + width > float(d.left() + d.width()))
            left = float(d.left() + d.width()) - width;
    };
    auto clampTop = [&] {
        if (top < float(d.top()))
            top = float(d.top());
        if (top + height > float(d.top() + d.height()))
            top = float(d.top() + d.height()) - height;
    };
    if (dw > 0 && dh > 0) {
        // When both exceed, the axis with the smaller excess is centred and the other keeps the
        // position it was given.
        if (dh > dw)
            left = float(d.left()) - dw * 0.5f;
        else
            top = float(d.top()) - dh * 0.5f;
        return;
    }
    if (dw < 0) {
        clampLeft();
    } else if (dh < 0) {
        left = float(d.left()) - dw * 0.5f;
    } else {
        return; // both at least the display's, one of them exactly
    }
    if (dh < 0)
        clampTop();
    else
        top = float(d.top()) - dh * 0.5f;
}

QRect CornerWindowsContainer::GetNearestDisplayRect() {
    DesktopHandler::MonitorInfo monitor;
    desktop->GetNearestMonitor(GetRegion(), monitor);
    return monitor.displayRect;
}

void CornerWindowsContainer::MoveToNearestDisplay() {
    QRect clipped = GetRegion();
    desktop->ClipRectToMonitor(clipped, false);
    // Applied on a change alone, because ApplyRegion drops the fractions and notifies
    // movedHandler.
    if (clipped != GetRegion())
        ApplyRegion(clipped);
    const QRect region = GetRegion();
    const QRect m = GetNearestDisplayRect();
    // The differences are sizes less one, and two extra pixels are tolerated: on a display 1920
    // wide, a width of 1922 stays and 1923 is replaced by the whole display.
    if (region.right() - region.left() > m.right() - m.left() + 2 ||
        region.bottom() - region.top() > m.bottom() - m.top() + 2)
        ApplyRegion(m);
}

// Called from the piece's constructor. A plain pointer is stored, so the piece has to live as long
// as the container may use it.
void CornerWindowsContainer::AddWindow(CornerWindow* window) {
    windows.push_back(window);
}

void CornerWindowsContainer::Show() {
    for (CornerWindow* window : windows) {
        if (window->isHidden()) {
            window->show();
            // The piece's constructor has set this hint already, so the flags do not change here;
            // a real change of flags would hide the window just shown.
            CornerWindow::WidgetDisableShadow(window);
        }
    }
}

void CornerWindowsContainer::Hide() {
    for (CornerWindow* window : windows) {
        if (window->isVisible())
            window->hide();
    }
}

// The first piece speaks for the rest, since Show and Hide treat them alike; with no pieces the
// answer is false.
bool CornerWindowsContainer::isShow() const {
    return !windows.empty() && windows.front()->isVisible();
}

void CornerWindowsContainer::Close() {
    for (CornerWindow* window : windows)
        window->close();
}

void CornerWindowsContainer::Repaint() {
    // Redraws at once, where update() would wait for the event loop.
    for (CornerWindow* window : windows)
        window->repaint();
}
