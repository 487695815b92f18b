/*
 * Shows the about box as a modal dialog on command and acts on its buttons. Initialization builds
 * the hidden window, fills in its texts and binds the four handlers; an about command then blocks
 * in the modal loop until a button or a quit calls done. The running flag links these steps: it
 * bars a second run, lets a quit through to the box and is checked on destruction.
 */
#include "gui/account/AboutDialogCommander.h"

#include "gui/account/AboutWindow.h"
#include "gui/account/RootAccess.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"

#include "Control/CommandCatalogue.h"
#include "Control/Version.h"
#include "platform/desktop/UrlOpener.h"

#include <cassert>

using account::serviceEndpoints;
using account::translated;

AboutDialogCommander::AboutDialogCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_openUrl(&openUrl) {
    m_commander_id = 34;
}

AboutDialogCommander::~AboutDialogCommander() {
    // A quit ends the modal run before the root deletes its children.
    assert(!m_running && "AboutDialogCommander destroyed inside its modal run");
}

// The progress text goes out before the window is built. The window must exist before
// CreateBtnHandlers, which reaches into its buttons.
void AboutDialogCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize About Box"));
    account::executeAtTop(this, progress);
    m_window = std::make_unique<AboutWindow>();
    m_window->SetVersion(QString::fromLatin1(kProgramVersion));
    m_window->setHomeAddress(QString::fromStdString(serviceEndpoints(this).makerHome));
    CreateBtnHandlers();
    m_window->hide();
    CommandTarget::initialize();
}

void AboutDialogCommander::ReceivePacket(Packet*, int) {}

// An AboutCmd returns from its handler only after the box has closed, so a QuitCmd that ends the
// box arrives nested inside that call. Either command still goes on to the base class afterwards.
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
    // A second AboutCmd can arrive from the modal event loop; it is ignored, as the same dialog
    // must not be run twice.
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
    // Makes the exec call in onAboutCmd return, which then clears the running flag.
    m_window->done(0);
}

void AboutDialogCommander::btnClosePressed() {
    m_window->done(0);
}

void AboutDialogCommander::btnOKPressed() {
    m_window->done(0);
}

void AboutDialogCommander::btnLinkDetailsPressed() {
    openLink(QByteArray::fromStdString(serviceEndpoints(this).makerSite + "/userguide/index.php?title=Mac_Release"));
}

void AboutDialogCommander::btnMarendowleLinkPressed() {
    openLink(QByteArray::fromStdString(serviceEndpoints(this).makerHome));
}

void AboutDialogCommander::openLink(const QByteArray& url) {
    // Nothing here calls done, so the box stays open whether or not the link opens.
    if (!m_openUrl(url))
        account::postMessageBox(this, QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
                                QT_TRANSLATE_NOOP("GlobalCommander", "Unable to open web page"));
}
