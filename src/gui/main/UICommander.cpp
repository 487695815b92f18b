#include "gui/main/UICommander.h"

#include "Control/CommandCatalogue.h"

UICommander::UICommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

UICommander::~UICommander() = default;

void UICommander::execCommand(Command* command) {
    if (command->type() == ShowWindowsCmd::kTypeId) {
        logHandlerEnter(command);
        onShowWindowsCmd(command);
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void UICommander::onShowWindowsCmd(Command* command) {
    m_shownWindows.store(static_cast<ShowWindowsCmd*>(command)->windows);
}
