#include "gui/controlbar/BroadcastDialogCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/RootServices.h"
#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/DesktopHandler.h"
#include "settings/QuorvinSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kCornerPieces = 14;

} // namespace

BroadcastDialogCommander::BroadcastDialogCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_corners(std::make_unique<CornerWindowsContainer>()) {
    m_commander_id = kCommanderId;
    for (int type = 0; type < kCornerPieces; ++type)
        m_cornerPieces.push_back(std::make_unique<CornerWindow>(type, m_corners.get()));
}

BroadcastDialogCommander::~BroadcastDialogCommander() {
    m_previewInWindow.store(false);
    m_previewWindow.reset();
    m_bar.reset();
    // The container names the pieces without owning them.
    m_corners->Clear();
    m_cornerPieces.clear();
}

QSize BroadcastDialogCommander::levelPictureSize() {
    int width = 0;
    int height = 0;
    if (RootServices* services = RootServices::of(this); services && services->settingsRoot()) {
        auto general = services->settingsRoot()->GetGeneralLevel();
        width = general->Widget_width();
        height = general->Widget_height();
    }
    return {std::max(1, width), std::max(1, height)};
}

void BroadcastDialogCommander::placePreviewWindow() {
    const QSize size = levelPictureSize();
    QRect desktop(0, 0, size.width(), size.height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualGeometry();
    m_previewWindow->setGeometry((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2,
                                 size.width(), size.height());
}

void BroadcastDialogCommander::initialize() {
    ShowInitializingProgressCmd progress;
    RootServices* services = RootServices::of(this);
    progress.text = services ? services->translate("Initialize Broadcasting Window")
                             : QStringLiteral("Initialize Broadcasting Window");
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&progress);
    if (!m_bar) {
        m_bar = std::make_unique<QWidget>();
        m_bar->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_bar->resize(370, 96);
    }
    m_previewWindow = std::make_unique<PreviewWindow>();
    placePreviewWindow();
    if (services)
        m_corners->setCaptureLock(services->desktopCaptureLock());
    CommandTarget::initialize();
}

void BroadcastDialogCommander::execCommand(Command* command) {
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStartBroadcastCmd();
        logHandlerLeave(command);
        break;
    case StopBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStopBroadcastCmd();
        logHandlerLeave(command);
        break;
    case QuitCmd::kTypeId:
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
        break;
    case PreviewCmd::kTypeId:
        onPreviewCmd(command);
        break;
    default:
        break;
    }
}

void BroadcastDialogCommander::ReceivePacket(Packet*, int) {}

void BroadcastDialogCommander::onStartBroadcastCmd() {
    applyFirstCaptureRegion();
    if (!m_previewWindow)
        return;
    placePreviewWindow();
    m_previewWindow->show();
    m_previewInWindow.store(true);
}

QRect BroadcastDialogCommander::firstCaptureRegion(DesktopHandler& desktop) {
    int left = 0, top = 0, width = 0, height = 0;
    if (RootServices* services = RootServices::of(this); services && services->settingsRoot()) {
        const auto global = services->settingsRoot()->GetGlobal();
        height = global->GetItemValue<int>("captureheight", 0);
        width = global->GetItemValue<int>("capturewidth", 0);
        top = global->GetItemValue<int>("capturetop", 0);
        left = global->GetItemValue<int>("captureleft", 0);
    }
    if (width <= 0 || height <= 0) {
        DesktopHandler::MonitorInfo primary;
        desktop.GetPrimaryMonitor(primary);
        return primary.displayRect;
    }
    QRect region(left, top, width, height);
    desktop.ClipRectToMonitor(region, false);
    return region;
}

void BroadcastDialogCommander::applyFirstCaptureRegion() {
    std::shared_ptr<DesktopHandler> desktop = DesktopHandler::CreateInstance();
    m_corners->setDesktop(desktop);
    m_corners->ApplyRegion(firstCaptureRegion(*desktop));
    sendCaptureArea();
}

void BroadcastDialogCommander::sendCaptureArea() {
    const QRect region = m_corners->GetRegion();
    CaptureAreaCmd area;
    area.left = region.left();
    area.top = region.top();
    area.width = region.right() - region.left() + 1;
    area.height = region.bottom() - region.top() + 1;
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&area);
}

void BroadcastDialogCommander::onStopBroadcastCmd() {
    m_previewInWindow.store(false);
    if (m_previewWindow)
        m_previewWindow->hide();
}

void BroadcastDialogCommander::onQuitCmd() {
    onStopBroadcastCmd();
    m_corners->Hide();
    if (m_bar)
        m_bar->close();
}

void BroadcastDialogCommander::onPreviewCmd(Command* command) {
    const auto* preview = static_cast<PreviewCmd*>(command);
    if (preview->bitsPerPixel == 12 || preview->kind != 2)
        return;
    if (m_previewInWindow.load() && m_previewWindow)
        m_previewWindow->setImage(preview->data, preview->width, preview->height, preview->bitsPerPixel,
                                  preview->flip, false, 3);
}
