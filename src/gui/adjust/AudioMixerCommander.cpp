/*
 * Links the audio mixer window to the stored settings and to the command tree. Commands arrive in
 * execCommand: a show request builds the window, fills it from the settings and hooks up its
 * controls, and changes to those controls go back out through send to the top of the tree. The
 * window pointer and its shown flag are shared between threads and guarded by mutex. Device
 * notices are queued under that mutex and applied later on the GUI thread. Closing with save
 * stores volume and mute first, then ends in closeWindow like the other ways out.
 */
#include "gui/adjust/AudioMixerCommander.h"

#include "gui/adjust/AudioMixerLine.h"
#include "gui/adjust/AudioMixerWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/UvMeter.h"

#include "Control/AudioCurDevice.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

#include <QComboBox>
#include <QMetaObject>

#include <cmath>
#include <mutex>

namespace {

// The sourceId that marks levels of the mixed output; they go to the two master meters instead of
// a device line.
constexpr int kMixedOutput = 0x10000;

// Gives null when the services or the settings root cannot be reached, so callers test the result
// and fall back to defaults.
std::shared_ptr<settings::GlobalSettings> globalOf(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    settings::QuorvinSettings* root = services ? services->settingsRoot() : nullptr;
    return root ? root->GetGlobal() : nullptr;
}

// A stored boolean read as text; a missing item is written with the default when `store` is set.
bool readFlag(settings::SettingsBase& global, const std::string& key, bool fallback, bool store) {
    const std::string text = global.GetItemContent(key);
    if (text.empty()) {
        // A caller that passes store as false leaves a missing item missing, so the default is
        // worked out afresh on the next read.
        if (store)
            global.SetItemContent(key, settings::XmlValue(fallback).text());
        return fallback;
    }
    return settings::XmlValue(text).ToBool(fallback);
}

// The enabled state serves as the lit state. It is set only on a change, so a stream of meter
// values with the same overload flag does not touch the button.
void setLamp(Button* lamp, bool lit) {
    if (lamp && lamp->isEnabled() != lit)
        lamp->setEnabled(lit);
}

} // namespace

AudioMixerCommander::AudioMixerCommander(CommandTarget* parent, const char* name)
    : QObject(nullptr), CommandTarget(parent, name) {}

AudioMixerCommander::~AudioMixerCommander() {
    // Closing a visible dialog normally raises rejected, whose handler saves and already runs
    // closeWindow. The second call then finds no window and does nothing more; it matters when the
    // signal did not come.
    if (window) {
        window->close();
        closeWindow();
    }
}

// Takes ownership of the packet and drops it unread; without the delete it would leak.
void AudioMixerCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}

void AudioMixerCommander::initialize() {
    CommandTarget::initialize();
    const auto global = globalOf(this);
    const int mode = global ? int(settings::XmlValue(global->GetItemContent("effect_mode")).ToInt(0)) : 0;
    // The stored effect_mode is numbered differently from the broadcasting mode: 2 becomes 1, 3
    // becomes 2, 4 stays 4, and anything else, a missing item included, becomes 0.
    m_broadcastingMode = mode == 2 ? 1 : mode == 3 ? 2 : mode == 4 ? 4 : 0;
}

// The lock ends with the return, so the result is a snapshot: closeWindow may clear the member
// right afterwards.
AudioMixerWindow* AudioMixerCommander::openWindow() {
    std::lock_guard<Mutex> lock(mutex);
    return window;
}

bool AudioMixerCommander::isWindowShown() {
    std::lock_guard<Mutex> lock(mutex);
    return windowShown;
}

// Runs the command from the top of the tree before returning, so a caller can read results out of
// it. If this object is itself the top, nothing is sent, which keeps its own execCommand from
// being entered again.
void AudioMixerCommander::send(Command& command) {
    CommandTarget* root = RootServices::topOf(this);
    if (root != this)
        root->execCommand(&command);
}

