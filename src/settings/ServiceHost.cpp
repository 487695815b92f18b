/*
 * Looks in the process environment first; the settings document is consulted only when no
 * non-empty override is found.
 */
#include "settings/ServiceHost.h"

#include <cstdlib>

namespace settings {

std::string ServiceHost(const SettingsHandler<GlobalSettings>& global) {
    const char* overridden = std::getenv("OSTRIVANE_SERVICE_HOST");
    if (overridden && *overridden)
        return overridden;
    return global->GetItemContent("service_host");
}

} // namespace settings
