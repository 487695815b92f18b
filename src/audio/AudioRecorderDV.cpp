/*
 * Represents the camera's own audio as a source without touching a device itself. Volume, mute,
 * mono, start and stop become commands run on the root, while the packet start and stop are posted
 * to the GUI thread. Without a parent or root the commands are dropped and the calls still
 * succeed.
 */
#include "audio/AudioRecorderDV.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"

#include <memory>

namespace {

void executeOnRoot(CommandTarget* parent, Command& command) {
    if (CommandTarget* root = parent ? RootServices::topOf(parent) : nullptr)
        root->execCommand(&command);
}

// Passes ownership of the command along; if there is no root, it is deleted here.
void postToGui(CommandTarget* parent, std::unique_ptr<Command> command) {
    if (RootServices* root = parent ? RootServices::of(parent) : nullptr)
        root->execCommandInQtThread(std::move(command));
}

} // namespace

AudioRecorderDV::~AudioRecorderDV() {
    // The base destructor would reach only its own Destroy, and the camera's audio would stay
    // enabled.
    AudioRecorderDV::Destroy();
}

void AudioRecorderDV::sendVolume() {
    SetCaptureDeviceAudioVolumeCmd command;
    // Sent in thousandths, so 0.75 becomes 750. Volume and mute always travel together, so
    // changing one repeats the other's current value.
    command.volume = int(GetVolume() * 1000);
    command.mute = GetMute();
    executeOnRoot(parent(), command);
}

void AudioRecorderDV::SetVolume(double volume) {
    AudioRecorderBase::SetVolume(volume);
    sendVolume();
}

// The camera learns the mute at once too: a source made or set muted is never heard.
void AudioRecorderDV::SetMute(bool mute) {
    AudioRecorderBase::SetMute(mute);
    sendVolume();
}

void AudioRecorderDV::SetMono(bool mono) {
    AudioRecorderBase::SetMono(mono);
    SetCaptureDeviceAudioMonoCmd command;
    command.mono = GetMono();
    executeOnRoot(parent(), command);
}

bool AudioRecorderDV::Start() {
    if (!AudioRecorderBase::Start())
        return false;
    EnableCaptureDeviceAudioCmd command;
    // Names the parent, not this object, as the target for the camera's frames.
    command.frameTarget = parent();
    command.sourceIndex = GetSourceId();
    executeOnRoot(parent(), command);
    DebugLog("AudioRecorderDV: Start DVCam record (sourceId: %d)", GetSourceId());
    return true;
}

bool AudioRecorderDV::Stop() {
    if (isStopped())
        return true;
    // Marked first, so a repeated Stop returns early. A source that was initialised but never
    // started still sends the disable command.
    markStopped();
    if (!isInitialised())
        return true;
    DisableCaptureDeviceAudioCmd command;
    executeOnRoot(parent(), command);
    DebugLog("AudioRecorderDV: Stop DVCam record (sourceId: %d)", GetSourceId());
    return AudioRecorderBase::Stop();
}

bool AudioRecorderDV::PrepStart() {
    postToGui(parent(), std::make_unique<StartCameraPacketInMainThreadCmd>());
    return true;
}

bool AudioRecorderDV::PrepStop() {
    postToGui(parent(), std::make_unique<StopCameraPacketInMainThreadCmd>());
    return true;
}

bool AudioRecorderDV::Destroy() {
    if (!isStopped())
        Stop();
    DebugLog("AudioRecorderDV: Destroy");
    return AudioRecorderBase::Destroy();
}
