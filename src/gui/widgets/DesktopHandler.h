#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class QWidget;

// The windows' questions about the monitors: which exist and where, which one a point, rectangle or
// window is on, the rectangle spanning them all, and where a window goes to be centred on a
// monitor or kept inside it. Qt's global coordinates, rectangles with inclusive right and bottom
// edges. Handlers carry no state; make one with CreateInstance() wherever it is needed. GUI thread.
class DesktopHandler {
public:
    struct MonitorInfo {
        int screen = 0;    // Qt screen index
        QRect workArea;    // the available area
        QRect displayRect; // the whole display
    };

    // Flags of ClipOrCenterRectToMonitor.
    enum { Center = 1, UseDisplayRect = 2 };

    virtual ~DesktopHandler() = default;

    virtual void GetMonitorInfoList(QList<MonitorInfo>& list) = 0;
    virtual void GetPrimaryMonitor(MonitorInfo& info) = 0;
    virtual void GetNearestMonitor(const QPoint& point, MonitorInfo& info) = 0;
    // The display overlapping the rectangle most; ties go to the higher index, and a rectangle
    // off every display gets the last one.
    virtual void GetNearestMonitor(const QRect& rect, MonitorInfo& info) = 0;
    virtual void GetNearestMonitor(const QWidget* widget, MonitorInfo& info) = 0;
    virtual QRect GetVirtualScreenRect() = 0;
    // This platform names no display devices: the list stays as it is.
    virtual void GetDisplayDevicesList(std::vector<std::wstring>& list, bool primaryOnly) = 0;

    static std::shared_ptr<DesktopHandler> CreateInstance();

    // Centres (flag Center) or clips the rectangle into the monitor's work area (its display with
    // UseDisplayRect); a null monitor means the one nearest to the rectangle. A rectangle larger
    // than the area is cut to it at its left or top edge.
    void ClipOrCenterRectToMonitor(QRect& rect, int flags, const MonitorInfo* monitor);
    void CenterRectToMonitor(QRect& rect, bool useWorkArea);
    void ClipRectToMonitor(QRect& rect, bool useWorkArea);
    // Moves the window (never resizes it) to the centre of, or into, the work area of the monitor
    // nearest to reference, or to the window itself when reference is null.
    void CenterWindowToMonitor(QWidget* window, const QWidget* reference = nullptr);
    void ClipWindowToMonitor(QWidget* window, const QWidget* reference = nullptr);
    void GetDisplayDevicesList(std::vector<std::wstring>& list) { GetDisplayDevicesList(list, false); }
    std::wstring GetPrimaryDisplayDevice();

private:
    void placeWindow(QWidget* window, const QWidget* reference, int flags);
};
