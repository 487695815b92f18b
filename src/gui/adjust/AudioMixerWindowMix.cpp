// The mixer window's per-line volume, mute and mono, the automatic mix, the mute state the
// broadcasting mode gives the speaker's audio, and the headphone monitor.

#include "gui/adjust/AudioMixerWindow.h"

#include "gui/adjust/AudioMixerLine.h"

#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Slider.h"

#include "Control/AudioCurDevice.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"

#include <QComboBox>

#include <mutex>

namespace {
// Has to match the constant of the same name in the code that builds the lines.
constexpr int kSpeakerAudioType = 103;
// The broadcasting mode in which setMuteToEffectMode shows the speaker's line as muted while the
// automatic mix is on.
constexpr int kCameraOnly = 1;
} // namespace

void AudioMixerWindow::onsliderVolumeChange(int index, int position) {
    if (index < 0 || index >= int(audioLines.size()))
        return;
    const AudioMixerLine* line = audioLines[size_t(index)];
    SetVolAudioDeviceCmd volume;
    volume.sourceId = getSourceId(index);
    volume.volume = PosToVolume(position);
    // Under the automatic mix the mute box of the speaker's line may be ticked by
    // setMuteToEffectMode for display alone. Sending it would turn that display into a real mute
    // as soon as the slider moved, so false goes out instead.
    volume.mute = (line->deviceType == kSpeakerAudioType && checkAutoMix->isChecked()) ? false
                                                                                       : line->checkMute->isChecked();
    volume.applyMute = true;
    volume.save = true;
    send(volume);
}

void AudioMixerWindow::oncheckMuteChange(int index, bool mute) {
    if (index < 0 || index >= int(audioLines.size()))
        return;
    SetVolAudioDeviceCmd volume;
    volume.sourceId = getSourceId(index);
    // The command carries gain and mute together, so the slider's present gain goes along and a
    // mute change leaves the volume as it is.
    volume.volume = PosToVolume(audioLines[size_t(index)]->sliderVolume->value());
    volume.mute = mute;
    volume.applyMute = true;
    send(volume);
}

void AudioMixerWindow::oncheckMonoChange(int index, bool mono) {
    if (index < 0 || index >= int(audioLines.size()))
        return;
    SetMonoAudioDeviceCmd command;
    command.sourceId = getSourceId(index);
    command.mono = mono;
    send(command);
}

void AudioMixerWindow::setBroadcastingMode(int mode) {
    std::lock_guard<Mutex> lock(mutex);
    broadcastingMode = mode;
}

// Changes only what the speaker's lines show; apart from the query nothing is sent. The box is
// ticked in camera-only mode with the automatic mix on, and otherwise follows the mute state the
// grabber reports.
void AudioMixerWindow::setMuteToEffectMode() {
    std::lock_guard<Mutex> lock(mutex);
    GetAllAudioDevicesCmd all;
    send(all);
    if (audioDevices.empty())
        return;
    for (size_t i = 0; i < audioLines.size(); ++i) {
        AudioMixerLine* line = audioLines[i];
        const AudioDeviceEntry* device = GetAudioDeviceById(GetAudioDeviceId(int(i)));
        if (!device || device->type != kSpeakerAudioType)
            continue;
        for (const auto& record : all.channels) {
            if (!record || record->deviceId != device->secondText)
                continue;
            const bool mute =
                (broadcastingMode.load() == kCameraOnly && checkAutoMix->isChecked()) ? true : record->mute;
            // Marks the change as made by code, so that it can be told from a user's click. The
            // slider's own value is passed back, which leaves the volume alone.
            line->settingMute = true;
            line->setVolume(line->sliderVolume->value(), mute);
            line->settingMute = false;
            break;
        }
    }
}

void AudioMixerWindow::InterruptAutoMix() {
    // The box is tested for null, so a call before the controls exist does nothing.
    if (!checkAutoMix || !checkAutoMix->isChecked())
        return;
    checkAutoMix->setChecked(false);
    // Comes after the box is cleared, because it reads the box: the speaker's line then returns to
    // its real mute state.
    setMuteToEffectMode();
}

void AudioMixerWindow::oncheckAutoMixPressed() {
    if (checkAutoMix->isChecked()) {
        std::lock_guard<Mutex> lock(mutex);
        GetAllAudioDevicesCmd all;
        send(all);
        for (size_t i = 0; i < audioLines.size(); ++i) {
            AudioMixerLine* line = audioLines[i];
            if (!line->comboSource)
                continue;
            const AudioDeviceEntry* device = GetAudioDeviceById(GetAudioDeviceId(int(i)));
            if (!device)
                continue;
            for (const auto& record : all.channels) {
                if (!record || record->deviceId != device->secondText)
                    continue;
                // Switching the mix on clears the mute of each line that has a known device and a
                // channel. The slider stays where it is.
                line->setVolume(line->sliderVolume->value(), false);
                SetVolAudioDeviceCmd volume;
                volume.sourceId = record->sourceId;
                // The gain is the one the grabber holds, not one computed back from the slider, so
                // no rounding creeps in.
                volume.volume = record->volume;
                volume.applyMute = true;
                send(volume);
                break;
            }
        }
    }
    AudioMixSetCmd set;
    set.autoMix = checkAutoMix->isChecked();
    send(set);
    // Has to come last: in camera-only mode it ticks the speaker's mute box again, which the loop
    // above has just cleared.
    setMuteToEffectMode();
}

void AudioMixerWindow::oncheckHeadphoneMonitorPressed() {
    AudioPreviewSetCmd preview;
    preview.enabled = checkHeadphoneMonitor->isChecked();
    send(preview);
    DebugLog("oncheckHeadphoneMonitorPressed");
}
