#include "support/app/ScriptedMessageBoxes.h"

#include "Control/CommandCatalogue.h"

ScriptedMessageBoxes::ScriptedMessageBoxes(CommandTarget* parent)
    : CommandTarget(parent, "ScriptedMessageBoxes") {}

void ScriptedMessageBoxes::execCommand(Command* command) {
    if (command->type() == MessageBoxCmd::kTypeId) {
        auto* box = static_cast<MessageBoxCmd*>(command);
        m_shown.push_back({box->title, box->text, int(box->boxType), box->large, box->simple});
        if (m_script.empty()) {
            box->answer = m_defaultAnswer;
        } else {
            box->answer = m_script.front();
            m_script.pop_front();
        }
    }
    CommandTarget::execCommand(command);
}
