/*
 * Lists PulseAudio sources as input devices and opens record streams on them. Listing, parameter
 * queries and opening all go through the one shared PulseConnection; the source name stored as an
 * input's class links a listed device back to its source. Opening looks the source up afresh, so
 * one that has gone since the listing ends in a device error instead of a stream.
 */
#include "capture/PulseAudioDeviceBackend.h"

#include "Control/DebugLog.h"
#include "capture/AudioFormatText.h"
#include "capture/AudioInputDevice.h"
#include "capture/AudioOutputFilter.h"
#include "capture/DeviceListRules.h"
#include "platform/audiodevices/PulseConnection.h"
#include "platform/audiodevices/PulseRecordStream.h"

namespace {

constexpr const char* kRedirectorName = "OstrivaneAudioredirector";

std::string sourceNameOf(const DeviceNameInfo& info) {
    const DeviceNameInfo::DevInputInfo* input = info.current();
    return input ? input->deviceClass : std::string();
}

} // namespace

void PulseAudioDeviceBackend::openInput(AudioInputDevice& device, const DeviceOpenRequest& request) {
    const std::string source = sourceNameOf(request.info);
    // An empty name means the device has no current input or no class; it is treated like an
    // unknown source without asking the server.
    const auto found = source.empty() ? std::nullopt : PulseConnection::instance().findSource(source);
    if (!found) {
        device.fail(AudioInputDevice::kErrorNoSource, "no audio source " + source);
        return;
    }
    // The current input can be dereferenced here: a non-empty source name was read from it.
    const bool redirector = request.info.current()->displayName == kRedirectorName;
    const int bits = redirector ? 32 : 16;
    DebugLog("PulseAudioDeviceBackend: input format '%s' %dx%dx%d (%s) from \"%s\"",
             AudioQtFormatToStr(kAudioFormatLinearPcm), found->rate, found->channels, bits,
             AudioQtFlagsToStr(kAudioFormatFlagSignedInteger | kAudioFormatFlagPacked), source);
    // The speakers' audio: the output filter remembers the default output (which is never switched).
    if (redirector && !InstallAudioOutputFilter())
        DebugLog("PulseAudioDeviceBackend: the default output's monitor cannot be captured");
    // The factory borrows source and bits by reference, so it must not be called after openInput
    // returns.
    device.open([&](AudioInputCallbacks callbacks) {
        return std::make_unique<PulseRecordStream>(PulseConnection::instance(), source, bits,
                                                   std::move(callbacks));
    });
}

std::vector<DeviceNameInfo> PulseAudioDeviceBackend::GetDeviceList(DeviceType type) {
    std::vector<DeviceNameInfo> list;
    if (type != kAudioDeviceType)
        return list;
    // An empty optional is a failed query, not a server without sources; callers get an empty list
    // for both.
    const auto sources = PulseConnection::instance().listSources();
    if (!sources)
        return list;
    return ListedInputs(*sources);
}

std::vector<DeviceNameInfo>
PulseAudioDeviceBackend::ListedInputs(const std::vector<PulseSourceInfo>& sources) {
    std::vector<DeviceNameInfo> found;
    for (const PulseSourceInfo& source : sources) {
        if (!source.isMonitor)
            found.emplace_back(source.name, source.description, "");
    }
    return ArrangeDeviceList(found, false);
}

bool PulseAudioDeviceBackend::GetAudioDeviceParams(const DeviceNameInfo& info, int& bits, int& rate,
                                                   int& channels) {
    const auto source = PulseConnection::instance().findSource(sourceNameOf(info));
    if (!source)
        return false;
    bits = 16;
    rate = source->rate;
    channels = source->channels;
    return true;
}
