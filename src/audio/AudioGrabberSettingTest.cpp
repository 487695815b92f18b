// The preferences' audio test: the sources run on a private graph (the grabber's own clock, the
// camera commander, its mixer, preview and sink) while no broadcast runs, with a few settings
// replaced for the time of the test.

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/AudioTestRootServices.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/AudioRecorderMix.h"
#include "settings/QuorvinSettings.h"

#include <mutex>

namespace {

constexpr int kBroadcastIdle = 0;
constexpr int kBroadcastAudioTest = 5;
constexpr double kTestFps = 15.0;

} // namespace

// Null when the top of the command tree is not an AudioTestRootServices. Callers then run the test
// without the multi-quality and broadcast state steps.
AudioTestRootServices* AudioGrabberCommander::testRoot() {
    return dynamic_cast<AudioTestRootServices*>(RootServices::topOf(this));
}

// Builds a fresh mix and saves its device list, then, if flags[2] is set, wires the private graph
// and sends a Start packet through it. request->started becomes true only at the very end, so an
// early return leaves it as the sender set it.
void AudioGrabberCommander::onAudioGrabberStartForSettingCmd(Command* command) {
    auto* request = static_cast<AudioGrabberStartForSettingCmd*>(command);
    const bool* flags = request->flags;
    auto mix = makeMix();
    mix->setCallback(this, &AudioGrabberCommander::callbackSetData);
    replaceMix(std::move(mix));
    int next = 0;
    if (!flags[0])
        loadAudioDevices(next, "", "", false);
    // With flags[0] set the audio devices are loaded further down, so this count does not include
    // them yet.
    const size_t count = m_audio_mix->deviceCount();
    // flags[1] drops the camera and screen sources only if a device was found: with flags[1] set
    // and two devices they are skipped, with none they are created anyway.
    if (!(flags[1] && count > 0))
        createCameraAndScreenAudio(next, flags[3], false);
    if (flags[0])
        loadAudioDevices(next, "", "", true);
    saveAudioDevices();
    // Without flags[2] the call ends here, with the list built and saved but nothing connected or
    // started.
    if (!flags[2] || !m_audio_mix)
        return;

    FindCameraSourceCommanderCmd find;
    execOnRoot(find);
    m_camera = find.cameraCommander;
    // Runs after m_camera is set, so the camera's output pins are cleared as well. Wires left from
    // an earlier run must go before the new ones are made.
    DisconnectFromSetting();
    ConnectTo(*m_frame_grabber, kTestOutputPin, 0);
    if (m_camera) {
        // The clock goes through the camera: its ticks enter camera pin 2, and camera outputs 3
        // and 1 both lead to input 0 here, the same input the clock feeds directly when there is
        // no camera.
        m_frame_grabber->ConnectTo(*m_camera, 0, 2);
        m_camera->ConnectTo(*this, 3, 0);
        m_camera->ConnectTo(*this, 1, 0);
    } else {
        // Without a camera the ticks come straight from the clock.
        m_frame_grabber->ConnectTo(*this, 0, 0);
    }
    ConnectTo(*m_mixer, kOutputPin, 1);
    m_mixer->ConnectTo(*m_preview, 1, 0);
    m_preview->ConnectTo(*m_sink, 0, 1);

    AudioTestRootServices* root = testRoot();
    if (root)
        root->multiQualityPrepareForStart();
    // The test's values must be in place before the state change and the Start packet, so that
    // whatever reacts to those already reads them.
    ReplaceSomeSetting();
    if (root) {
        root->changeBroadcastState(kBroadcastIdle, kBroadcastAudioTest);
        root->checkSourceEnables();
    }
    // Reset before the packet leaves; done afterwards, it could wipe out a finish signalled while
    // the packet is being handled.
    m_start_finished_event.Reset();
    auto* start = new CommandPacket(CommandPacket::Start);
    start->time = now();
    SendPacket(start, kTestOutputPin);
    m_setting_test_running = true;
    request->started = true;
}

// Only sends the Stop packet and restores the multi-quality state. The running flag, the wires and
// the replaced settings stay until endSettingTest, so the packet still has a graph to travel
// through.
void AudioGrabberCommander::onAudioGrabberStopForSettingCmd() {
    std::lock_guard<Mutex> hold(m_setting_stop_mutex);
    if (!m_setting_test_running.load())
        return;
    auto* stop = new CommandPacket(CommandPacket::Stop);
    stop->time = now();
    SendPacket(stop, kTestOutputPin);
    if (AudioTestRootServices* root = testRoot())
        root->multiQualityRestoreAfterStop();
}

