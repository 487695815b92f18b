// The control bar around a broadcast: readied at the start, wound down at the stop, kept on the
// main window's monitor by the 33 ms timer.

#include "gui/controlbar/BroadcastDialogCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "gui/controlbar/ChangeDesktopResolutionCmd.h"
#include "gui/controlbar/BroadcastWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/widgets/Label.h"
#include "settings/QuorvinSettings.h"

#include <QLabel>

#include <algorithm>

namespace {

// How far, in pixels, the controls move left when the bar holds no preview.
constexpr int kNoPreviewShift = 112;
constexpr int kSmallestHintPixels = 5; // the smallest of the shared hint sizes
// The bar's keys; 12 (debug information) stays registered between broadcasts.
constexpr unsigned kBarKeys[] = {2, 5, 6, 7, 8, 3, 4, 10, 11};

} // namespace

// A strip along the bottom of the work area, at its full width. QRect corners are inclusive, so
// the height is 96: for a work area of 1920 by 1080 at the origin, bottom() is 1079 and the bar
// covers rows 984 to 1079.
QRect BroadcastDialogCommander::barGeometry(const QRect& workArea) {
    return QRect(QPoint(workArea.left(), workArea.bottom() - 95), workArea.bottomRight());
}

// Can return null; the callers that place the bar then use the primary monitor.
QWidget* BroadcastDialogCommander::mainWindow() {
    GetMainWindowCmd get;
    execThroughRoot(&get);
    return get.mainWindow;
}

void BroadcastDialogCommander::placeBar(const QRect& workArea) {
    m_bar->setGeometry(barGeometry(workArea));
    m_bar->correctedControlsGeometry();
}

// Writes each button's shortcut under it and chooses the font in two steps: one shared size from
// the longest hint, then a smaller one for a button whose hint still does not fit. Needs the bar.
void BroadcastDialogCommander::setHotkeyCaptions(bool camera) {
    RootServices* services = RootServices::of(this);
    std::vector<settings::ShortCutParameters> keys;
    if (services && services->settingsRoot())
        keys = services->settingsRoot()->GetGlobal()->Shortcuts();
    // Without settings the list is empty; the resize fills it with default entries, so the indexes
    // below stay valid.
    keys.resize(settings::GlobalSettings::SHORTCUTS_COUNT);
    const std::pair<size_t, Button*> captions[] = {
        {2, m_bar->btnZoomIn},   {3, m_bar->btnZoomOut}, {11, m_bar->btnCamera},  {9, m_bar->btn2DMix},
        {10, m_bar->btn3DMix},   {8, m_bar->btnScreen},  {12, m_bar->btnMinimize}, {1, m_bar->btnStop}};
    for (const auto& [entry, button] : captions) {
        const HotKeyData key(keys[entry]);
        // Key code -1 means no key and gives an empty hint; a key written as f5 becomes (F5).
        button->setText(key.getKeyCode() == -1 ? QString() : "(" + key.getVisStr().toUpper() + ")");
    }
    // Camera and mode buttons count only when a camera is enabled, as they are hidden otherwise.
    // The Stop hint does not influence the shared size, but the fitting loop below covers it.
    std::vector<Button*> counted = {m_bar->btnZoomIn, m_bar->btnZoomOut};
    if (camera)
        counted.insert(counted.end(), {m_bar->btnCamera, m_bar->btn2DMix, m_bar->btn3DMix, m_bar->btnScreen});
    counted.push_back(m_bar->btnMinimize);
    qsizetype longest = 0;
    for (Button* button : counted)
        longest = std::max(longest, button->text().size());
    QFont font(QStringLiteral("Arial"));
    // Up to 17 characters give 10 pixels, 18 to 21 give 6, and more give 5. The lengths include
    // the brackets.
    m_captionPixelSize = longest <= 17 ? 10 : longest <= 21 ? 6 : 5;
    font.setPixelSize(m_captionPixelSize);
    font.setWeight(QFont::Bold);
    font.setFixedPitch(true);
    std::vector<Button*> fonted = {m_bar->btnZoomIn, m_bar->btnZoomOut, m_bar->btnAudioMixer};
    if (camera)
        fonted.insert(fonted.end(), {m_bar->btnCamera, m_bar->btn2DMix, m_bar->btn3DMix, m_bar->btnScreen});
    fonted.insert(fonted.end(), {m_bar->btnMinimize, m_bar->btnStop});
    // A hint wider than its button at that size gets the largest smaller one it fits at, so no
    // hint is shortened.
    for (Button* button : fonted) {
        QFont own = font;
        button->setTextFont(own);
        // A displayed text that differs from the full one means the button had to shorten it. The
        // size drops by one pixel until both agree or 5 is reached, so the loop always ends. The
        // font must be set before each comparison, since the displayed text depends on it.
        while (own.pixelSize() > kSmallestHintPixels && button->displayedText() != button->text()) {
            own.setPixelSize(own.pixelSize() - 1);
            button->setTextFont(own);
        }
    }
}