void AudioMixerCommander::execCommand(Command* command) {
    switch (command->type()) {
    case AudioMixerUvMeterValueCmd::kTypeId:
        // Meter levels and volume changes are handled before the logging below, so they leave no
        // enter and leave lines.
        onAudioMixerUvMeterValueCmd(command);
        return;
    case AudioMixerSetVolumeCmd::kTypeId:
        onAudioMixerSetVolumeCmd(command);
        return;
    case QuitCmd::kTypeId:
    case ShowAudioMixerCmd::kTypeId:
    case EnableAudioDeviceMixerCmd::kTypeId:
    case DisableAudioDeviceMixerCmd::kTypeId:
    case BroadcastingModeCmd::kTypeId:
    case StartAudioPacketInMainThreadCmd::kTypeId:
    case StopAudioPacketInMainThreadCmd::kTypeId:
    case AudioMixSetCmd::kTypeId:
    case AudioMixUpdateCmd::kTypeId:
        break;
    // Commands of other types leave here, before anything is logged for them.
    default:
        return;
    }
    logHandlerEnter(command);
    switch (command->type()) {
    case QuitCmd::kTypeId:
        onQuitCmd();
        break;
    case ShowAudioMixerCmd::kTypeId:
        onShowAudioMixerCmd(command);
        break;
    case EnableAudioDeviceMixerCmd::kTypeId:
        onDeviceMixerNotice(static_cast<EnableAudioDeviceMixerCmd*>(command)->sourceId, false);
        break;
    case DisableAudioDeviceMixerCmd::kTypeId:
        onDeviceMixerNotice(static_cast<DisableAudioDeviceMixerCmd*>(command)->sourceId, true);
        break;
    case BroadcastingModeCmd::kTypeId:
        onBroadcastingModeCmd(command);
        break;
    case StartAudioPacketInMainThreadCmd::kTypeId:
        onStartAudioPacketInMainThreadCmd();
        break;
    case StopAudioPacketInMainThreadCmd::kTypeId:
        onStopAudioPacketInMainThreadCmd();
        break;
    case AudioMixSetCmd::kTypeId:
        onAudioMixSetCmd(command);
        break;
    case AudioMixUpdateCmd::kTypeId:
        onAudioMixUpdateCmd();
        break;
    default:
        break;
    }
    logHandlerLeave(command);
}

double AudioMixerCommander::storedMasterVolume() {
    const auto global = globalOf(this);
    if (!global)
        return 1.0;
    // A missing or unreadable level is unity, not silence.
    const std::string text = global->GetItemContent("AudioVolume");
    // NAN as the fallback makes unreadable text show up as a non-finite number, which the next
    // test turns into unity. The parsed number serves only as this check.
    const long double read = settings::XmlValue(text).ToFloat(NAN);
    if (text.empty() || !std::isfinite(static_cast<double>(read)))
        return 1.0;
    return global->Audio_volume();
}

// ---- Opening and closing

void AudioMixerCommander::onShowAudioMixerCmd(Command* command) {
    auto* request = static_cast<ShowAudioMixerCmd*>(command);
    // Hiding either stores volume and mute before closing, or closes and drops them, as saveOnHide
    // says.
    if (!request->show) {
        if (request->saveOnHide)
            onStopAudioPacketInMainThreadCmd();
        else
            closeWindow();
        return;
    }
    UpdateMasterVolAudioCmd update;
    send(update);
    {
        std::lock_guard<Mutex> lock(mutex);
        if (windowShown)
            return;
        // Tested and set under one lock, so two show requests cannot both build a window. The flag
        // is true before window is assigned, which is why the notice handlers test both.
        windowShown = true;
    }
    RootServices* services = RootServices::of(this);
    settings::QuorvinSettings* settingsRoot = services ? services->settingsRoot() : nullptr;
    const auto global = globalOf(this);
    int channels = 2;
    if (settingsRoot) {
        const auto general = settingsRoot->GetGeneralLevel();
        // Only a stored count of exactly 1 is treated as mono below; a missing setting counts as
        // 2.
        channels = general ? int(settings::XmlValue(general->GetItemContent("audio_num_channels")).ToInt(2)) : 2;
    }
    const int monoMode = global ? int(settings::XmlValue(global->GetItemContent("audio_mono_mode")).ToInt(0)) : 0;

    CommandTarget* root = RootServices::topOf(this);
    auto* created = new AudioMixerWindow(root != this ? root : nullptr);
    {
        std::lock_guard<Mutex> lock(mutex);
        window = created;
        stopGrabberOnClose = request->stopGrabberOnClose;
    }
    created->SetMonoMode(channels == 1, monoMode);
    // The controls are filled before CreateHandlers hooks them up, so loading the stored values
    // does not call back into this object.
    created->sliderVolume->setValue(created->VolumeToPos(storedMasterVolume()));
    if (global) {
        created->checkMute->setChecked(readFlag(*global, "AudioMute", false, false));
        created->checkAutoMix->setChecked(readFlag(*global, "AudioAutoMix", true, true));
        created->checkHeadphoneMonitor->setChecked(readFlag(*global, "preview_audio", false, true));
    }
    // Called by hand because no handler is attached yet: it brings the dB label, the slider
    // highlight and the mixer in line with the loaded values. It must follow the mute box, whose
    // state it sends, and run outside the lock, which it takes itself.
    onsliderVolumeChange();
    CreateHandlers();
    created->InitAudioDevices(false);
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(created, request->parent);
    created->setBroadcastingMode(m_broadcastingMode.load());
    created->setMuteToEffectMode();
    created->setVisible(true);
    created->raise();
}