// Takes down what the start command set up: broadcast state back to idle, wires cut, settings
// restored.
void AudioGrabberCommander::endSettingTest() {
    m_setting_test_running = false;
    if (m_audio_mix)
        m_audio_mix->PrepStop();
    m_stop_finished_event.Reset();
    if (AudioTestRootServices* root = testRoot())
        root->changeBroadcastState(kBroadcastAudioTest, kBroadcastIdle);
    DisconnectFromSetting();
    RestoreSomeSetting();
    // Cleared only now because DisconnectFromSetting needs the pointer to free the camera's pins.
    m_camera = nullptr;
}

// Frees the output pins used by the start command. Pin 0 of the frame grabber serves both layouts,
// with and without a camera, so only the camera's own pins need the check.
void AudioGrabberCommander::DisconnectFromSetting() {
    Disconnect(kTestOutputPin);
    if (m_camera) {
        m_camera->Disconnect(3);
        m_camera->Disconnect(1);
    }
    m_frame_grabber->Disconnect(0);
    Disconnect(kOutputPin);
    m_mixer->Disconnect(1);
    m_preview->Disconnect(0);
}

void AudioGrabberCommander::ReplaceSomeSetting() {
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* settingsRoot = root ? root->settingsRoot() : nullptr;
    if (!settingsRoot)
        return;
    // The user's values are read once per replacement. A second start without a restore between
    // would otherwise read the test's 15 fps back and keep it as the user's rate.
    if (!m_settings_replaced) {
        auto global = settingsRoot->GetGlobal();
        m_saved_source_log = global->GetItemValue("source_log").ToBool(false);
        m_saved_fps_level = settingsRoot->GetCurrentSettingsLevel();
        m_saved_fps = settingsRoot->GetGeneralLevel(m_saved_fps_level)->Frames_per_second();
        m_saved_encode_only_x_frames = int(global->GetItemValue("encode_only_x_frames").ToInt(0));
        m_saved_device_rate = global->GetItemValue("device_rate").ToBool(false);
        m_settings_replaced = true;
        // No saved file holds the test's values: a save puts the kept ones back for its duration.
        m_save_hook = settingsRoot->addSaveHook([this] { applySavedSettings(); }, [this] { applyTestSettings(); });
    }
    applyTestSettings();
}

// Needs a settings root and a filled m_saved_fps_level, neither of which it checks.
// ReplaceSomeSetting ensures both before it calls this or registers the save hook.
void AudioGrabberCommander::applyTestSettings() {
    settings::QuorvinSettings* settingsRoot = RootServices::of(this)->settingsRoot();
    auto global = settingsRoot->GetGlobal();
    global->SetItemValue("source_log", settings::XmlValue(false));
    settingsRoot->GetGeneralLevel(m_saved_fps_level)->Frames_per_second(kTestFps);
    global->SetItemValue("encode_only_x_frames", settings::XmlValue(0));
    global->SetItemValue("device_rate", settings::XmlValue(false));
}

// Writes the kept values back without ending the replacement: m_settings_replaced and the saved
// members stay as they are, so the save hook can switch back to the test's values afterwards.
void AudioGrabberCommander::applySavedSettings() {
    settings::QuorvinSettings* settingsRoot = RootServices::of(this)->settingsRoot();
    auto global = settingsRoot->GetGlobal();
    global->SetItemValue("source_log", settings::XmlValue(m_saved_source_log));
    settingsRoot->GetGeneralLevel(m_saved_fps_level)->Frames_per_second(m_saved_fps);
    global->SetItemValue("encode_only_x_frames", settings::XmlValue(m_saved_encode_only_x_frames));
    global->SetItemValue("device_rate", settings::XmlValue(m_saved_device_rate));
}

void AudioGrabberCommander::RestoreSomeSetting() {
    if (!m_settings_replaced)
        return;
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* settingsRoot = root ? root->settingsRoot() : nullptr;
    // Cleared even if the settings root is gone, in which case the kept values are dropped and the
    // next test reads new ones.
    m_settings_replaced = false;
    if (!settingsRoot)
        return;
    // The hook goes first, so that no later save can put the test's values back over the restored
    // ones.
    settingsRoot->removeSaveHook(m_save_hook);
    m_save_hook = 0;
    // The rate goes back into the level it was taken from, whatever level is current now.
    applySavedSettings();
}
