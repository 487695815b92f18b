#include "gui/account/AboutDialogCommander.h"

#include "gui/account/AboutWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"

#include "Control/CommandCatalogue.h"
#include "Control/RootServices.h"
#include "Control/Version.h"
#include "platform/desktop/UrlOpener.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceEndpoints.h"

#include <cassert>

namespace {

QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text);
}

settings::ServiceEndpoints endpoints(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    if (!services || !services->settingsRoot())
        return {};
    return settings::ServiceEndpoints::read(services->settingsRoot()->GetGlobal());
}

} // namespace

AboutDialogCommander::AboutDialogCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_openUrl(&openUrl) {
    m_commander_id = 34;
}

AboutDialogCommander::~AboutDialogCommander() {
    // A quit ends the modal run before the root deletes its children.
    assert(!m_running && "AboutDialogCommander destroyed inside its modal run");
}

void AboutDialogCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, "Initialize About Box");
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&progress);
    m_window = std::make_unique<AboutWindow>();
    m_window->SetVersion(QString::fromLatin1(kProgramVersion));
    m_window->setHomeAddress(QString::fromStdString(endpoints(this).makerHome));
    CreateBtnHandlers();
    m_window->hide();
    CommandTarget::initialize();
}

void AboutDialogCommander::ReceivePacket(Packet*, int) {}

void AboutDialogCommander::execCommand(Command* command) {
    if (command->type() == AboutCmd::kTypeId) {
        logHandlerEnter(command);
        onAboutCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == QuitCmd::kTypeId && m_running) {
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void AboutDialogCommander::CreateBtnHandlers() {
    m_window->btnClose->setPressedEvent(&m_closeHandler);
    m_window->btnOK->setPressedEvent(&m_okHandler);
    m_window->btnLinkDetails->setPressedEvent(&m_detailsHandler);
    m_window->btnMarendowleLink->setPressedEvent(&m_homeHandler);
}

void AboutDialogCommander::onAboutCmd(Command* command) {
    if (!m_window || m_running)
        return;
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(m_window.get(),
                                                            static_cast<AboutCmd*>(command)->referenceWidget);
    m_window->raise();
    m_running = true;
    m_window->exec();
    m_running = false;
}

void AboutDialogCommander::onQuitCmd() {
    m_window->done(0);
}

void AboutDialogCommander::btnClosePressed() {
    m_window->done(0);
}

void AboutDialogCommander::btnOKPressed() {
    m_window->done(0);
}

void AboutDialogCommander::btnLinkDetailsPressed() {
    openLink(QByteArray::fromStdString(endpoints(this).makerSite + "/userguide/index.php?title=Mac_Release"));
}

void AboutDialogCommander::btnMarendowleLinkPressed() {
    openLink(QByteArray::fromStdString(endpoints(this).makerHome));
}

void AboutDialogCommander::openLink(const QByteArray& url) {
    if (m_openUrl(url))
        return;
    RootServices* services = RootServices::of(this);
    if (!services)
        return;
    services->execCommandInQtThread(std::make_unique<MessageBoxCmd>(
        translated(this, "Error"), translated(this, "Unable to open web page"), MessageBoxCmd::Ok, false, 0));
}
