#include "gui/account/LoginCommander.h"

#include "gui/account/LoginWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/Packet.h"

LoginCommander::LoginCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

LoginCommander::~LoginCommander() = default;

void LoginCommander::initialize() {
    if (!m_window)
        m_window = std::make_unique<LoginWindow>();
    CommandTarget::initialize();
}

void LoginCommander::execCommand(Command* command) {
    if (command->type() == QuitCmd::kTypeId && m_window) {
        logHandlerEnter(command);
        m_window->hide(); // a close would be the window's close cross, which asks to quit
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void LoginCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}
