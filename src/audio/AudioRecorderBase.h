#pragma once

#include "Control/AudioDeviceEntry.h"
#include "Control/Mutex.h"
#include "Control/SampleFormat.h"

#include <atomic>
#include <cstdint>
#include <string>

class AudioFrame;
class CommandTarget;

// The interface of every audio capture source and what they share: the negotiated PCM format,
// volume, mute and mono, the device identity, the frame callback, the running state and the byte
// counters, with the camera and screen audio settings read at Init.
//
// Threads: the audio grabber's thread (the GUI thread) constructs, configures, starts, stops and
// deletes a source; device threads read volume and mute, which the volume lock and the device lock of
// the per-device sources guard. The broadcasting mode is atomic.
class AudioRecorderBase {
public:
    using FrameCallback = bool (*)(void* userData, AudioFrame* frame);

    AudioRecorderBase();
    virtual ~AudioRecorderBase();
    AudioRecorderBase(const AudioRecorderBase&) = delete;
    AudioRecorderBase& operator=(const AudioRecorderBase&) = delete;

    virtual void Setparent(CommandTarget* parent) { m_parent = parent; }
    virtual void SetVideoFPS(double fps) { m_videoFps = fps; }
    virtual void SetVolume(double volume);
    virtual double GetVolume();
    virtual void SetAudioStartTime(int64_t time) { m_audioStartTime = time; }
    virtual void SetMute(bool mute) { m_mute = mute; }
    virtual bool GetMute() { return m_mute; }
    virtual void SetMono(bool mono) { m_mono = mono; }
    virtual bool GetMono() { return m_mono; }
    virtual bool Init();
    virtual bool Start();
    virtual bool Stop();
    virtual bool Destroy();
    virtual bool PrepStart() { return true; }
    virtual bool PrepStop() { return true; }
    // Counts the frame, stamps it with the source id and hands it to the frame callback, which owns it
    // from then on; without a callback (or before Init) the frame is deleted.
    virtual void on_data(AudioFrame* frame);
    virtual AudioFrame* getFrame() { return nullptr; }
    virtual bool SetFormat(int rate, SampleFormat format, int channels);
    virtual bool GetFormat(int& rate, SampleFormat& format, int& channels);
    virtual bool TestFormat(int rate, SampleFormat format, int channels);
    // The format SetFormat settled on (the asked one, or the device's own); always true.
    virtual bool GetDestFormat(int& rate, SampleFormat& format, int& channels);
    virtual void setCallback(void* userData, FrameCallback callback);
    virtual void SetBroadcatingMode(int mode) { m_broadcastingMode.store(mode); }
    // Sets the frame's gain by the broadcasting mode and the camera and screen audio settings.
    virtual void ApplyBroadcatingMode(AudioFrame* frame);
    // No source of this system has a master volume: -1 and nothing.
    virtual double GetVolumeMaster() { return -1.0; }
    virtual void SetVolumeMaster(double) {}

    void SetDevice(unsigned index) { m_deviceIndex = index; }
    void SetDevice(const std::string& id) { m_deviceId = id; }
    const std::string& GetDevice() const { return m_deviceId; }
    void SetDeviceType(int type) { m_deviceType = type; }
    int GetDeviceType() const { return m_deviceType; }
    bool NeedLog() const { return m_needLog; }
    void SetNeedLog(bool needLog) { m_needLog = needLog; }
    void SetSourceId(int id) { m_sourceId = id; }
    int GetSourceId() const { return m_sourceId; }
    CommandTarget* parent() const { return m_parent; }
    double videoFps() const { return m_videoFps; }
    bool isInitialised() const { return m_initialised; }
    bool isStarted() const { return m_started; }
    bool isStopped() const { return m_stopped; }
    int bytesPerFrame() const { return m_bytesPerFrame; }
    int sampleRate() const { return m_rate; }
    int channelCount() const { return m_channels; }
    SampleFormat sampleFormat() const { return m_format; }
    uint64_t recordedBytes() const { return m_recordedBytes; }
    bool autoMix() const { return m_autoMix; }
    double cameraVolume() const { return m_cameraVolume; }
    int64_t startTime() const { return m_startTime; }

protected:
    // Marks the source stopped without the log line of Stop.
    void markStopped() {
        m_stopped = true;
        m_started = false;
    }

private:
    void recomputeBytesPerFrame();
    int identity() const;

    int64_t m_audioStartTime = 0;
    int64_t m_startTime = 0;
    CommandTarget* m_parent = nullptr;
    bool m_initialised = false;
    SampleFormat m_format = SampleFormat::Int16Le;
    int m_channels = 2;
    int m_rate = 44100;
    int m_bytesPerFrame = 1;
    uint64_t m_recordedBytes = 0;
    uint64_t m_sentBytes = 0;
    bool m_needLog = false;
    Mutex m_volumeLock;
    double m_volume = 1.0;
    std::atomic<bool> m_mute{false};
    std::atomic<bool> m_mono{false};
    double m_videoFps = 10.0;
    unsigned m_deviceIndex = 0;
    std::string m_deviceId;
    int m_deviceType = 0;
    void* m_userData = nullptr;
    FrameCallback m_callback = nullptr;
    int m_sourceId = 0;
    bool m_autoMix = false;
    bool m_cameraMute = false;
    double m_cameraVolume = 1.0;
    bool m_screenMute = false;
    double m_screenVolume = 1.0;
    std::atomic<int> m_broadcastingMode{0};
    bool m_started = false;
    bool m_stopped = false;
};
