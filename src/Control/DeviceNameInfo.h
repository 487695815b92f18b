#pragma once

#include <string>
#include <vector>

// One system capture device as a back end lists it: a device with one or more inputs, one of them
// current. Plain copyable value.
struct DeviceNameInfo {
    struct DevInputInfo {
        std::string deviceClass; // the back end's class or model identifier
        std::string displayName; // the name the system shows
        std::string groupId;     // takes the class's place in the device path when not empty
        int fourcc = 0;          // the pixel format to deliver; 0 for the device's choice
        int width = 0;           // 0 for the device's choice
        int height = 0;

        bool operator==(const DevInputInfo&) const = default;
    };

    DeviceNameInfo() = default;
    // One input made of the three texts, current; no group name.
    DeviceNameInfo(std::string deviceClass, std::string displayName, std::string groupId) {
        inputs.push_back(DevInputInfo{std::move(deviceClass), std::move(displayName), std::move(groupId)});
    }

    // The current input, or null when the index points at none.
    const DevInputInfo* current() const {
        if (currentInput < 0 || size_t(currentInput) >= inputs.size())
            return nullptr;
        return &inputs[size_t(currentInput)];
    }
    DevInputInfo* current() {
        return const_cast<DevInputInfo*>(static_cast<const DeviceNameInfo*>(this)->current());
    }

    // Byte-wise equal class and display name of both current inputs; nothing else counts. A record
    // without a current input equals only another such record.
    bool IsEqual(const DeviceNameInfo& other) const {
        const DevInputInfo* mine = current();
        const DevInputInfo* theirs = other.current();
        if (!mine || !theirs)
            return !mine && !theirs;
        return mine->deviceClass == theirs->deviceClass && mine->displayName == theirs->displayName;
    }

    std::string name; // the group name of a multi-input device; empty for a plain one
    std::vector<DevInputInfo> inputs;
    int currentInput = 0;
};
