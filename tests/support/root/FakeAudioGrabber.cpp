/*
 * Plays the audio grabber for tests by keeping devices and channels in memory. A test fills them
 * with the add methods, and execCommand() then answers the device query from them, or applies a
 * command to the channels and records it as a line of text. Tests compare those lines through
 * commands(). One mutex guards the devices, channels and records, so commands may run on another
 * thread than the test's checks.
 */
#include "support/root/FakeAudioGrabber.h"

#include "Control/CommandCatalogue.h"

#include <algorithm>
#include <cstdio>

FakeAudioGrabber::FakeAudioGrabber(CommandTarget* parent) : CommandTarget(parent, "AudioGrabberCommander") {}

void FakeAudioGrabber::addDevice(const std::string& name, const std::string& id, int type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    AudioDeviceEntry entry;
    entry.name = name;
    entry.type = type;
    // The id is kept in secondText, the field removeDevice() compares.
    entry.secondText = id;
    m_devices.push_back(entry);
}

void FakeAudioGrabber::addChannel(const std::string& deviceId, int sourceId, double volume, bool mute,
                                  bool enabled) {
    // Sets up state directly: unlike a create command, this leaves no record in commands().
    std::lock_guard<std::mutex> lock(m_mutex);
    auto channel = std::make_shared<AudioCurDevice>();
    channel->deviceId = deviceId;
    channel->sourceId = sourceId;
    channel->volume = volume;
    channel->mute = mute;
    channel->enabled = enabled;
    m_channels.push_back(channel);
}

void FakeAudioGrabber::removeDevice(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops each device with this id. Channels that name it stay, so a test can have a channel
    // whose device is gone.
    m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                   [&](const AudioDeviceEntry& d) { return d.secondText == id; }),
                    m_devices.end());
}

std::vector<std::string> FakeAudioGrabber::commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& [type, text] : m_commands)
        out.push_back(text);
    return out;
}

// Filters by the type stored beside the text, not by the text itself, and keeps the order of
// execution.
std::vector<std::string> FakeAudioGrabber::commands(int type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& [recorded, text] : m_commands) {
        if (recorded == type)
            out.push_back(text);
    }
    return out;
}

void FakeAudioGrabber::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Forgets the records alone; devices and channels stay as the commands left them.
    m_commands.clear();
}

// Cases that end in break reach the last line and are recorded; those that return are not. The
// lock is held throughout, so a reader never sees a channel changed without its record.
void FakeAudioGrabber::execCommand(Command* command) {
    // Longer texts are cut at 255 characters by snprintf(), which a very long device id could
    // reach.
    char text[256] = {};
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (command->type()) {
    case GetAllAudioDevicesCmd::kTypeId: {
        auto* all = static_cast<GetAllAudioDevicesCmd*>(command);
        // The query fills the command itself and leaves no record, so polling for devices does not
        // disturb the lines a test compares. The channels are handed over as shared pointers, so
        // their holder sees later volume changes.
        all->devices = m_devices;
        all->channels = m_channels;
        return;
    }
    case CreateAudioDeviceCmd::kTypeId: {
        auto* c = static_cast<CreateAudioDeviceCmd*>(command);
        std::snprintf(text, sizeof text, "67 source=%d device=%s volume=%.3f mute=%d", c->sourceId,
                      c->deviceId.c_str(), c->volume, int(c->mute));
        // The command carries no enabled flag into the channel, which keeps the default of
        // AudioCurDevice. Existing channels are not looked up: creating the same source twice
        // gives two entries.
        auto channel = std::make_shared<AudioCurDevice>();
        channel->deviceId = c->deviceId;
        channel->sourceId = c->sourceId;
        channel->volume = c->volume;
        channel->mute = c->mute;
        m_channels.push_back(channel);
        break;
    }
    case DeleteAudioDeviceCmd::kTypeId: {
        auto* c = static_cast<DeleteAudioDeviceCmd*>(command);
        std::snprintf(text, sizeof text, "68 source=%d device=%s save=%d", c->sourceId, c->deviceId.c_str(),
                      int(c->save));
        // A source id of 0 or more decides alone, and the device id is then ignored. With source 2
        // the channels of source 2 go; with source -1 and device "mic" those on "mic" go.
        m_channels.erase(std::remove_if(m_channels.begin(), m_channels.end(),
                                        [&](const auto& ch) {
                                            return c->sourceId >= 0 ? ch->sourceId == c->sourceId
                                                                    : ch->deviceId == c->deviceId;
                                        }),
                         m_channels.end());
        break;
    }
    case SetVolAudioDeviceCmd::kTypeId: {
        auto* c = static_cast<SetVolAudioDeviceCmd*>(command);
        std::snprintf(text, sizeof text, "69 source=%d volume=%.3f mute=%d apply=%d save=%d", c->sourceId,
                      c->volume, int(c->mute), int(c->applyMute), int(c->save));
        for (auto& ch : m_channels) {
            // A negative source id addresses all channels. With source -1, volume 0.5 and
            // applyMute false, each channel gets volume 0.5 and keeps its mute state, while the
            // record still shows the mute value sent.
            if (c->sourceId < 0 || ch->sourceId == c->sourceId) {
                ch->volume = c->volume;
                if (c->applyMute)
                    ch->mute = c->mute;
            }
        }
        break;
    }
    case SetMonoAudioDeviceCmd::kTypeId: {
        auto* c = static_cast<SetMonoAudioDeviceCmd*>(command);
        // From here on commands are just recorded; they change neither devices nor channels.
        std::snprintf(text, sizeof text, "70 source=%d mono=%d", c->sourceId, int(c->mono));
        break;
    }
    case SetVolAudioMixerCmd::kTypeId: {
        auto* c = static_cast<SetVolAudioMixerCmd*>(command);
        std::snprintf(text, sizeof text, "71 gain=%.3f mute=%.1f", c->gain, c->mute);
        break;
    }
    case UpdateMasterVolAudioCmd::kTypeId:
        std::snprintf(text, sizeof text, "72");
        break;
    case SetMonoModeCmd::kTypeId:
        std::snprintf(text, sizeof text, "73 mode=%d", static_cast<SetMonoModeCmd*>(command)->monoMode);
        break;
    case SaveAudioMixerDevicesCmd::kTypeId:
        std::snprintf(text, sizeof text, "158");
        break;
    case AudioMixSetCmd::kTypeId: {
        auto* c = static_cast<AudioMixSetCmd*>(command);
        std::snprintf(text, sizeof text, "159 auto=%d apply=%d", int(c->autoMix), int(c->apply));
        break;
    }
    case AudioPreviewSetCmd::kTypeId:
        std::snprintf(text, sizeof text, "197 enabled=%d",
                      int(static_cast<AudioPreviewSetCmd*>(command)->enabled));
        break;
    default:
        // Other command types are ignored without a record.
        return;
    }
    // The type is stored with the text so that commands(int) can select by it.
    m_commands.emplace_back(command->type(), text);
}
