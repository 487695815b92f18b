/*
 * Notes what the box shows before answering, so each run adds one record whether or not an answer
 * was queued; a missing label is recorded as an empty text.
 */
#include "support/app/ScriptedMessageBoxes.h"

#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"

int ScriptedMessageBoxes::run(MessageWindow& window) {
    m_shown.push_back({window.titleLabel ? window.titleLabel->text() : QString(),
                       window.textLabel ? window.textLabel->text() : QString(), int(window.type()),
                       window.isLarge(), dynamic_cast<SimpleMessageWindow*>(&window) != nullptr});
    if (m_script.empty())
        return m_defaultAnswer;
    const int answer = m_script.front();
    m_script.pop_front();
    return answer;
}
