#pragma once

#include "Control/AudioCurDevice.h"
#include "Control/AudioDeviceEntry.h"
#include "Control/CommandTarget.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Stands in for the audio grabber under a test root: answers GetAllAudioDevicesCmd from its
// scripted device list and channels, and records every audio command it sees as a line of text,
// e.g. "69 source=1 volume=1.000 mute=0 apply=1 save=1". Create, delete and volume commands also
// change the scripted channels, as the grabber would. Any thread may execute through it.
class FakeAudioGrabber : public CommandTarget {
public:
    explicit FakeAudioGrabber(CommandTarget* parent);

    void execCommand(Command* command) override;

    void addDevice(const std::string& name, const std::string& id, int type = 0);
    void addChannel(const std::string& deviceId, int sourceId, double volume = 1.0, bool mute = false,
                    bool enabled = true);
    void removeDevice(const std::string& id);

    std::vector<std::string> commands() const;
    // The recorded commands of one id.
    std::vector<std::string> commands(int type) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<AudioDeviceEntry> m_devices;
    std::vector<std::shared_ptr<AudioCurDevice>> m_channels;
    std::vector<std::pair<int, std::string>> m_commands;
};