// Chooses the capture region for the start: another monitor if the settings ask for it, otherwise
// the saved region, otherwise the whole main monitor. The caller must have checked the settings
// and created m_desktopHandler.
void BroadcastDialogCommander::applyFirstRegion(const QRect& mainMonitor) {
    RootServices* services = RootServices::of(this);
    auto global = services->settingsRoot()->GetGlobal();
    if (global->GetItemValue<bool>("start_capture_2nd_mon", false)) {
        DesktopHandler::MonitorInfo primary;
        m_desktopHandler->GetPrimaryMonitor(primary);
        QList<DesktopHandler::MonitorInfo> monitors;
        m_desktopHandler->GetMonitorInfoList(monitors);
        // Starts from the primary monitor, so with a single screen the loop finds no other and
        // that one is used.
        QRect region = primary.displayRect;
        for (const DesktopHandler::MonitorInfo& monitor : monitors) {
            if (monitor.screen != primary.screen) {
                region = monitor.displayRect;
                break;
            }
        }
        m_corners->ApplyRegion(region);
        return;
    }
    const int height = global->GetItemValue<int>("captureheight", 0);
    const int width = global->GetItemValue<int>("capturewidth", 0);
    const int top = global->GetItemValue<int>("capturetop", 0);
    const int left = global->GetItemValue<int>("captureleft", 0);
    // Missing values read as 0, so a first start without a saved region lands here.
    if (width <= 0 || height <= 0) {
        m_corners->ApplyRegion(mainMonitor);
        return;
    }
    QRect region(left, top, width, height);
    // The saved region may date from another monitor layout, so it is fitted to the present one
    // before use.
    m_desktopHandler->ClipRectToMonitor(region, false);
    m_corners->ApplyRegion(region);
}

