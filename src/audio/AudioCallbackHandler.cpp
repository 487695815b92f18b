/*
 * Turns device buffers into separately owned AudioFrame objects and passes them to the target.
 * Start clears the clock offset and the frame numbering; from then on an accepted buffer is
 * copied, labelled and stamped by stampFor before AddPacket receives it. The offset is state
 * carried between buffers: under the device-clock methods the first stamp fixes it through
 * ProcessCallback, and later stamps reuse it or move it forward.
 */
#include "audio/AudioCallbackHandler.h"

#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "audio/AudioFormat.h"
#include "audio/AudioFrameReceiver.h"

#include <cstring>

namespace {
constexpr double kReanchorMs = 200.0;
RateLimitedLog s_noMemory;
} // namespace

AudioCallbackHandler::AudioCallbackHandler() : m_now(&GetSystemTimeMillisec) {}

void AudioCallbackHandler::SetAllocator(CommandTarget* target, int index) {
    m_target = target;
    m_index = index;
}

void AudioCallbackHandler::Start(int) {
    m_haveOffset = false;
    m_offset = 0;
    m_frameCount = 0;
    // Start replaces whatever SetTimestampMethod chose before it.
    m_method = 2;
    if (RootServices* root = m_target ? RootServices::of(m_target) : nullptr)
        m_method = root->globalIntSetting("device_timestamp_method", 2);
    m_running = true;
}

void AudioCallbackHandler::Stop() {
    m_running = false;
}

void AudioCallbackHandler::ProcessCallback(double deviceMs) {
    if (m_haveOffset)
        return;
    // Device time 500 at program time 10500 gives 10000, so device time 520 is later stamped
    // 10520.
    m_offset = m_now() - deviceMs;
    m_haveOffset = true;
}

double AudioCallbackHandler::stampFor(double deviceMs) {
    const double now = m_now();
    if (m_method == 0)
        return now;
    if (!m_haveOffset)
        ProcessCallback(deviceMs);
    double stamp = m_offset + deviceMs;
    // Buffers come in bursts ahead of the program clock; only a device that fell behind it (lost
    // samples, a slow clock) is moved up to it.
    if (m_method == 2 && now - stamp > kReanchorMs) {
        // With offset 10000, device time 1000 and clock 11250 the lag is 250, so the offset
        // becomes 10250 and later buffers continue from there.
        m_offset = now - deviceMs;
        stamp = now;
    }
    return stamp;
}

void AudioCallbackHandler::ProcessAudioFrameCallback(double deviceMs, uint32_t length, const void* data,
                                                     int channels, SampleFormat format, int rate) {
    auto* receiver = dynamic_cast<AudioFrameReceiver*>(m_target);
    const int frameBytes = channels * AudioFormatBits(format) / 8;
    // A zero frame size must stop here because the length is divided by it below. A null target
    // also ends here, since its cast gives null.
    if (!m_running || !receiver || frameBytes <= 0)
        return;
    auto* frame = new AudioFrame();
    RootServices* root = RootServices::of(m_target);
    if (!frame->allocate(length, root ? root->packetMemory() : nullptr)) {
        s_noMemory.log("AudioCallbackHandler: no packet memory for %u bytes", length);
        // AddPacket has not been reached, so the frame still belongs to this method.
        delete frame;
        return;
    }
    std::memcpy(frame->data, data, length);
    frame->id = ++m_frameCount;
    // With 4 bytes a frame, 4096 bytes make 1024 samples per channel.
    frame->sampleCount = length / uint32_t(frameBytes);
    frame->channels = channels;
    frame->sampleRate = rate;
    frame->sampleFormat = format;
    frame->sourceId = m_index;
    frame->sourceType = m_source;
    frame->gain = m_volume.load() / 1000.0;
    frame->mute = m_mute.load();
    frame->time = stampFor(deviceMs);
    receiver->AddPacket(frame);
}
