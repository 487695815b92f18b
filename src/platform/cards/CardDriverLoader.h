#pragma once

#include <memory>
#include <string>

class CardDriver;

// Loads the card driver module from the plug-ins folder. Any failure (no module, a missing entry
// point, another interface version, a module that builds no driver) gives the null driver and one
// log line saying which. The module stays loaded for the rest of the run: its objects may outlive
// the driver that made them.
class CardDriverLoader {
public:
    static constexpr const char* kModuleName = "ostrivane-cards.so";

    // Null for the null driver.
    static std::unique_ptr<CardDriver> load(const std::string& pluginsFolder);
    // Loads and installs the driver; answers whether a real one was installed.
    static bool loadAndInstall(const std::string& pluginsFolder);
};