// Sets up texts, preview, status and position first, then winds down whatever the last broadcast
// left, and only then turns on the keys and the timer. That order matters, because the winding
// down would remove keys and timer again.
void BroadcastDialogCommander::onStartBroadcastCmd() {
    DebugLog("BroadcastDialogCommander::onStartBroadcastCmd");
    RootServices* services = RootServices::of(this);
    if (!m_bar || !services || !services->settingsRoot())
        return;
    auto global = services->settingsRoot()->GetGlobal();
    auto level = services->settingsRoot()->GetGeneralLevel();
    const bool camera = services->cameraEnabled();

    setHotkeyCaptions(camera);
    m_bar->lblTime->setText(QStringLiteral("00:00:00"));
    for (QLabel* label : {m_bar->lblFPS, m_bar->lblBandWidth, m_bar->lblCPU})
        label->setText(QStringLiteral("0"));

    const bool preview = global->GetItemValue<bool>("display_prewiev_result", false);
    const bool inWindow = global->GetItemValue<bool>("display_prewiev_in_win_result", false);
    // At most one of the two flags is true: the preview is shown either in its own window or in
    // the bar, and in neither when it is switched off.
    m_previewInWindow.store(preview && inWindow);
    m_previewInBar.store(preview && !inWindow);
    m_bar->preview->setVisible(m_previewInBar.load());
    m_bar->showPreview(m_previewInBar.load());
    AlignControls(m_previewInBar.load());
    // The state behind the status line is reset along with the line; otherwise calmStatusImage
    // could bring back a failure or advice from the previous broadcast.
    m_monitorStatus = 0;
    m_lostLevels.clear();
    m_recordingFailed.store(false);
    m_qualityAdviceImage = QImage();
    showStatus(m_perfectStatusImage);
    m_previewWindow->setVisible(m_previewInWindow.load());

    // Made anew at each start and passed to the frame container before applyFirstRegion, so both
    // work with the same monitors.
    m_desktopHandler = m_makeDesktop();
    m_corners->setDesktop(m_desktopHandler);
    DesktopHandler::MonitorInfo mainMonitor;
    if (QWidget* main = mainWindow())
        m_desktopHandler->GetNearestMonitor(main, mainMonitor);
    else
        m_desktopHandler->GetPrimaryMonitor(mainMonitor);
    placeBar(mainMonitor.workArea);
    // A bar minimised in an earlier broadcast shows whole in this one.
    m_bar->setWindowState(m_bar->windowState() & ~Qt::WindowMinimized);

    for (Button* button : {static_cast<Button*>(m_bar->btnCamera), static_cast<Button*>(m_bar->btn2DMix),
                           static_cast<Button*>(m_bar->btn3DMix), static_cast<Button*>(m_bar->btnScreen)})
        button->setVisible(camera);

    applyFirstRegion(mainMonitor.displayRect);

    // At least 1, so the preview window never gets an empty size.
    const int width = std::max(1, level->Widget_width());
    const int height = std::max(1, level->Widget_height());
    m_previewWindow->setGeometry(0, 0, width, height);
    m_desktopHandler->CenterWindowToMonitor(m_previewWindow.get(), m_bar.get());

    // Has to follow applyFirstRegion, because it saves the container's current region: called
    // earlier, it would overwrite the saved region before that was read. It also has to precede
    // the next lines, since it clears m_barActive and unregisters the bar's keys.
    onStopBroadcastCmd();
    m_barActive = true;
    setHotkeys();
    // Remembered for the whole broadcast, so changing the setting midway does not alter which
    // status lines are shown.
    m_recordingAtStart = global->GetItemValue<bool>("savetofile", true);
    m_trackedWindow = mainWindow();
    // A zoom left from an earlier broadcast measures from now, not from its last tick.
    m_lastTickTime = m_now();
    m_barTimer = std::make_unique<BroadcastDialogCommanderTimer>(this);
    m_barTimer->start(kTimerIntervalMs);
    if (global->GetItemValue<bool>("display_debug_stats", false)) {
        auto stats = std::make_unique<DisplayDebugStatsCmd>();
        stats->show = true;
        services->execCommandInQtThread(std::move(stats));
    }
    m_bar->correctedControlsGeometry();
}

// Releases the keys, ends any zoom, saves the region and stops the timer. Start calls it as well,
// so it must work when no broadcast has run yet.
void BroadcastDialogCommander::onStopBroadcastCmd() {
    DebugLog("BroadcastDialogCommander::onStopBroadcastCmd");
    if (HotKeyControllerMac* controller = hotKeyController())
        for (unsigned id : kBarKeys)
            controller->unregisterHotKey(id);
    // A zoom held across the stop would otherwise go on at the next start.
    m_corners->ZoomInStop();
    m_corners->ZoomOutStop();
    SetButtonState(ButtonZoomIn, Button::StateNormal);
    SetButtonState(ButtonZoomOut, Button::StateNormal);
    if (RootServices* services = RootServices::of(this); services && services->settingsRoot()) {
        // right() and bottom() are inclusive, hence the + 1: left 100 and right 739 store a width
        // of 640, which applyFirstRegion turns back into the same rectangle.
        const QRect region = m_corners->GetRegion();
        auto global = services->settingsRoot()->GetGlobal();
        global->SetItemValue("captureleft", settings::XmlValue(region.left()));
        global->SetItemValue("capturetop", settings::XmlValue(region.top()));
        global->SetItemValue("capturewidth", settings::XmlValue(region.right() - region.left() + 1));
        global->SetItemValue("captureheight", settings::XmlValue(region.bottom() - region.top() + 1));
    }
    // Destroying the timer ends the ticks. With m_barActive false, onConnectionNotice still tracks
    // the levels but leaves the status line alone.
    m_barTimer.reset();
    m_barActive = false;
}

