#pragma once

#include "Control/AudioFrame.h"
#include "capture/DeviceCallbackHandler.h"

#include <atomic>
#include <deque>

// Builds one AudioFrame per captured sample buffer, stamped by the shared device timing, labelled
// with the volume, mute state, source index and source kind, and hands it to the target's
// AddPacket. It can keep only two channels of a multichannel input. While the audio-to-video
// alignment is on, frames are held until a video handler publishes its offset and then released
// onto the video's time base. Each frame's samples come from the root's packet memory (found once
// at Start), where they count toward its total and its limit.
class DeviceCallbackHandlerAudio : public DeviceCallbackHandler {
public:
    DeviceCallbackHandlerAudio();
    ~DeviceCallbackHandlerAudio() override;

    void SetAllocator(CommandTarget* allocator, int sourceIndex) {
        m_allocator = allocator;
        m_source_index = sourceIndex;
    }
    bool IsAllocatorValid() const { return m_allocator != nullptr; }
    void SetAudioSource(AudioFrame::Source source) { m_audio_source = source; }
    AudioFrame::Source audioSource() const { return m_audio_source; }
    // Volume and mute may change on any thread while a device delivers; each frame takes the values
    // of the moment.
    void SetAudioVolume(int volume) { m_volume.store(volume, std::memory_order_relaxed); }
    void SetAudioVolume(int volume, bool mute) {
        m_mute.store(mute, std::memory_order_relaxed);
        m_volume.store(volume, std::memory_order_relaxed);
    }
    void SetAudioMute(bool mute) { m_mute.store(mute, std::memory_order_relaxed); }
    void SetAudioMono(bool mono) { m_mono = mono; }
    bool audioMono() const { return m_mono; }
    void SetRequiredChannels(int first, int second) {
        m_required_channel_1 = first;
        m_required_channel_2 = second;
    }
    void GetRequiredChannels(int& first, int& second) const {
        first = m_required_channel_1;
        second = m_required_channel_2;
    }
    void EnableChannelsDrop(bool enable) { m_channels_drop = enable; }
    // For inputs that deliver in bursts ahead of the program clock (a sound server's record stream
    // hands over what its source made in advance): Mixed then keeps the sample count's stamps even
    // where they are ahead of the arrival, instead of taking the relation earlier.
    void SetBurstyDelivery(bool bursty) { setEarlyReads(bursty); }
    // Drops frames held from an earlier run, then starts as the base does.
    void Start(int deviceId) override;

    // `size` bytes of interleaved samples of `channels` channels.
    void ProcessAudioFrameCallback(double deviceTime, int size, const void* data, int channels, SampleFormat format,
                                   int rate);

    size_t heldFrames() const { return m_frames.size(); }

protected:
    CommandTarget* target() const override { return m_allocator; }

private:
    void clearHeld();
    void handOn(AudioFrame* frame);

    CommandTarget* m_allocator = nullptr;
    std::atomic<int> m_volume{1000};
    std::atomic<bool> m_mute{false};
    bool m_mono = false;
    bool m_channels_drop = false;
    int m_required_channel_1 = 0;
    int m_required_channel_2 = 0;
    AudioFrame::Source m_audio_source = AudioFrame::Source::CaptureInput;
    std::deque<AudioFrame*> m_frames;
    double m_audio_to_video_offset = -1.0;
    RateLimitedLog m_refusedLog;
};
