#pragma once

#include <optional>
#include <string>

namespace settings {

// A store of secrets outside the settings files (the desktop's Secret Service), keyed by the
// settings file they belong to. Calls may block briefly; callers keep what they read.
class Keyring {
public:
    virtual ~Keyring() = default;
    // The stored secret, "" when none is stored; nothing when the store does not answer.
    virtual std::optional<std::string> lookup(const std::string& key) = 0;
    // Stores the secret (an empty one removes it); false when the store does not answer.
    virtual bool store(const std::string& key, const std::string& secret) = 0;
};

} // namespace settings