// The positions are written for a bar with a preview at its left; without one, all of them move
// left by the same shift.
void BroadcastDialogCommander::AlignControls(bool previewInBar) {
    const int shift = previewInBar ? 0 : kNoPreviewShift;
    // Takes inclusive edges: the time label from 148 to 277 is 130 wide, and without a preview it
    // spans 36 to 165.
    const auto edges = [shift](int left, int top, int right, int bottom) {
        return QRect(QPoint(left - shift, top), QPoint(right - shift, bottom));
    };
    m_bar->lblTime->setGeometry(edges(148, 16, 277, 35));
    m_bar->lblFPS->setGeometry(edges(163, 48, 245, 67));
    m_bar->lblBandWidth->setGeometry(edges(230, 48, 312, 67));
    m_bar->lblCPU->setGeometry(edges(310, 48, 392, 67));
    m_bar->placeFigureCaptions();
    m_bar->lblStatus->move(135 - shift, 67);
    m_bar->btnStop->move(338 - shift, 9);
    m_bar->btnAudioMixer->move(425 - shift, 9);
    if (!previewInBar)
        return;
    RootServices* services = RootServices::of(this);
    if (!services || !services->settingsRoot())
        return;
    auto level = services->settingsRoot()->GetGeneralLevel();
    const int w = level->Widget_width();
    const int h = level->Widget_height();
    // Zero or negative: the preview keeps its geometry.
    if (w <= 0 || h <= 0)
        return;
    // A wide picture fills columns 5 to 116 and is centred around row 49. 1280 by 720 gives t = 63
    // and top = 18, so rows 18 to 80.
    if (w > h) {
        const int t = h * 112 / w;
        const int top = 49 - t / 2;
        m_bar->preview->setGeometry(QRect(QPoint(5, top), QPoint(116, top + t - 1)));
    } else {
        // A tall or square picture fills rows 5 to 92 and is centred around column 61. 720 by 1280
        // gives t = 49, rounded down, and left = 37, so columns 37 to 85.
        const int t = w * 88 / h;
        const int left = 61 - t / 2;
        m_bar->preview->setGeometry(QRect(QPoint(left, 5), QPoint(left + t - 1, 92)));
    }
}

// Runs on each tick of the bar's timer: first advances a zoom in progress, then checks whether the
// bar has to follow the main window.
void BroadcastDialogCommander::OnTimerEvent() {
    const double now = m_now();
    // Passes the time really elapsed, not the nominal interval, so a late tick is made up for by a
    // larger step.
    m_corners->RegionControl(float(now - m_lastTickTime));
    m_lastTickTime = now;
    if (!m_desktopHandler)
        m_desktopHandler = m_makeDesktop();
    DesktopHandler::MonitorInfo monitor;
    monitor.workArea = QRect();
    if (m_trackedWindow)
        m_desktopHandler->GetNearestMonitor(m_trackedWindow, monitor);
    // The bar is laid out again only when the work area differs from the last one seen, for
    // instance after the main window moved to another monitor. Otherwise the layout would run on
    // every tick.
    if (monitor.workArea == m_lastWorkArea)
        return;
    m_lastWorkArea = monitor.workArea;
    placeBar(monitor.workArea);
}

// Rebuilds the monitor information after a change of screens. The container must get the new
// handler before screensChanged, which has to judge the region by the new layout.
void BroadcastDialogCommander::onChangeDesktopResolutionCmd() {
    if (!m_bar)
        return;
    m_desktopHandler = m_makeDesktop();
    m_corners->setDesktop(m_desktopHandler);
    DesktopHandler::MonitorInfo monitor;
    if (QWidget* main = mainWindow())
        m_desktopHandler->GetNearestMonitor(main, monitor);
    else
        m_desktopHandler->GetPrimaryMonitor(monitor);
    placeBar(monitor.workArea);
    // A region that no monitor shows any more goes onto the nearest one.
    m_corners->screensChanged();
}
