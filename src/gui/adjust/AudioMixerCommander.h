#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <QObject>

#include <atomic>
#include <vector>

class AudioMixerWindow;

// Owns the audio mixer window: opens it for ShowAudioMixerCmd, fills the master controls from the
// settings, turns the master slider, mute box and mono mode into commands for the mixer and into
// settings, hands level reports and device notices to the window, and keeps the broadcasting mode.
// The close button (or a close from the window manager) saves the master volume and mute; a quit
// or a hide request without saving does not.
//
// Threads: GUI thread, except the device enable and disable notices, which the audio grabber
// executes on its own thread. Those take `mutex` first, keep the change in `pendingNotices` and wake
// applyDeviceNotices on the GUI thread, which takes them under `mutex` and changes the lines (the
// notice travels in our own locked list, not inside the posted event); `window` and `windowShown` are
// read only under `mutex`. The window is deleted later from
// the event loop, never inside its own button's handler and never while a lock is held.
class AudioMixerCommander : public QObject, public CommandTarget {
    Q_OBJECT
public:
    AudioMixerCommander(CommandTarget* parent, const char* name = "AudioMixerCommander");
    ~AudioMixerCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    void closeWindow();
    void btnClosePressed();
    void oncheckMuteChange();
    void onsliderVolumeChange();

    AudioMixerWindow* openWindow();
    bool isWindowShown();
    int broadcastingMode() const { return m_broadcastingMode.load(); }

public slots:
    void oncomboMonoModeChange(int index);
    void applyDeviceNotices();

private:
    void onQuitCmd();
    void onShowAudioMixerCmd(Command* command);
    void onAudioMixerUvMeterValueCmd(Command* command);
    void onAudioMixerSetVolumeCmd(Command* command);
    void onDeviceMixerNotice(int sourceId, bool disabled);
    void onBroadcastingModeCmd(Command* command);
    void onStartAudioPacketInMainThreadCmd();
    void onStopAudioPacketInMainThreadCmd();
    void onAudioMixSetCmd(Command* command);
    void onAudioMixUpdateCmd();
    void CreateHandlers();
    void send(Command& command);
    double storedMasterVolume();

    AudioMixerWindow* window = nullptr;
    EventHandler<AudioMixerCommander> handlerBtnClose{this, &AudioMixerCommander::btnClosePressed};
    EventHandler<AudioMixerCommander> handlerCheckMute{this, &AudioMixerCommander::oncheckMuteChange};
    EventHandler<AudioMixerCommander> handlerSliderVolume{this, &AudioMixerCommander::onsliderVolumeChange};
    bool windowShown = false;
    struct DeviceNotice {
        int sourceId;
        bool disabled;
    };
    std::vector<DeviceNotice> pendingNotices; // under `mutex`
    Mutex mutex;
    bool stopGrabberOnClose = false;
    std::atomic<int> m_broadcastingMode{0};
};
