/*
 * Offers the sound server's inputs as list entries, names the default one and passes on word of
 * changes, all through the one PulseConnection instance. When the sources cannot be listed the
 * list is left as it was, and without server information the default name is empty. The change
 * notifier only hands a command to the Qt thread; it does not rebuild a list itself.
 */
#include "audio/SystemAudioDevices.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/DeviceNameInfo.h"
#include "Control/RootServices.h"
#include "audio/AudioRecorderQuickTime.h"
#include "capture/PulseAudioDeviceBackend.h"
#include "platform/audiodevices/PulseConnection.h"
#include "platform/audiodevices/PulseSourceInfo.h"

#include <algorithm>

namespace {
constexpr int kSystemInput = 101;
constexpr int kSpeakersAudio = 103;
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
} // namespace

void AppendSystemAudioDevices(std::vector<AudioDeviceEntry>& list) {
    const auto sources = PulseConnection::instance().listSources();
    if (!sources) {
        DebugLog("AppendSystemAudioDevices: no audio server, no system inputs");
        return;
    }
    for (const DeviceNameInfo& device : PulseAudioDeviceBackend::ListedInputs(*sources)) {
        const DeviceNameInfo::DevInputInfo& input = *device.current();
        list.push_back({input.displayName, kSystemInput, input.deviceClass + "|" + input.displayName,
                        input.displayName});
    }
    const bool monitor = std::any_of(sources->begin(), sources->end(),
                                     [](const PulseSourceInfo& source) { return source.isMonitor; });
    // Needs both a monitor among the sources and a default monitor that can be found; otherwise
    // the speakers' entry is left out.
    if (monitor && PulseConnection::instance().findSource(kDefaultMonitor)) {
        const std::string name = AudioRecorderQuickTime::kRedirectorName;
        list.push_back({"Speaker's audio", kSpeakersAudio, std::string(kDefaultMonitor) + "|" + name, name});
    }
}

std::string DefaultSystemAudioInputName() {
    const auto server = PulseConnection::instance().serverInfo();
    if (!server || server->defaultSourceName.empty())
        return {};
    const auto source = PulseConnection::instance().findSource(server->defaultSourceName);
    // A default source that is a monitor carries output sound and is no input, so it gives an
    // empty name, as an unknown source does.
    return source && !source->isMonitor ? source->description : std::string();
}

AudioDevicesChangeNotifier::AudioDevicesChangeNotifier(RootServices& root) {
    // The listener keeps a reference to root, so root must outlive this object, whose destructor
    // removes the listener.
    m_listener = PulseConnection::instance().addChangeListener(
        [&root] { root.execCommandInQtThread(std::make_unique<AudioDevicesChangedCmd>()); });
}

AudioDevicesChangeNotifier::~AudioDevicesChangeNotifier() {
    PulseConnection::instance().removeChangeListener(m_listener);
}
