/*
 * Answers monitor questions from the list its screen source returns, fetched anew in each call, so
 * no screen data is kept between calls. Point and widget lookups are turned into rectangles and
 * share the largest-overlap search.
 */
#include "gui/widgets/DesktopHandlerQT.h"

#include <QWidget>

DesktopHandlerQT::DesktopHandlerQT(std::shared_ptr<const ScreenSource> screens)
    : m_screens(std::move(screens)) {}

void DesktopHandlerQT::GetInfo(int index, MonitorInfo& info) {
    // The index is recorded even when it is out of range.
    info.screen = index;
    const QList<ScreenSource::Screen> screens = m_screens->screens();
    if (index < 0 || index >= screens.size())
        return;
    info.workArea = screens[index].workArea;
    info.displayRect = screens[index].displayRect;
}

void DesktopHandlerQT::GetMonitorInfoList(QList<MonitorInfo>& list) {
    list.clear();
    const qsizetype count = m_screens->screens().size();
    for (int i = 0; i < count; ++i) {
        MonitorInfo info;
        GetInfo(i, info);
        list.append(info);
    }
}

void DesktopHandlerQT::GetPrimaryMonitor(MonitorInfo& info) {
    GetInfo(m_screens->primaryScreen(), info);
}

void DesktopHandlerQT::GetNearestMonitor(const QPoint& point, MonitorInfo& info) {
    GetNearestMonitor(QRect(point, QSize(1, 1)), info);
}

void DesktopHandlerQT::GetNearestMonitor(const QRect& rect, MonitorInfo& info) {
    const QList<ScreenSource::Screen> screens = m_screens->screens();
    MonitorInfo best;
    long long bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect overlap = screens[i].displayRect & rect;
        const long long area = (long long)(overlap.right() + 1 - overlap.left()) *
                               (long long)(overlap.bottom() + 1 - overlap.top());
        // Disjoint rectangles intersect to an empty QRect whose area computes to 0, so >= lets
        // every screen replace the start value until one really overlaps. With areas 0, 500, 0 the
        // middle screen stays. With no screens at all, the default record is returned.
        if (area >= bestArea) {
            best = {i, screens[i].workArea, screens[i].displayRect};
            bestArea = area;
        }
    }
    info = best;
}

void DesktopHandlerQT::GetNearestMonitor(const QWidget* widget, MonitorInfo& info) {
    // A null widget becomes an empty rectangle, which overlaps nothing and so picks the last
    // screen.
    GetNearestMonitor(widget ? widget->frameGeometry() : QRect(), info);
}

QRect DesktopHandlerQT::GetVirtualScreenRect() {
    // Uniting with a null rectangle gives the other one unchanged, so the origin is not forced
    // into the result.
    QRect all;
    for (const ScreenSource::Screen& screen : m_screens->screens())
        all = all | screen.displayRect;
    return all;
}

void DesktopHandlerQT::GetDisplayDevicesList(std::vector<std::wstring>&, bool) {}