// The window keeps raw pointers to handler members of this object, so closeWindow has to take them
// out again before the window is let go.
void AudioMixerCommander::CreateHandlers() {
    window->btnClose->setPressedEvent(&handlerBtnClose);
    window->checkMute->setChangedEvent(&handlerCheckMute);
    window->sliderVolume->m_valueChangedEvent = &handlerSliderVolume;
    // activated is raised by a choice of the user and not by setting the index in code.
    connect(window->comboMonoMode, &QComboBox::activated, this, &AudioMixerCommander::oncomboMonoModeChange);
    // A close from the window manager takes the close button's path.
    connect(window, &QDialog::rejected, this, [this] {
        if (openWindow())
            onStopAudioPacketInMainThreadCmd();
    });
}

// Takes the pointer and clears it under the lock, then dismantles the dialog outside it, so other
// threads see no window from that moment on. A second call finds null and skips that part.
void AudioMixerCommander::closeWindow() {
    AudioMixerWindow* closing = nullptr;
    {
        std::lock_guard<Mutex> lock(mutex);
        closing = window;
        window = nullptr;
        windowShown = false;
    }
    if (closing) {
        // Removes the rejected connection first, so taking the dialog down cannot start another
        // save and close.
        closing->disconnect(this);
        closing->sliderVolume->m_valueChangedEvent = nullptr;
        closing->checkMute->setChangedEvent(nullptr);
        closing->btnClose->setPressedEvent(nullptr);
        // Qt raises accepted or rejected only for their own result codes; 3 is neither, so just
        // finished is emitted.
        closing->done(3);
        // The close button that brought us here is still on the stack: the event loop deletes it.
        closing->deleteLater();
    }
    if (stopGrabberOnClose) {
        // Cleared before the stop command is handed over, so a repeated close does not ask for a
        // second stop.
        stopGrabberOnClose = false;
        if (RootServices* services = RootServices::of(this))
            services->execCommandInQtThread(std::make_unique<AudioGrabberStopForSettingCmd>());
    }
}

void AudioMixerCommander::btnClosePressed() {
    onStopAudioPacketInMainThreadCmd();
}

// Closes without storing volume and mute, unlike the close button.
void AudioMixerCommander::onQuitCmd() {
    if (openWindow())
        closeWindow();
}

// Saves and then closes. The inner block releases the mutex before closeWindow locks it again.
// Without a window or settings nothing is written, but closeWindow still runs.
void AudioMixerCommander::onStopAudioPacketInMainThreadCmd() {
    {
        std::lock_guard<Mutex> lock(mutex);
        const auto global = globalOf(this);
        if (window && global) {
            // The slider position is stored as a gain, the reverse of the VolumeToPos conversion
            // made on opening.
            global->Audio_volume(window->PosToVolume(window->sliderVolume->value()));
            global->SetItemContent("AudioMute", settings::XmlValue(window->checkMute->isChecked()).text());
        }
    }
    closeWindow();
}

