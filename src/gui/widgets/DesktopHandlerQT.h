#pragma once

#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/ScreenSource.h"

// DesktopHandler over the screens Qt reports (or a list a test gives); every screen maps to its
// own display and available area.
class DesktopHandlerQT : public DesktopHandler {
public:
    explicit DesktopHandlerQT(std::shared_ptr<const ScreenSource> screens = ScreenSource::qtScreens());

    void GetMonitorInfoList(QList<MonitorInfo>& list) override;
    void GetPrimaryMonitor(MonitorInfo& info) override;
    void GetNearestMonitor(const QPoint& point, MonitorInfo& info) override;
    void GetNearestMonitor(const QRect& rect, MonitorInfo& info) override;
    void GetNearestMonitor(const QWidget* widget, MonitorInfo& info) override;
    QRect GetVirtualScreenRect() override;
    void GetDisplayDevicesList(std::vector<std::wstring>& list, bool primaryOnly) override;
    using DesktopHandler::GetDisplayDevicesList;

    // The record of the screen at index; an index out of range leaves the rectangles as they were.
    void GetInfo(int index, MonitorInfo& info);

private:
    std::shared_ptr<const ScreenSource> m_screens;
};
