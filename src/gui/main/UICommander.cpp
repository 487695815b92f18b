#include "gui/main/UICommander.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/widgets/MessageBoxCommander.h"

#include "Control/CommandCatalogue.h"

UICommander::UICommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name),
      m_messageBoxCommander(std::make_unique<MessageBoxCommander>(this, "MessageBoxCommander")) {
    addCommandTarget(m_messageBoxCommander.get());
}

UICommander::~UICommander() {
    removeCommandTarget(m_messageBoxCommander.get());
}

void UICommander::execCommand(Command* command) {
    if (command->type() == ShowWindowsCmd::kTypeId) {
        logHandlerEnter(command);
        onShowWindowsCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == GetVisibleWindowsCmd::kTypeId) {
        logHandlerEnter(command);
        onGetVisibleWindowsCmd(command);
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void UICommander::onShowWindowsCmd(Command* command) {
    m_shownWindows.store(static_cast<ShowWindowsCmd*>(command)->windows);
}

void UICommander::onGetVisibleWindowsCmd(Command* command) {
    int windows = m_shownWindows.load();
    if (m_messageBoxCommander->isBusy())
        windows |= MESSAGE_BOX_WINDOW;
    static_cast<GetVisibleWindowsCmd*>(command)->windows |= windows;
}
