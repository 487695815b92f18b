#include "audio/SystemAudioDevices.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "audio/AudioRecorderQuickTime.h"
#include "platform/audiodevices/PulseConnection.h"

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
    bool monitor = false;
    for (const PulseSourceInfo& source : *sources) {
        if (source.isMonitor) {
            monitor = true;
            continue;
        }
        list.push_back(
            {source.description, kSystemInput, source.name + "|" + source.description, source.description});
    }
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
    return source && !source->isMonitor ? source->description : std::string();
}

AudioDevicesChangeNotifier::AudioDevicesChangeNotifier(RootServices& root) {
    m_listener = PulseConnection::instance().addChangeListener(
        [&root] { root.execCommandInQtThread(std::make_unique<AudioDevicesChangedCmd>()); });
}

AudioDevicesChangeNotifier::~AudioDevicesChangeNotifier() {
    PulseConnection::instance().removeChangeListener(m_listener);
}
