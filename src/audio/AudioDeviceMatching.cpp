/*
 * Searches the grabber's input lists by linear scan and returns an index, holding no state. When
 * nothing matches, the lookups fall back to entry 0, so a result of -1 means the list is empty and
 * must be checked before indexing. getNumByVideoDev builds on isDevicesIdentical and adds a chain
 * of fallbacks.
 */
#include "audio/AudioDeviceMatching.h"

namespace AudioDeviceMatching {

namespace {
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

int getNumByType(const std::vector<AudioDeviceEntry>& list, int type) {
    for (size_t k = 0; k < list.size(); ++k) {
        if (list[k].type == type)
            return int(k);
    }
    return list.empty() ? -1 : 0;
}

int getNumByID(const std::vector<AudioDeviceEntry>& list, const std::string& id) {
    // Tested before any key is compared, so an entry whose own key is "110" is not found by that
    // key.
    if (id == "110")
        return getNumByType(list, 110);
    for (size_t k = 0; k < list.size(); ++k) {
        if (list[k].secondText == id)
            return int(k);
    }
    return list.empty() ? -1 : 0;
}

bool isDevicesIdentical(const AudioDeviceEntry& device, const CaptureDeviceInfo& info) {
    if (device.deviceId == info.devicePath)
        return true;
    if (contains(device.name, info.name))
        return true;
    if (device.name == "DV Audio" && info.name == "DV-VCR")
        return true;
    // The second name of a capture device is its input class.
    if (device.name == "Unknown USB Audio Device" && info.deviceClass == "UVC Camera VendorID_1133 ProductID_2081")
        return true;
    return device.name == "Built-in Microphone" && info.name == "Built-in iSight";
}

int getNumByVideoDev(const std::vector<AudioDeviceEntry>& list, const CaptureDeviceInfo& info,
                     const std::string& defaultInputName) {
    if (list.empty())
        return -1;
    int microphone = -1;
    int line = -1;
    for (size_t k = 0; k < list.size(); ++k) {
        // A true match returns at once, even if a built-in input was noted earlier. The two notes
        // below are overwritten as the scan goes on, which is why the last one wins.
        if (isDevicesIdentical(list[k], info))
            return int(k);
        if (contains(list[k].name, "Built-in Microphone"))
            microphone = int(k);
        if (contains(list[k].name, "Built-in Line"))
            line = int(k);
    }
    if (microphone >= 0)
        return microphone;
    if (!defaultInputName.empty()) {
        for (size_t k = 0; k < list.size(); ++k) {
            // Needs the whole name to be equal, unlike the substring tests above.
            if (list[k].name == defaultInputName)
                return int(k);
        }
    }
    return line >= 0 ? line : 0;
}

} // namespace AudioDeviceMatching
