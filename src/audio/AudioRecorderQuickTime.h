#pragma once

#include "Control/Mutex.h"
#include "audio/AudioRecorderBase.h"
#include "capture/DeviceCallbackHandlerAudio.h"
#include "capture/DeviceHandle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioRecorderQuickTime;

// What the device layer hands back with every buffer.
struct AudioDeviceUserData {
    AudioRecorderQuickTime* source = nullptr;
    int sourceId = 0;
    std::string deviceName; // after the first "|" of the device id
    std::string uniqueId;   // before it
};

// The audio source of one system input (a microphone, a line input or the speakers' audio through
// the redirector device). Start opens the device through the device layer; its buffers arrive on
// the layer's thread and become frames for the parent's AddPacket through the device's audio callback
// handler, or, after a reopen with the device's own format, frames built here and passed to on_data.
//
// Threads: the GUI thread drives it; buffers arrive on the device thread. The device lock guards the
// callback handler, the scratch buffer and the direct path's offset between them, so the source is
// safe whatever a back end's stop does with a buffer in flight (one uncontended lock per buffer).
// Volume and mute reach a running handler through atomics, without the lock. Stop stops the device
// before it deletes the user data; it takes the device lock only after the device stopped, so a
// device thread that waits inside the back end is never held up by it.
class AudioRecorderQuickTime : public AudioRecorderBase {
public:
    static constexpr const char* kRedirectorName = "OstrivaneAudioredirector";

    AudioRecorderQuickTime();
    ~AudioRecorderQuickTime() override;

    bool Init() override;
    bool Start() override;
    bool Stop() override;
    bool Destroy() override;
    bool TestFormat(int rate, SampleFormat format, int channels) override;
    bool GetFormat(int& rate, SampleFormat& format, int& channels) override;
    void SetVolume(double volume) override;
    void SetMute(bool mute) override;

    // 0.95 × average + 0.05 × difference (the difference itself from 0), truncated.
    int64_t AddDtToAverage(int64_t difference);

    void AudioCallbackWithHandler(AudioDeviceUserData* user, const void* data, uint32_t length, int bits,
                                  int rate, int samples, int channels, const DeviceFrameTimeInfo& time,
                                  unsigned long formatId, unsigned long formatFlags);
    void AudioCallbackDirect(AudioDeviceUserData* user, const void* data, uint32_t length, int bits, int rate,
                             int samples, int channels, const DeviceFrameTimeInfo& time,
                             unsigned long formatId, unsigned long formatFlags);

    DeviceCallbackHandlerAudio& callbackHandler() { return m_handler; }
    // The offset of the direct path, host time minus device time of this source's first buffer since
    // its last Start.
    double directOffset() const { return m_directOffset; }

private:
    void* OpenAudioDeviceInternal(const DeviceNameInfo& device, AudioDeviceUserData* user);
    // Interleaves planar buffers into the scratch buffer; answers the bytes to use.
    const void* interleaved(const void* data, uint32_t needed, int bits, int samples, int channels,
                            unsigned long formatFlags);

    void* m_handle = nullptr;
    std::unique_ptr<AudioDeviceUserData> m_userData;
    int64_t m_averageDt = 0;
    // Guards the handler, the scratch buffer and the direct path's offset.
    Mutex m_deviceLock;
    DeviceCallbackHandlerAudio m_handler;
    int32_t m_frameCounter = 0;
    std::vector<uint8_t> m_scratch;
    // Direct path (reset by Start before the device runs).
    bool m_haveDirectOffset = false;
    double m_directOffset = 0;
};

// Maps Core Audio's format id, flags and bit depth to a SampleFormat (Invalid when none fits).
SampleFormat SampleFormatFromAudioDescription(unsigned long formatId, unsigned long formatFlags,
                                              int bitsPerChannel);
// Program clock in ms, truncated; the device layer's time callback.
int64_t AudioDeviceTimeCallback();