// Sends the stored master level and mute to the mixer with no window needed. With neither item
// stored, that is gain 1.0 and mute 0.0.
void AudioMixerCommander::onStartAudioPacketInMainThreadCmd() {
    const auto global = globalOf(this);
    SetVolAudioMixerCmd master;
    master.gain = storedMasterVolume();
    master.mute = (global && readFlag(*global, "AudioMute", false, false)) ? 1.0 : 0.0;
    send(master);
}

// ---- Master controls

void AudioMixerCommander::onsliderVolumeChange() {
    std::lock_guard<Mutex> lock(mutex);
    if (!window)
        return;
    window->UpdateMasterSliderHl();
    const double v = window->PosToVolume(window->sliderVolume->value());
    window->labelDb->setText(AudioMixerLine::dbText(v));
    SetVolAudioMixerCmd master;
    master.gain = v;
    // Mute travels beside the gain instead of zeroing it, so unmuting brings back the slider's
    // level.
    master.mute = window->checkMute->isChecked() ? 1.0 : 0.0;
    send(master);
}

void AudioMixerCommander::oncheckMuteChange() {
    // The master command carries gain and mute together, so a mute change resends both.
    onsliderVolumeChange();
}

void AudioMixerCommander::oncomboMonoModeChange(int index) {
    std::lock_guard<Mutex> lock(mutex);
    SetMonoModeCmd mode;
    mode.monoMode = index;
    send(mode);
    // The combo index is stored as a number and handed to SetMonoMode at the next opening.
    if (const auto global = globalOf(this))
        global->SetItemContent("audio_mono_mode", settings::XmlValue(index).text());
}

// ---- Notices

void AudioMixerCommander::onAudioMixerUvMeterValueCmd(Command* command) {
    auto* levels = static_cast<AudioMixerUvMeterValueCmd*>(command);
    std::lock_guard<Mutex> lock(mutex);
    if (!windowShown || !window)
        return;
    // The commander's mutex is taken before the window's, here and in onAudioMixerSetVolumeCmd.
    // Keep this order in new code, as the reverse could deadlock.
    std::lock_guard<Mutex> windowLock(window->mutex);
    if (levels->sourceId == kMixedOutput) {
        if (window->uvMeterLeft) {
            window->uvMeterLeft->SetVolume(levels->level0)->SetVolumeMaxTick(levels->peak0)->SetMute(levels->mute);
            setLamp(window->btnOvrLeft, levels->overload0);
            window->uvMeterLeft->update();
        }
        if (window->uvMeterRight) {
            window->uvMeterRight->SetVolume(levels->level1)->SetVolumeMaxTick(levels->peak1)->SetMute(levels->mute);
            setLamp(window->btnOvrRight, levels->overload1);
            window->uvMeterRight->update();
        }
        return;
    }
    // Meter values may be any double: clamp before turning them into whole dB.
    auto whole = [](double dB) { return std::isfinite(dB) ? int(std::clamp(dB, -1000.0, 1000.0)) : -1000; };
    // The conversion cuts towards zero: -3.7 becomes -3, 2000 is held at 1000, and NaN or an
    // infinity becomes -1000.
    window->UpdateUvmetr(levels->sourceId, levels->channels, whole(levels->level0), whole(levels->level1),
                         whole(levels->peak0), whole(levels->peak1), levels->overload0, levels->overload1,
                         levels->mute);
}

void AudioMixerCommander::onAudioMixerSetVolumeCmd(Command* command) {
    auto* set = static_cast<AudioMixerSetVolumeCmd*>(command);
    std::lock_guard<Mutex> lock(mutex);
    if (!window)
        return;
    std::lock_guard<Mutex> windowLock(window->mutex);
    // A source without a line is ignored. The line's present mute state is passed back in, so only
    // the volume changes.
    if (AudioMixerLine* line = window->getAudioLineBySourceId(set->sourceId))
        line->setVolume(window->VolumeToPos(set->volume), line->checkMute->isChecked());
}

