#pragma once

#include <memory>

namespace settings {

// The shared handle through which the settings root hands out its sections; a section stays alive
// while any holder keeps it.
template <typename Section> using SettingsHandler = std::shared_ptr<Section>;

} // namespace settings
