#pragma once

#include "Control/AudioCurDevice.h"
#include "Control/Mutex.h"
#include "audio/AudioRecorderBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The source that stands for every selected audio input at once: it creates one per-device source
// for each AudioDeviceEntry (the capture device's audio for type 102, a system device otherwise), keeps
// a channel entry per device, starts and stops them together and tells the mixer which source ids are
// live.
//
// Threads: the GUI thread creates, changes, starts, stops and deletes devices; the clock thread asks
// isDeviceExists at every tick. The list lock guards the device list only; sources are stopped and
// deleted after it is released, so the clock thread never waits behind a device or camera stop.
class AudioRecorderMix : public AudioRecorderBase {
public:
    static constexpr int kMaxSourceId = 31;
    // Makes the per-device source of an entry; when it is empty or returns null the entry's type
    // picks the source.
    using RecorderFactory = std::function<std::unique_ptr<AudioRecorderBase>(const AudioDeviceEntry&)>;

    AudioRecorderMix();
    ~AudioRecorderMix() override;

    bool Init() override;
    bool Start() override;
    bool Stop() override;
    bool Destroy() override;
    bool PrepStart() override;
    bool PrepStop() override;
    bool SetFormat(int rate, SampleFormat format, int channels) override;
    void setCallback(void* userData, FrameCallback callback) override;

    AudioRecorderBase* CreateAudioDevice(const AudioDeviceEntry* device, int sourceId, double volume,
                                         bool mute, bool mono);
    void DeleteAudioDevice(int position);
    void DeleteAudioDevice(const std::string& deviceId);
    void DeleteAudioDeviceBySourceId(int sourceId);
    void SetVolumeBySourceId(int sourceId, double volume, bool applyMute, bool mute);
    void SetMonoBySourceId(int sourceId, bool mono);
    void SetVolumeByDeviceId(const std::string& deviceId, double volume, bool mute, bool mono);
    double GetVolumeBySourceId(int sourceId, bool& mute);
    bool isDeviceExists(int& sourceId);
    void GetAudioDevicesList(std::vector<std::shared_ptr<AudioCurDevice>>& list);

    void CreateCurAudioDevice(const std::string& deviceId, int sourceId, double volume, bool mute,
                              const std::string& name, int type, bool mono);
    void DeleteCurAudioDevice(const std::string& deviceId, int sourceId);
    void setCurAudioDeviceEnable(const std::string& deviceId, int sourceId, bool enabled);
    void setVolumeCurAudioDevice(const std::string& deviceId, int sourceId, double volume, bool mute);
    void setMonoCurAudioDevice(const std::string& deviceId, int sourceId, bool mono);
    void ClearCurAudioDevice();

    void setMasterVolume(bool on) { m_masterVolume = on; }
    void setRecorderFactory(RecorderFactory factory) { m_makeRecorder = std::move(factory); }
    size_t deviceCount();

private:
    struct AudioDeviceRec {
        std::unique_ptr<AudioRecorderBase> source;
        AudioDeviceEntry device;
    };
    using Records = std::vector<std::unique_ptr<AudioDeviceRec>>;

    // Takes the matching records out of the list under the lock; `remove` then stops and deletes them.
    Records takeRecords(int position, const std::string* deviceId, int sourceId);
    void remove(Records records, bool bySourceId);
    void enableMixer(int sourceId);
    void disableMixer(int sourceId);
    void logDevice(const char* what, int position, const AudioDeviceRec& record);
    std::shared_ptr<AudioCurDevice> curDevice(const std::string& deviceId, int sourceId);

    Mutex m_listLock;
    Records m_devices;
    std::vector<std::shared_ptr<AudioCurDevice>> m_channels;
    bool m_masterVolume = false;
    RecorderFactory m_makeRecorder;
};
