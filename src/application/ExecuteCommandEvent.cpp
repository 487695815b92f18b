/*
 * Builds the event around its command; destruction happens here, where Command is complete.
 */
#include "application/ExecuteCommandEvent.h"

#include "Control/Command.h"

ExecuteCommandEvent::ExecuteCommandEvent(Command* command) : QEvent(kType), m_command(command) {}

ExecuteCommandEvent::~ExecuteCommandEvent() = default;
