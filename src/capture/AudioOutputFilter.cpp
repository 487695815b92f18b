/*
 * Answers questions about PulseAudio sinks and sources by asking the server anew on each call, and
 * keeps one piece of state, the default sink's name at install time, under a mutex. Installing
 * looks up the default sink, remembers it and then checks that its monitor can be found.
 */
#include "capture/AudioOutputFilter.h"

#include "platform/audiodevices/PulseConnection.h"

#include <mutex>

namespace {

constexpr const char* kRedirectorName = "OstrivaneAudioredirector";

std::mutex s_mutex;
std::string s_remembered;
bool s_installed = false;

std::optional<PulseSinkInfo> defaultSink() {
    PulseConnection& connection = PulseConnection::instance();
    const auto server = connection.serverInfo();
    // Sinks are requested only once the server info is there, so after the check below `server`
    // can be dereferenced as well.
    const auto sinks = server ? connection.listSinks() : std::nullopt;
    if (!sinks)
        return std::nullopt;
    for (const PulseSinkInfo& sink : *sinks) {
        if (sink.name == server->defaultSinkName)
            return sink;
    }
    return std::nullopt;
}

} // namespace

int GetStandardOutputAudioDeviceID() {
    const auto sink = defaultSink();
    return sink ? int(sink->index) : -1;
}

int GetAudioDeviceId(const std::string& name, bool inputSide) {
    PulseConnection& connection = PulseConnection::instance();
    int result = -1;
    if (!inputSide) {
        // An unanswered request becomes an empty list, so the result stays -1. The loop does not
        // break, so a later match replaces an earlier one.
        for (const PulseSinkInfo& sink : connection.listSinks().value_or(std::vector<PulseSinkInfo>{})) {
            if (sink.name == name || sink.description == name)
                result = int(sink.index);
        }
        return result;
    }
    if (name == kRedirectorName) {
        // PulseAudio itself resolves this special name to the monitor of the current default sink.
        const auto monitor = connection.findSource("@DEFAULT_MONITOR@");
        return monitor ? int(monitor->index) : -1;
    }
    for (const PulseSourceInfo& source : connection.listSources().value_or(std::vector<PulseSourceInfo>{})) {
        if (source.name == name || source.description == name)
            result = int(source.index);
    }
    return result;
}

bool InstallAudioOutputFilter() {
    // Asked before the lock is taken, so a slow server does not keep other callers waiting on the
    // mutex.
    const auto sink = defaultSink();
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        // The first install counts even when no sink was found: the empty name then stays until an
        // uninstall clears the flag.
        if (!s_installed) {
            s_installed = true;
            s_remembered = sink ? sink->name : std::string();
        }
    }
    return sink && !sink->monitorSourceName.empty() && GetAudioDeviceId(kRedirectorName, true) != -1;
}

void UninstallAudioOutputFilter() {
    std::lock_guard<std::mutex> hold(s_mutex);
    s_installed = false;
    s_remembered.clear();
}

std::string RememberedStandardOutput() {
    std::lock_guard<std::mutex> hold(s_mutex);
    return s_remembered;
}
