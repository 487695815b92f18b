/*
 * Opens the driver module, looks up its two C entry points, checks its interface version and lets
 * it build a driver. Each step that fails after the opening closes the module again, while success
 * leaves it open because the driver's code lives in it.
 */
#include "platform/cards/CardDriverLoader.h"

#include "Control/DebugLog.h"
#include "platform/cards/CardDriver.h"

#include <dlfcn.h>

std::unique_ptr<CardDriver> CardDriverLoader::load(const std::string& pluginsFolder) {
    const std::string path = pluginsFolder + "/" + kModuleName;
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols from serving other modules.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        DebugLog("Card driver: no driver at \"%s\" (%s); no card is listed", path,
                 reason ? reason : "unknown");
        return nullptr;
    }
    auto version = reinterpret_cast<CardDriverVersionFunction>(dlsym(module, kCardDriverVersionSymbol));
    auto create = reinterpret_cast<CardDriverCreateFunction>(dlsym(module, kCardDriverCreateSymbol));
    if (!version || !create) {
        DebugLog("Card driver: \"%s\" lacks its entry points; no card is listed", path);
        dlclose(module);
        return nullptr;
    }
    // Checked before create, since calling virtual functions across differing interfaces would be
    // undefined.
    if (version() != CardDriver::kInterfaceVersion) {
        DebugLog("Card driver: \"%s\" has interface version %d, %d is needed; no card is listed", path,
                 version(), CardDriver::kInterfaceVersion);
        dlclose(module);
        return nullptr;
    }
    std::unique_ptr<CardDriver> driver(create(pluginsFolder.c_str()));
    if (!driver) {
        DebugLog("Card driver: \"%s\" built no driver; no card is listed", path);
        dlclose(module);
        return nullptr;
    }
    DebugLog("Card driver: loaded \"%s\"", path);
    return driver;
}

bool CardDriverLoader::loadAndInstall(const std::string& pluginsFolder) {
    std::unique_ptr<CardDriver> driver = load(pluginsFolder);
    const bool loaded = driver != nullptr;
    // After a failed load this installs null, which also removes any driver installed earlier.
    CardDriver::install(std::move(driver));
    return loaded;
}