void AudioMixerCommander::onDeviceMixerNotice(int sourceId, bool disabled) {
    std::lock_guard<Mutex> lock(mutex);
    if (!windowShown || !window)
        return;
    // The notice may come from the audio thread: the line changes on the GUI thread. One wake-up
    // serves every notice that arrives before it runs.
    pendingNotices.push_back({sourceId, disabled});
    // Size 1 means the queue was empty and no call is pending. With three notices in a row, the
    // first posts the call and the other two just join the queue.
    if (pendingNotices.size() == 1)
        QMetaObject::invokeMethod(this, "applyDeviceNotices", Qt::QueuedConnection);
}

void AudioMixerCommander::applyDeviceNotices() {
    std::vector<DeviceNotice> notices;
    AudioMixerWindow* shown = nullptr;
    {
        std::lock_guard<Mutex> lock(mutex);
        // The swap empties the queue under the lock, so the next notice posts a new call, and the
        // window is updated without holding the mutex. If the window has closed meanwhile, the
        // notices are dropped.
        notices.swap(pendingNotices);
        shown = windowShown ? window : nullptr;
    }
    // The window goes only on this thread, so it outlives the loop.
    for (const DeviceNotice& notice : notices) {
        if (shown)
            shown->UpdateUvmetr(notice.sourceId, notice.disabled);
    }
}

void AudioMixerCommander::onBroadcastingModeCmd(Command* command) {
    const int mode = static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode;
    // Kept even while no window is shown; the next opening reads it.
    m_broadcastingMode.exchange(mode);
    AudioMixerWindow* open = nullptr;
    {
        std::lock_guard<Mutex> lock(mutex);
        open = windowShown ? window : nullptr;
    }
    if (open) {
        open->setBroadcastingMode(mode);
        open->setMuteToEffectMode();
    }
}

void AudioMixerCommander::onAudioMixSetCmd(Command* command) {
    auto* set = static_cast<AudioMixSetCmd*>(command);
    if (!set->apply)
        return;
    // Sent ahead of the window check, so the reset goes out with the window closed too.
    SetVolAudioDeviceCmd reset;
    reset.sourceId = -1;
    reset.volume = 1.0;
    send(reset);
    std::lock_guard<Mutex> lock(mutex);
    if (!windowShown || !window)
        return;
    // A copy taken before InitAudioDevices runs. The last loop uses only its size, so it covers as
    // many lines as there were before that call.
    const std::vector<AudioMixerLine*> lines = window->audioLines;
    for (AudioMixerLine* line : lines)
        line->setVolume(window->VolumeToPos(1.0), false);
    window->checkAutoMix->setChecked(set->autoMix);
    window->InitAudioDevices(true);
    for (int i = 0; i < int(lines.size()); ++i)
        window->UpdateAudioDevices(i, window->GetAudioDeviceId(i));
}

void AudioMixerCommander::onAudioMixUpdateCmd() {
    // The grabber asks this during a capture only. Without an open window the broadcast's sources
    // stay as they are: a source whose device went gives silence, and the grabber follows the new
    // list once the broadcast has stopped.
    AudioMixerWindow* open = openWindow();
    if (!open)
        return;
    GetAllAudioDevicesCmd all;
    send(all);
    bool removed = false;
    // Drops each source whose device is no longer listed. With sources on devices A and B and only
    // A listed, B is deleted from the mixer, its line is removed and the audio device is
    // restarted.
    for (const auto& record : all.channels) {
        if (!record)
            continue;
        bool listed = false;
        for (const AudioDeviceEntry& device : all.devices)
            listed = listed || device.secondText == record->deviceId;
        if (listed)
            continue;
        DeleteAudioDeviceCmd remove;
        remove.sourceId = -1;
        remove.deviceId = record->deviceId;
        send(remove);
        open->DeleteAudioLine(record->deviceId);
        open->RestartAudioDevice();
        removed = true;
    }
    // The lines are rebuilt even when nothing was removed, so newly listed devices can appear.
    open->AudioLinesClear();
    open->InitAudioDevices(false);
    // The device list is saved only after a removal.
    if (removed) {
        SaveAudioMixerDevicesCmd save;
        send(save);
    }
}
