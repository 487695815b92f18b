#pragma once

#include <QEvent>

#include <memory>

class Command;

// Carries one command to the GUI thread, where the application runs it through the root. The event
// owns the command: it is deleted with the event, right after it ran (or unrun, when the event is
// discarded).
class ExecuteCommandEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1003);

    explicit ExecuteCommandEvent(Command* command);
    ~ExecuteCommandEvent() override;

    Command* cmd() const { return m_command.get(); }

private:
    std::unique_ptr<Command> m_command;
};
