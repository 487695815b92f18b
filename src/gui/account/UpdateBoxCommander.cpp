/*
 * Turns an update request into a modal dialog and hands the answer back through the same command
 * object. onUpdateBoxCmd() builds the window, binds the button handlers and blocks in exec(); a
 * handler, or a quit command arriving meanwhile, ends that run through done(), whose code becomes
 * the result. m_window is set only while m_busy is true, so the button handlers use it without a
 * check.
 */
#include "gui/account/UpdateBoxCommander.h"

#include "gui/account/RootAccess.h"
#include "gui/account/UpdateWin.h"

#include "gui/web/WebView.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"

#include "Control/CommandCatalogue.h"

#include <cassert>

namespace {

QWidget* webReleaseNotes(const QUrl& page) {
    auto* view = new WebView();
    view->load(page);
    return view;
}

} // namespace

UpdateBoxCommander::UpdateBoxCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_notesFactory(&webReleaseNotes) {
    m_commander_id = 39;
}

UpdateBoxCommander::~UpdateBoxCommander() {
    // A quit ends the modal run before the root deletes its children.
    assert(!m_busy && "UpdateBoxCommander destroyed inside its modal run");
}

void UpdateBoxCommander::ReceivePacket(Packet*, int) {}

void UpdateBoxCommander::execCommand(Command* command) {
    if (command->type() == UpdateBoxCmd::kTypeId) {
        logHandlerEnter(command);
        onUpdateBoxCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == QuitCmd::kTypeId) {
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
    }
}

void UpdateBoxCommander::CreateHandlers() {
    m_window->btnOk->setPressedEvent(&m_okHandler);
    m_window->btnNo->setPressedEvent(&m_noHandler);
    m_window->btnCancel->setPressedEvent(&m_cancelHandler);
    m_window->btnClose->setPressedEvent(&m_closeHandler);
}

void UpdateBoxCommander::onUpdateBoxCmd(Command* command) {
    if (m_busy)
        return;
    auto* request = static_cast<UpdateBoxCmd*>(command);
    m_busy = true;
    const QUrl notes(QString::fromStdString(account::serviceEndpoints(this).updateHost) + kReleaseNotesPath);
    m_window = std::make_unique<UpdateWin>(nullptr, UpdateWin::Suggested, m_notesFactory ? m_notesFactory(notes) : nullptr);
    CreateHandlers();
    m_window->labelMessage->setText(request->message);
    m_window->labelVersionText->setText(request->versionText);
    // Only a suggest of 0 gives the forced box; every other value gives the one with three
    // answers.
    m_window->setType(request->suggest == 0 ? UpdateWin::Forced : UpdateWin::Suggested);
    request->result = m_window->exec();

    GetVisibleWindowsCmd visible;
    account::executeAtTop(this, visible);
    // The answer is taken once, while the box object still exists. With no window visible, the
    // waiting window is requested before the box is destroyed and windows 0 after it, so both
    // requests are made or neither is.
    if (visible.windows == 0) {
        ShowWindowsCmd waiting;
        waiting.windows = account::kWaitingWindow;
        account::executeAtTop(this, waiting);
    }
    m_window.reset();
    if (visible.windows == 0) {
        ShowWindowsCmd none;
        none.windows = 0;
        account::executeAtTop(this, none);
    }
    // Cleared last, so a request that arrives during the window commands above is still dropped.
    m_busy = false;
}

void UpdateBoxCommander::onQuitCmd() {
    // Ending the box makes exec() return inside onUpdateBoxCmd(), which does the cleanup; with no
    // box open a quit needs nothing here.
    if (m_window)
        m_window->done(UpdateWin::kClosed);
}

void UpdateBoxCommander::btnOkPressed() {
    m_window->done(0);
}

void UpdateBoxCommander::btnNoPressed() {
    m_window->done(1);
}

void UpdateBoxCommander::btnCancelPressed() {
    m_window->done(2);
}

void UpdateBoxCommander::btnClosePressed() {
    m_window->done(UpdateWin::kClosed);
}

QWidget* UpdateBoxCommander::updateWindow() const {
    return m_window.get();
}
