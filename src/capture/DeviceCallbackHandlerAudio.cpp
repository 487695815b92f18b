/*
 * Turns each raw sample buffer into an AudioFrame: the buffer is checked, stamped by
 * ProcessTiming, copied whole or cut to two channels, labelled and passed to the target. With the
 * alignment to video on, finished frames wait in a queue until a later audio buffer finds an
 * offset in the shared m_current_video_ts, which shifts and releases them. The handler owns a
 * frame until AddPacket takes it, so frames still queued are deleted at the next Start or on
 * destruction.
 */
#include "capture/DeviceCallbackHandlerAudio.h"

#include "Control/CommandTarget.h"

#include <cstring>
#include <mutex>

namespace {

// Bits per sample of each layout: 8, 16, 24 or 32; 0 outside the table.
int formatBits(SampleFormat format) {
    const int value = static_cast<int>(format);
    if (value < 0 || value >= static_cast<int>(SampleFormat::Invalid))
        return 0;
    // Indexed by the enumerator's value, so the table needs one entry, in the same order, for each
    // layout before Invalid.
    static constexpr int kBits[] = {8, 8, 16, 16, 24, 24, 32, 32, 32, 32};
    return kBits[value];
}

} // namespace

DeviceCallbackHandlerAudio::DeviceCallbackHandlerAudio() = default;

DeviceCallbackHandlerAudio::~DeviceCallbackHandlerAudio() {
    clearHeld();
}

void DeviceCallbackHandlerAudio::clearHeld() {
    for (AudioFrame* frame : m_frames)
        delete frame;
    m_frames.clear();
}

void DeviceCallbackHandlerAudio::Start(int deviceId) {
    // -1 means no offset taken yet, so the first one published during the new run is used.
    m_audio_to_video_offset = -1.0;
    clearHeld();
    DeviceCallbackHandler::Start(deviceId);
}

void DeviceCallbackHandlerAudio::handOn(AudioFrame* frame) {
    if (m_allocator)
        m_allocator->AddPacket(frame);
    else
        delete frame;
}

void DeviceCallbackHandlerAudio::ProcessAudioFrameCallback(double deviceTime, int size, const void* data,
                                                           int channels, SampleFormat format, int rate) {
    const int bits = formatBits(format);
    const int bytesPerSample = bits / 8;
    // Past this check the buffer holds at least one sample of every channel (12 bytes for 6
    // channels of 16 bits) and bytesPerSample is not zero, which the divisions below rely on.
    if (!data || size <= 0 || channels <= 0 || bits == 0 || size < channels * bytesPerSample) {
        m_refusedLog.log("%s: audio buffer refused (%d bytes, %d channels, %d bits)", m_name, size, channels, bits);
        return;
    }

    if (m_sync_to_video && m_current_video_ts.load() != -1.0) {
        {
            // The test above runs without the lock, so the value is read again under it: another
            // audio handler may have taken it in between.
            std::lock_guard<Mutex> lock(m_video_ts_sync);
            const double published = m_current_video_ts.load();
            if (published != -1.0) {
                // Taken once a run. With 5000 published and an audio difference of 5020, the
                // offset is -20 and held frames move 20 ms earlier.
                if (m_audio_to_video_offset == -1.0)
                    m_audio_to_video_offset = published - (now() - deviceTime);
                // Clearing the value lets a video handler publish a fresh one.
                m_current_video_ts.store(-1.0);
            }
        }
        while (!m_frames.empty()) {
            AudioFrame* held = m_frames.front();
            m_frames.pop_front();
            held->time += m_audio_to_video_offset;
            handOn(held);
        }
    }

    const double t = ProcessTiming(deviceTime);

    const auto* input = static_cast<const uint8_t*>(data);
    // Channel numbers count from 1. A number of 0, or one beyond the input's channels, keeps the
    // whole buffer.
    const bool pick = m_channels_drop && m_required_channel_1 > 0 && m_required_channel_2 > 0 &&
                      m_required_channel_1 <= channels && m_required_channel_2 <= channels;
    int outSize = size;
    int outChannels = channels;
    if (pick) {
        // An incomplete last group of samples is dropped: 1000 bytes of 8 channels at 16 bits hold
        // 62 whole groups, which gives 248 bytes out.
        const int wholeFrames = (size / bytesPerSample) / channels;
        outSize = wholeFrames * 2 * bytesPerSample;
        outChannels = 2;
    }

    auto* frame = new AudioFrame;
    frame->id = m_buffer_count;
    if (outSize <= 0 || !frame->allocate(unsigned(outSize), packetMemory())) {
        delete frame;
        return;
    }
    if (pick) {
        const size_t inStride = size_t(channels) * size_t(bytesPerSample);
        const size_t first = size_t(m_required_channel_1 - 1) * size_t(bytesPerSample);
        const size_t second = size_t(m_required_channel_2 - 1) * size_t(bytesPerSample);
        auto* out = reinterpret_cast<uint8_t*>(frame->data);
        const int wholeFrames = outSize / (2 * bytesPerSample);
        for (int k = 0; k < wholeFrames; ++k) {
            const uint8_t* in = input + size_t(k) * inStride;
            std::memcpy(out, in + first, size_t(bytesPerSample));
            std::memcpy(out + bytesPerSample, in + second, size_t(bytesPerSample));
            out += 2 * bytesPerSample;
        }
    } else {
        std::memcpy(frame->data, data, size_t(size));
    }
    frame->time = t;
    frame->length = uint32_t(outSize);
    frame->sampleCount = int64_t(outSize) / (int64_t(outChannels) * bytesPerSample);
    frame->sourceId = m_source_index;
    frame->mute = m_mute.load(std::memory_order_relaxed);
    frame->sourceType = m_audio_source;
    frame->channels = outChannels;
    frame->gain = m_volume.load(std::memory_order_relaxed) / 1000.0;
    frame->sampleRate = rate;
    frame->sampleFormat = format;

    // This frame was built after the release above, so it waits for the next published offset.
    if (m_sync_to_video) {
        m_frames.push_back(frame);
        return;
    }
    handOn(frame);
}
