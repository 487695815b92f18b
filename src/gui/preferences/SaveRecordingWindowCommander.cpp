/*
 * Runs a modal dialog on behalf of a command and writes the user's choice back into that command
 * before execCommand returns. The nested event loop of exec() is where control comes back in:
 * button handlers and a QuitCmd arrive while the starting method is still on the call stack, and
 * they end the dialog rather than delete it. The dialog pointer and the busy flag tie these paths
 * together, and both hold for one run at a time.
 */
#include "gui/preferences/SaveRecordingWindowCommander.h"

#include "gui/preferences/SaveRecordingWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Edit.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"

#include <cassert>
#include <memory>

namespace {

// Without services the fallback turns the line-break mark into a real one, so "delete||this" is
// shown on two lines.
QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text).replace(QLatin1String("||"), "\n");
}

// Null when the node is its own top, so that callers do not send a command back to themselves.
CommandTarget* rootOf(CommandTarget* node) {
    CommandTarget* top = RootServices::topOf(node);
    return top != node ? top : nullptr;
}

} // namespace

SaveRecordingWindowCommander::SaveRecordingWindowCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = 55;
}

SaveRecordingWindowCommander::~SaveRecordingWindowCommander() {
    if (busy) {
        DebugLog("SaveRecordingWindowCommander:: destroyed while its dialog is open");
        assert(!busy && "SaveRecordingWindowCommander destroyed inside its modal run");
    }
}

void SaveRecordingWindowCommander::ReceivePacket(Packet*, int) {}

// The enter and leave logs of a dialog request lie a whole modal run apart, so those of a QuitCmd
// can appear between them.
void SaveRecordingWindowCommander::execCommand(Command* command) {
    switch (command->type()) {
    case QuitCmd::kTypeId:
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
        break;
    case SaveRecordingWindowCmd::kTypeId:
        logHandlerEnter(command);
        onSaveRecordingWindowCmd(command);
        logHandlerLeave(command);
        break;
    default:
        break;
    }
}

// Needed for each run, since each run builds a new window. The handlers are members and outlive
// the dialog that points to them.
void SaveRecordingWindowCommander::CreateHandlers() {
    dialog->btnSave->setPressedEvent(&m_save);
    dialog->btnDelete->setPressedEvent(&m_delete);
}

void SaveRecordingWindowCommander::onSaveRecordingWindowCmd(Command* command) {
    if (busy)
        return;
    // Set before anything that can run other code, so that a second request arriving from the
    // nested loop returns at once with its command untouched.
    busy = true;
    auto* request = static_cast<SaveRecordingWindowCmd*>(command);
    auto owned = std::make_unique<SaveRecordingWindow>(request->parent);
    dialog = owned.get();
    CreateHandlers();
    GetMainWindowCmd mainWindow;
    if (CommandTarget* root = rootOf(this))
        root->execCommand(&mainWindow);
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(dialog, mainWindow.mainWindow);
    const int result = dialog->exec();
    // The number alone cannot tell the cases apart: Save ends with 0, and so does reject(). Only
    // an answered run passes on the typed name.
    const bool answered = !dialog->endedFromOutside();
    request->result = answered ? result : 0;
    request->name = answered ? dialog->editName->text() : QString();
    // Cleared before the window is destroyed, so that a handler called during the destruction
    // finds no dialog. The busy flag falls last, when a new run can start from a clean state.
    dialog = nullptr;
    owned.reset();
    busy = false;
}

void SaveRecordingWindowCommander::onQuitCmd() {
    // The run that deletes the dialog lies further up the call stack: end it, and let the quit go
    // on once it has returned.
    if (dialog)
        dialog->reject();
}

void SaveRecordingWindowCommander::btnSavePressed() {
    if (dialog)
        dialog->done(0);
}

void SaveRecordingWindowCommander::btnDeletePressed() {
    if (!dialog)
        return;
    // The root fills in the answer on this same object, which is read right after the call.
    // Without a root the answer stays as built.
    MessageBoxCmd confirm(
        translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
        translated(this,
                   QT_TRANSLATE_NOOP("GlobalCommander",
                                     "Are you sure that you would like to delete||this recording on the "
                                     "Marendowle server?")),
        MessageBoxCmd::YesNo, false, 0);
    if (CommandTarget* root = rootOf(this))
        root->execCommand(&confirm);
    // The dialog may have been ended meanwhile (a quit during the confirmation).
    if (confirm.answer == 3 && dialog && dialog->isVisible())
        dialog->done(1);
}
