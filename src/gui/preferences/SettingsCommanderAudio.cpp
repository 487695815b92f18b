// The audio page: sampling rate, channels and bitrate, the volume adjustment and the audio mixer
// opened before a broadcast.

#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/AudioFormatRules.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Slider.h"

#include "Control/AudioTestRootServices.h"
#include "Control/BroadcastState.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

#include <QComboBox>

// Compares the shown text, not an index or item data, and anything other than the mono text counts
// as two channels. A changed wording in the list must therefore be changed in monoText too.
int SettingsCommander::selectedChannels() const {
    return settingsWindow->comboAudioChannels->currentText() == monoText ? 1 : 2;
}

// Takes the number stored with the item, not its text. With nothing selected the data is invalid
// and the result is 0.
int SettingsCommander::selectedRate() const {
    return settingsWindow->comboSamplingRate->currentData().toInt();
}

// Rebuilds the list for this rate and channel count, then selects the stored bitrate. With
// multiple qualities "Auto" is the only item. A bitrate picked but not yet saved is lost by the
// rebuild, since the selection comes from the settings.
void SettingsCommander::LoadAudioBitrate(int rate, int channels) {
    QComboBox* combo = settingsWindow->comboAudioTargetBitrate;
    combo->clear();
    if (isMultiQuality) {
        combo->addItem(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Auto")));
        combo->setCurrentIndex(0);
        return;
    }
    for (int bitrate : audioformat::audioBitrateChoices(rate, channels))
        combo->addItem(QString::number(bitrate));
    settings::QuorvinSettings* root = settingsRoot();
    if (!root)
        return;
    bool read = false;
    // Going through a number evens out the spelling, so a stored "0128" still finds the item
    // "128". Text that is no number, or a bitrate not offered here, selects the first item; an
    // empty list gets -1.
    const int stored = QString::fromStdString(root->GetGeneralLevel()->GetItemContent("audio_bitrate")).toInt(&read);
    const int found = read ? combo->findText(QString::number(stored)) : -1;
    combo->setCurrentIndex(found >= 0 ? found : combo->count() > 0 ? 0 : -1);
}

void SettingsCommander::SetAudioSampleRateComboIndex(int rate) {
    QComboBox* combo = settingsWindow->comboSamplingRate;
    int found = combo->findData(rate);
    // A rate the list does not offer (a hand-edited level) gets an item of its own, so that a save
    // keeps both the rate and its bitrate.
    if (found < 0 && !audioformat::audioBitrateChoices(rate, 2).empty()) {
        // The loop keeps the items ascending: with 22050 and 44100 listed, an accepted 32000
        // passes the first, stops at the second and goes in at position 1. A rate without stereo
        // bitrates gets no item, and the selection stays as it was.
        DebugLog("SettingsCommander: the stored sampling rate %d is not offered; it gets an item of its own", rate);
        int at = 0;
        while (at < combo->count() && combo->itemData(at).toInt() < rate)
            ++at;
        combo->insertItem(at, QString::number(rate), rate);
        found = at;
    }
    if (found >= 0)
        combo->setCurrentIndex(found);
}

// Nothing is stored here; the new rate only decides which bitrates are offered.
void SettingsCommander::oncomboSamplingRateActivated(int index) {
    const int rate = settingsWindow->comboSamplingRate->itemData(index).toInt();
    const int channels = selectedChannels();
    DebugLog("SAMPLING RATE %d %d", rate, channels);
    if (m_slotObserver)
        m_slotObserver(__func__);
    LoadAudioBitrate(rate, channels);
}

// Unlike the rate, the channel count is written at once. loadedChannels keeps the earlier value,
// which Cancel and Close put back.
void SettingsCommander::oncomboAudioChannelsActivated(int) {
    const int channels = selectedChannels();
    LoadAudioBitrate(selectedRate(), channels);
    settings::QuorvinSettings* root = settingsRoot();
    if (root) {
        auto general = root->GetGeneralLevel();
        general->SetItemContentNoCustomize("audio_num_channels", std::to_string(channels));
        DebugLog("AUDIO CHANNELS %i", int(general->GetItemValue("audio_num_channels").ToInt(0)));
    }
    if (m_slotObserver)
        m_slotObserver(__func__);
}

void SettingsCommander::oncomboAudioTargetBitrateActivated(int) { ran(__func__, "AUDIO TARGET BITRATE"); }

void SettingsCommander::oncheckAudioMasterPressed() {
    if (settings::QuorvinSettings* root = settingsRoot())
        root->GetGlobal()->SetItemContent("AudioMasterVolume",
                                          settingsWindow->checkAudioMaster->isChecked() ? "true" : "false");
    ran(__func__, "AudioMasterVolume");
}

void SettingsCommander::onbtnAudioMixerSpawnerClicked(bool) {
    ran(__func__, "SettingsCommander:: Show audio mixer window");
    auto* root = dynamic_cast<AudioTestRootServices*>(RootServices::topOf(this));
    // The change from idle to audio test is the claim on the capture: when it fails, because a
    // broadcast or another test holds the state, no mixer opens. A root without the audio-test
    // services ends here as well.
    if (!root || !root->changeBroadcastState(BROADCAST_IDLE, BROADCAST_AUDIO_TEST))
        return;
    AudioGrabberStartForSettingCmd start;
    start.flags[0] = false;
    start.flags[1] = true;
    start.flags[2] = true;
    start.flags[3] = false;
    sendToRoot(start);
    // The root has run the command by now, so the flag tells whether capture is going. From here
    // on each exit must either return the state to idle or leave a mixer open for it.
    if (!start.started) {
        // Nobody captures for the mixer: give the broadcast its state back.
        root->changeBroadcastState(BROADCAST_AUDIO_TEST, BROADCAST_IDLE);
        DebugLog("SettingsCommander: audio capture for the mixer did not start; no mixer opens");
        messageBox(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Error")),
                   translate(QT_TRANSLATE_NOOP("GlobalCommander", "Audio capture could not start")));
        return;
    }
    // Built on the heap because ownership passes to the root's services, so the command does not
    // depend on this method's stack frame. The state is still audio test when this method returns.
    auto show = std::make_unique<ShowAudioMixerCmd>();
    show->show = true;
    show->saveOnHide = false;
    show->stopGrabberOnClose = true;
    show->parent = settingsWindow;
    if (RootServices* services = RootServices::of(this))
        services->execCommandInQtThread(std::move(show));
}

void SettingsCommander::oncheckAutoMixPressed() {
    SettingsWindow& w = *settingsWindow;
    const bool manual = !w.checkAutoMix->isChecked();
    // The list needs its type spelled out, since sliders and check boxes are different pointer
    // types from which no common one is deduced. All four controls are usable only while the
    // automatic mix is off.
    for (QWidget* control : std::initializer_list<QWidget*>{w.sliderCameraAudio, w.sliderScreenAudio,
                                                             w.checkCameraAudio, w.checkScreenAudio})
        control->setEnabled(manual);
    ran(__func__, "MIX");
}

// These four only log and tell the observer; moving a slider or pressing a box here stores
// nothing.
void SettingsCommander::oncheckCameraAudioPressed() { ran(__func__, "CAMERA AUDIO"); }
void SettingsCommander::oncheckScreenAudioPressed() { ran(__func__, "SCREEN AUDIO"); }
void SettingsCommander::onsliderCameraAudioOccured() { ran(__func__, "CAMERA AUDIO"); }
void SettingsCommander::onsliderScreenAudioOccured() { ran(__func__, "SCREEN AUDIO"); }
