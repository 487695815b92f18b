#pragma once

#include "Control/AudioSourceKind.h"
#include "Control/SampleFormat.h"

#include <atomic>
#include <cstdint>

class CommandTarget;

// The per-source sink of device buffers: builds an AudioFrame from each buffer (volume, mute, source
// id and kind), stamps it on the program clock by the timestamp method and hands it to the target's
// AddPacket (the target is an AudioFrameReceiver).
//
// Timestamp methods: 0 the program clock at arrival; 1 the device clock plus the offset fixed by the
// first buffer; 2 (mixed) as 1, moved up to the program clock when the device clock falls more than
// 200 ms behind it. Called under the owning source's device lock.
class AudioCallbackHandler {
public:
    using TimeSource = double (*)();

    AudioCallbackHandler();

    void SetAllocator(CommandTarget* target, int index);
    void SetAudioSource(AudioSourceKind source) { m_source = source; }
    AudioSourceKind audioSource() const { return m_source; }
    void SetAudioVolume(int volume) { m_volume = volume; }
    void SetAudioMute(bool mute) { m_mute = mute; }
    // Resets the counters and reads "device_timestamp_method" (default 2).
    void Start(int sessionId);
    void Stop();
    void SetTimestampMethod(int method) { m_method = method; }
    int timestampMethod() const { return m_method; }
    // The first buffer after Start fixes the offset between device and program clock.
    void ProcessCallback(double deviceMs);
    void ProcessAudioFrameCallback(double deviceMs, uint32_t length, const void* data, int channels,
                                   SampleFormat format, int rate);
    // The clock frames are stamped on; the program clock unless tests set another.
    void setTimeSource(TimeSource now) { m_now = now; }
    bool isRunning() const { return m_running; }

private:
    double stampFor(double deviceMs);

    CommandTarget* m_target = nullptr;
    int m_index = 0;
    AudioSourceKind m_source = AudioSourceKind::CaptureInput;
    std::atomic<int> m_volume{1000};
    std::atomic<bool> m_mute{false};
    int m_method = 2;
    std::atomic<bool> m_running{false};
    bool m_haveOffset = false;
    double m_offset = 0;
    int32_t m_frameCount = 0;
    TimeSource m_now;
};
