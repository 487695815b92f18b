#pragma once

#include "settings/GlobalSettings.h"
#include "settings/SettingsHandler.h"

#include <string>

namespace settings {

// The base URL of the streaming service ("http://host:port", scheme included) from the global item
// "service_host"; the environment variable OSTRIVANE_SERVICE_HOST, when set and not empty, takes
// its place for a run. Empty means no service: nothing is sent to it.
std::string ServiceHost(const SettingsHandler<GlobalSettings>& global);

} // namespace settings
