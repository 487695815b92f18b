#pragma once

#include "Control/AudioDeviceEntry.h"
#include "Control/CaptureDeviceInfo.h"
#include "Control/CommandTarget.h"
#include "Control/Event.h"
#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"
#include "Control/SampleFormat.h"
#include "audio/StoredAudioSourceList.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioFrame;
class AudioRecorderBase;
class AudioRecorderMix;
class AudioTestRootServices;
class Command;
class PacketMemoryAllocator;

// The audio source of the pipeline. It owns the recorder mix that holds one source per open audio
// input, starts and stops it with a broadcast, collects the frames the inputs deliver on their own
// threads in one queue, and at every tick of the frame clock hands them on (output pin 1), so that
// audio enters the pipeline at the pace of the video. When no audio comes for more than a second it
// sends silence in its place, covering the time since the end of the last audio handed on. It also
// keeps the lists of audio inputs and the stored list of sources ("audio_devices"), answers the
// commands that add, remove and adjust sources, and runs the preferences' audio test on a private
// graph of its four children and the camera commander.
//
// Threads: device threads call AddPacket; the clock thread (the main frame clock during a
// broadcast, the private one during the audio test) brings ticks, start and stop packets; the GUI
// thread initialises, starts and stops capture and runs every command. The recorder mix is replaced
// and deleted under the mix lock, which a tick takes while it asks the mix for its first source.
class AudioGrabberCommander : public CommandTarget {
public:
    static constexpr int kCommanderKind = 1;
    static constexpr int kOutputPin = 1;
    static constexpr int kTestOutputPin = 2;
    static constexpr int kTickDrain = 150;
    static constexpr int kStopDrain = 9999;
    static constexpr int kCaptureDeviceAudio = 102;
    static constexpr int kSpeakersAudio = 103;

    // The product's waits; tests shorten them.
    struct Timing {
        double silenceAfterMs = 1000.0;     // without frames for longer than this, silence is sent
        double cutOffMs = 1500.0;           // frames stamped later than a break plus this are refused
        int noticeWaitMs = 500;             // pause before a device notice is answered
        double absenceBoundMs = 10000.0;    // no real frame this long in a broadcast: an error
        double queueBoundMs = 10000.0;      // audio the queue keeps; beyond it the oldest frames go
    };
    // What the commander asks the system; tests script it.
    struct Environment {
        std::function<double()> now;
        // Appends the system's audio inputs (101) and the speakers' audio (103).
        std::function<void(std::vector<AudioDeviceEntry>&)> systemInputs;
        // The name of the system's default audio input; empty when none.
        std::function<std::string()> defaultInputName;
        // Runs `work` on the GUI thread after `ms`; never blocks the caller.
        std::function<void(int ms, std::function<void()> work)> runLater;
        // Makes each device's source; when empty or it returns null, the device's type picks it.
        std::function<std::unique_ptr<AudioRecorderBase>(const AudioDeviceEntry&)> makeRecorder;
    };

    AudioGrabberCommander(CommandTarget* parent, const char* name);
    ~AudioGrabberCommander() override;

    // Before initialize.
    void setTiming(const Timing& timing) { m_timing = timing; }
    void setEnvironment(Environment environment);

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;
    void AddPacket(Packet* packet) override;
    bool NeedLog() override { return m_need_log.load(); }

    // The recorders' frame sink: the commander given as context takes the frame.
    static bool callbackSetData(void* context, AudioFrame* frame);

    PacketMemoryAllocator* GetAllocator() const { return m_packet_memory; }
    double GetDeviceStartedTime() const { return m_device_started_time; }
    void SetDeviceStartedTime(double time) { m_device_started_time = time; }
    double GetFirstCallbackTime() const { return m_first_callback_time; }
    void SetFirstCallbackTime(double time) { m_first_callback_time = time; }

    // The lists and selections as the GUI thread last built them.
    std::vector<AudioDeviceEntry> allDevices() const;
    std::vector<AudioDeviceEntry> cameraDevices() const;
    std::vector<AudioDeviceEntry> screenDevices() const;
    int cameraIndex() const;
    int screenIndex() const;
    void setCameraIndex(int index);
    bool captureRunning() const { return m_capture_running.load(); }
    bool settingTestRunning() const { return m_setting_test_running.load(); }
    bool deviceChangePending() const { return m_device_change_pending.load(); }
    int queueSize() const { return m_queued_count.load(); }
    // The sources of the current mix, as the mixer window sees them; empty without a mix.
    struct SourceState {
        std::string secondText;
        int sourceId = 0;
        int type = 0;
        double volume = 1.0;
        bool mute = false;
        bool mono = false;
        bool enabled = true;
    };
    std::vector<SourceState> sources();
    bool hasMix();

