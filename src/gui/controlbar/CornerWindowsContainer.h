#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class CornerWindow;
class DesktopHandler;
class HandledEvent;
class Mutex;
class QObject;

// The capture region of the desktop and the fourteen frame pieces around it: every rule of the
// region (its minimum size, the screens' bounds, the zoom, the follow-the-cursor mode) and the
// placing of the pieces just outside it. The control-bar commander embeds one, makes the pieces,
// drives the zoom from its 33 ms timer and sends every change as the desktop's capture area
// through movedHandler.
//
// Floats in global screen pixels; the integer region truncates them. Every placement runs under
// the desktop-capture lock, which the desktop source holds while it reads a frame.
//
// GUI thread only. The monitors follow QGuiApplication's screen signals when the container is told
// to watch them; a region left on no monitor is then moved onto the nearest.
class CornerWindowsContainer {
public:
    using CursorSource = std::function<QPoint()>;

    // desktop null: the monitors Qt lists. cursor empty: QCursor::pos().
    explicit CornerWindowsContainer(std::shared_ptr<DesktopHandler> desktop = nullptr, CursorSource cursor = {});
    ~CornerWindowsContainer();
    CornerWindowsContainer(const CornerWindowsContainer&) = delete;
    CornerWindowsContainer& operator=(const CornerWindowsContainer&) = delete;

    void setCaptureLock(Mutex* lock) { m_captureLock = lock; }
    void setDesktop(std::shared_ptr<DesktopHandler> desktop);
    // Follows screens added, removed or changed (a new DesktopHandler from makeDesktop each time).
    void watchScreens(std::function<std::shared_ptr<DesktopHandler>()> makeDesktop);
    // The monitors changed: a new handler when watching, and a region that no monitor shows any
    // more goes onto the nearest one.
    void screensChanged();

    void ApplyRegion(const QRect& rect);
    QRect GetRegion() const;
    void Move(int dx, int dy, int type);
    void MoveTop(float d, const QRect& bounds);
    void MoveBottom(float d, const QRect& bounds);
    void MoveLeft(float d, const QRect& bounds);
    void MoveRight(float d, const QRect& bounds);
    void MoveWhole(float dx, float dy, const QRect& bounds);

    void ZoomInStart();
    void ZoomInStop();
    void ZoomOutStart();
    void ZoomOutStop();
    // The release of a zoom button or key: a click too short for any tick to step still zooms
    // by one click step, then the zoom stops.
    void ZoomInReleased();
    void ZoomOutReleased();
    // dtMs: the milliseconds since the last call, taken as 0..100.
    void RegionControl(float dtMs);
    void ZoomTo(float cx, float cy, float delta);
    void ZoomInControl(float dtMs);
    QPointF zoomCentre() const;
    void AutopanControl(float dtMs);
    void RectangleRealCheck(const QRect& display);
    QRect GetNearestDisplayRect();
    void MoveToNearestDisplay();

    void AddWindow(CornerWindow* window);
    void Clear() { windows.clear(); }
    void Show();
    void Hide();
    bool isShow() const;
    void Close();
    void Repaint();

    // The top-left corner of a piece of the type and size for the integer region (l, t, r, b).
    static QPoint placeOf(int type, const QSize& size, int l, int t, int r, int b);

    std::shared_ptr<DesktopHandler> desktop;
    std::vector<CornerWindow*> windows;
    HandledEvent* movedHandler = nullptr;
    float maxZoomSpeed = 100.0f;
    float startZoomSpeed = 5.0f;
    float zoomSpeed = 0.0f;
    float zoomAcceleration = 2.0f;
    bool zoomingIn = false;
    bool zoomingOut = false;
    bool zoomStepped = false;    // a tick has zoomed since the zoom started
    float clickZoomStep = 40.0f; // pixels of width
    bool autopan = false; // nothing in the program turns it on
    float left = 0, top = 0, width = 0, height = 0;
    float minWidth = 160.0f, minHeight = 120.0f;

private:
    void ApplyRegionInternal();
    QPoint cursorPos() const;

    CursorSource m_cursor;
    Mutex* m_captureLock = nullptr;
    std::function<std::shared_ptr<DesktopHandler>()> m_makeDesktop;
    std::unique_ptr<QObject> m_screenWatch;
};
