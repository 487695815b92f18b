#pragma once

#include "settings/SettingsBase.h"

namespace settings {

// The inert third section of a level: it holds no document, ignores load, save and copy, and is
// never customized. No item operation may be called on it.
class DummySettings : public SettingsBase {
public:
    ~DummySettings() override = default;

    void Init(const std::string&, const std::string&) override {}
    void Load() override {}
    void ReLoad() override {}
    void Save() override {}
    void Copy(SettingsBase&) override {}
    bool IsCustomized() override { return false; }
};

} // namespace settings