    // Device list and stored list.
    void loadSourceList();
    const AudioDeviceEntry* getDeviceByID(const std::string& id) const;
    const AudioDeviceEntry* getDeviceByType(int type) const;
    bool isDeviceExists(const std::string& id);
    bool isDeviceExists(int type);
    int GetMixerSourceId(int type);
    void loadAudioDevices(int& next, const std::string& cameraId, const std::string& screenId, bool update);
    void saveAudioDevices();

private:
    // Saves the current sources and after them the records of `kept` whose keys they lack.
    void saveAudioDevices(const std::vector<StoredAudioSource>& kept);
    std::vector<StoredAudioSource> storedSources();
    // Runtime.
    void OnStartCommandPacketHandler();
    void OnStopCommandPacketHandler();
    // Before a request to the GUI thread: its completion is awaited, unless the program ends.
    void armMainThreadEvent();
    // Waits up to the source time-out for the GUI thread's answer; false when none came.
    bool waitForMainThread();
    void onTick();
    // Takes at most `most` frames from the queue under one lock, shifted and muted as the test and
    // the automatic mix ask; answers how many.
    int takeFrames(Packet** frames, int most);
    int ProcessAudioQueue(int count);
    void ApplyBroadcatingMode(AudioFrame* frame);
    void sendSilence(double now, int sourceId);
    void noteDelivered(const AudioFrame& frame);
    void checkAbsence(double now);
    void trimQueue();
    void clearQueue();
    void execOnRoot(Command& command);
    void post(std::unique_ptr<Command> command);
    // The text in the root's language; the texts are marked in the root's context where written.
    QString translate(const char* text);
    // The broadcast frame rate the settings give now; 0 without settings.
    double broadcastFps();
    double now() const { return m_env.now(); }
    // Installs a new mix (null: none) under the mix lock; the one it replaces is stopped and freed.
    void replaceMix(std::unique_ptr<AudioRecorderMix> mix);
    std::unique_ptr<AudioRecorderMix> makeMix();
    void createCameraAndScreenAudio(int& next, bool start, bool storedVolumes);
    std::string currentCameraKey();
    std::string currentScreenKey();

    // Commands.
    void onStopBroadcastFinishedCmd();
    void onCreateAudioDeviceCmd(Command* command);
    void onDeleteAudioDeviceCmd(Command* command);
    void onSetVolAudioDeviceCmd(Command* command);
    void onSetMonoAudioDeviceCmd(Command* command);
    void onUpdateMasterVolAudioCmd();
    void onGetAllAudioDevicesCmd(Command* command);
    void onGetAllAudioDeviceCountCmd(Command* command);
    void onGetAudioDeviceListCmd(Command* command);
    void onGetAudioDeviceInfCmd(Command* command);
    void onAudioRecordingCaptureManagerEnableCheckCmd(Command* command);
    void onSelectedDeviceChangedCmd();
    void onAudioDevicesChangedCmd(bool connected, int attempt);
    void answerDevicesChanged(bool connected, int attempt, size_t before);
    // Reads the device list again while the capture runs, keeps the camera's input selected and
    // tells an open mixer (AudioMixUpdateCmd).
    void relistDuringCapture();
    void disableSource(int sourceId, const std::string& secondText);

    // The preferences' audio test.
    AudioTestRootServices* testRoot();
    void onAudioGrabberStartForSettingCmd(Command* command);
    void onAudioGrabberStopForSettingCmd();
    void endSettingTest();
    void DisconnectFromSetting();
    void ReplaceSomeSetting();
    void RestoreSomeSetting();
    void applyTestSettings();
    void applySavedSettings();

    Timing m_timing;
    Environment m_env;

    std::atomic<bool> m_capture_running{false};
    std::atomic<bool> m_setting_test_running{false};
    std::atomic<bool> m_device_change_pending{false};
    std::atomic<bool> m_mixer_from_settings{false};
    double m_device_started_time = 0;
    double m_first_callback_time = 0;
    std::atomic<bool> m_need_log{false};
    std::atomic<bool> m_display_debug_info{false};
    std::atomic<int> m_last_shown_queue_size{-1};
    // The frames waiting for the next tick, under m_queue_mutex (the ticks drain it; nobody waits
    // on it, so it needs no semaphore or lock of its own); their count is readable without the lock.
    std::deque<Packet*> m_frame_queue;
    std::atomic<int> m_queued_count{0};
    std::atomic<double> m_last_delivery_time{0};
    Mutex m_queue_mutex;
    Mutex m_setting_stop_mutex;
    Mutex m_mix_mutex;
    Mutex m_devices_mutex;
    Event m_main_thread_event;
    PacketMemoryAllocator* m_packet_memory = nullptr;
    std::atomic<double> m_start_time{0};
    std::shared_ptr<CommandTarget> m_mixer;
    std::shared_ptr<CommandTarget> m_frame_grabber;
    std::shared_ptr<CommandTarget> m_sink;
    std::shared_ptr<CommandTarget> m_preview;
    int m_source_time_out = 30000;
    int m_tick_count = 0;
    int m_silence_count = 0;
    double m_stop_cut_off_time = -1.0; // under m_queue_mutex
    Event m_start_finished_event;
    Event m_stop_finished_event;
    std::atomic<bool> m_auto_mix{false};
    std::atomic<int> m_broadcasting_mode{0};

    // Where the audio handed on ends, and its format, so that silence continues it (clock thread).
    double m_audio_end_time = -1.0;
    int m_last_rate = 44100;
    int m_last_channels = 1;
    SampleFormat m_last_format = SampleFormat::Int16Le;
    double m_last_real_frame_time = 0;
    bool m_absence_reported = false;
    // Duration of the audio in the queue, ms (under m_queue_mutex).
    double m_queued_ms = 0;
    RateLimitedLog m_queue_overflow_log;
    RateLimitedLog m_queue_length_log;
    std::atomic<bool> m_bad_frame_logged{false};

    // The device lists (GUI thread; the candidate lists and indices under m_devices_mutex).
    std::vector<AudioDeviceEntry> m_all_devices;
    std::vector<AudioDeviceEntry> m_cam_devices;
    std::vector<AudioDeviceEntry> m_screen_devices;
    int m_cam_index = -1;
    int m_screen_index = -1;
    std::unique_ptr<AudioRecorderMix> m_audio_mix; // under m_mix_mutex

    // The preferences' test.
    CommandTarget* m_camera = nullptr;
    bool m_saved_source_log = false;
    double m_saved_fps = 0;
    int m_saved_fps_level = -1;
    int m_saved_encode_only_x_frames = 0;
    bool m_saved_device_rate = false;
    bool m_settings_replaced = false;
    int m_save_hook = 0;
    // Deferred work checks it: the commander may be gone when a timer fires.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
