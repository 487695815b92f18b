#include "gui/controlbar/BroadcastDialogCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/RootServices.h"
#include "gui/controlbar/PreviewWindow.h"
#include "settings/QuorvinSettings.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

BroadcastDialogCommander::BroadcastDialogCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
}

BroadcastDialogCommander::~BroadcastDialogCommander() {
    m_previewInWindow.store(false);
    m_previewWindow.reset();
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
    m_previewWindow = std::make_unique<PreviewWindow>();
    placePreviewWindow();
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
    if (!m_previewWindow)
        return;
    placePreviewWindow();
    m_previewWindow->show();
    m_previewInWindow.store(true);
}

void BroadcastDialogCommander::onStopBroadcastCmd() {
    m_previewInWindow.store(false);
    if (m_previewWindow)
        m_previewWindow->hide();
}

void BroadcastDialogCommander::onQuitCmd() {
    onStopBroadcastCmd();
}

void BroadcastDialogCommander::onPreviewCmd(Command* command) {
    const auto* preview = static_cast<PreviewCmd*>(command);
    if (preview->bitsPerPixel == 12 || preview->kind != 2)
        return;
    if (m_previewInWindow.load() && m_previewWindow)
        m_previewWindow->setImage(preview->data, preview->width, preview->height, preview->bitsPerPixel,
                                  preview->flip, false, 3);
}
