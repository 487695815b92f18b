#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/SettingsWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"

SettingsCommander::SettingsCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

SettingsCommander::~SettingsCommander() = default;

void SettingsCommander::initialize() {
    if (!m_window)
        m_window = std::make_unique<SettingsWindow>();
    TestCmd test;
    test.commander = this;
    test.role = 2;
    RootServices::topOf(this)->execCommand(&test);
    CommandTarget::initialize();
}

void SettingsCommander::execCommand(Command* command) {
    if (command->type() == QuitCmd::kTypeId && m_window) {
        logHandlerEnter(command);
        m_window->close();
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void SettingsCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}
