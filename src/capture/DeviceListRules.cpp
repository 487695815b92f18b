/*
 * Filters and regroups found device entries in one pass: plain entries go straight into the
 * result, while those to be grouped collect in a map that is appended afterwards.
 */
#include "capture/DeviceListRules.h"

#include <map>
#include <string>

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool isCardOfItsOwn(const std::string& text) {
    return contains(text, "Blackmagic") || contains(text, "Decklink") || contains(text, "DeckLink");
}

} // namespace

std::vector<DeviceNameInfo> ArrangeDeviceList(const std::vector<DeviceNameInfo>& found, bool videoList) {
    std::vector<DeviceNameInfo> result;
    std::map<std::string, DeviceNameInfo> groups; // ordered by prefix, bytewise
    for (const DeviceNameInfo& entry : found) {
        const DeviceNameInfo::DevInputInfo* input = entry.current();
        if (!input || input->deviceClass.empty() || input->displayName.empty() || isCardOfItsOwn(input->deviceClass) ||
            isCardOfItsOwn(input->displayName))
            continue;
        const std::string& name = input->displayName;
        // Without a separator find() gives npos and the prefix is the whole name. "Matrox MXO2 -
        // A" gives "Matrox MXO2", the key its other inputs share.
        const std::string prefix = name.substr(0, name.find(" - "));
        if (!videoList || !contains(prefix, "Matrox") || !contains(prefix, "MXO2")) {
            result.emplace_back(input->deviceClass, name, "");
            continue;
        }
        auto [group, made] = groups.try_emplace(prefix);
        if (made)
            group->second.name = prefix;
        group->second.inputs.push_back({input->deviceClass, name, prefix});
    }
    // Walking the map yields the groups by prefix, whatever order their entries were found in.
    for (auto& [prefix, group] : groups)
        result.push_back(std::move(group));
    return result;
}
