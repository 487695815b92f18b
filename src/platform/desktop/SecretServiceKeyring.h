#pragma once

#include "settings/Keyring.h"

#include <memory>

// The desktop's Secret Service (through libsecret): one password item per settings file, in the
// default collection, labelled "Ostrivane password". Tried only when a session bus is there to
// ask ($DBUS_SESSION_BUS_ADDRESS, or the user's bus socket), so a server or a container never
// starts a bus of its own; answers nothing there.
class SecretServiceKeyring : public settings::Keyring {
public:
    // The keyring, or nullptr when no session bus is there to ask.
    static std::unique_ptr<SecretServiceKeyring> ifSessionBus();

    std::optional<std::string> lookup(const std::string& key) override;
    bool store(const std::string& key, const std::string& secret) override;
};
