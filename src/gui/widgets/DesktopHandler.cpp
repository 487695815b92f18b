/*
 * Works out window positions with plain rectangle arithmetic and leaves the monitor queries to the
 * virtual methods of the derived handler. The centre and clip calls for rectangles and windows all
 * end in ClipOrCenterRectToMonitor, which treats the horizontal and vertical axes alike and
 * independently.
 */
#include "gui/widgets/DesktopHandler.h"

#include "gui/widgets/DesktopHandlerQT.h"

#include <QWidget>

namespace {

// One axis of the clip or centre: start and length of the rectangle against those of the area.
void placeAxis(int& start, int& length, int areaStart, int areaLength, bool centre) {
    // Excess length is handled first, so the later branches can rely on the rectangle fitting. In
    // an area from 0 to 1920, a length of 300 is centred at 810, and a start of 1800 is pulled
    // back to 1620.
    if (length > areaLength) {
        start = areaStart;
        length = areaLength;
    } else if (centre) {
        start = areaStart + (areaLength - length) / 2;
    } else if (start < areaStart) {
        start = areaStart;
    } else if (start + length > areaStart + areaLength) {
        start = areaStart + areaLength - length;
    }
}

} // namespace

std::shared_ptr<DesktopHandler> DesktopHandler::CreateInstance() {
    return std::make_shared<DesktopHandlerQT>();
}

void DesktopHandler::ClipOrCenterRectToMonitor(QRect& rect, int flags, const MonitorInfo* monitor) {
    MonitorInfo nearest;
    if (!monitor) {
        GetNearestMonitor(rect, nearest);
        monitor = &nearest;
    }
    const QRect area = (flags & UseDisplayRect) ? monitor->displayRect : monitor->workArea;
    const bool centre = flags & Center;
    // Start and length are passed instead of edges because QRect::right() is left + width - 1.
    int left = rect.left();
    int top = rect.top();
    int width = rect.width();
    int height = rect.height();
    placeAxis(left, width, area.left(), area.width(), centre);
    placeAxis(top, height, area.top(), area.height(), centre);
    rect = QRect(left, top, width, height);
}

void DesktopHandler::CenterRectToMonitor(QRect& rect, bool useWorkArea) {
    ClipOrCenterRectToMonitor(rect, useWorkArea ? Center : Center | UseDisplayRect, nullptr);
}

void DesktopHandler::ClipRectToMonitor(QRect& rect, bool useWorkArea) {
    ClipOrCenterRectToMonitor(rect, useWorkArea ? 0 : UseDisplayRect, nullptr);
}

void DesktopHandler::placeWindow(QWidget* window, const QWidget* reference, int flags) {
    if (!window)
        return;
    // The frame includes the title bar and borders, and move() places a top-level window by its
    // frame corner, so the two agree. Any cut in size is dropped, as only the corner is used.
    QRect frame = window->frameGeometry();
    MonitorInfo monitor;
    GetNearestMonitor(reference ? reference : window, monitor);
    ClipOrCenterRectToMonitor(frame, flags, &monitor);
    window->move(frame.topLeft());
}

void DesktopHandler::CenterWindowToMonitor(QWidget* window, const QWidget* reference) {
    placeWindow(window, reference, Center);
}

void DesktopHandler::ClipWindowToMonitor(QWidget* window, const QWidget* reference) {
    placeWindow(window, reference, 0);
}

std::wstring DesktopHandler::GetPrimaryDisplayDevice() {
    // A handler that adds no names leaves this empty, and the result is then an empty string.
    std::vector<std::wstring> list;
    GetDisplayDevicesList(list, true);
    return list.empty() ? std::wstring() : list.front();
}
