/*
 * Brings audio frames to one destination format, rate and channel count. Convert takes ownership
 * of a frame, validates it, then runs fixed steps: sample format, gain, metering, channel mapping,
 * rate and finally mute. Steps that change the data size write into a new frame that replaces the
 * old one; gain and mute work in place. The conversion context and meter arrays belong to the
 * current source rate and channel count, and are rebuilt when either changes. A refused frame is
 * logged and yields null.
 */
#include "audio/AudioFrameConvertor.h"

#include "Control/AudioFrame.h"
#include "audio/AudioConvertChannels.h"
#include "audio/AudioConvertRate.h"
#include "audio/AudioConvertUvMeter.h"
#include "audio/AudioFormat.h"

#include <cmath>
#include <cstring>

// Stores settings only. The context waits for the first frame, since the source rate and channel
// count are unknown until then.
AudioFrameConvertor::AudioFrameConvertor(SampleFormat destinationFormat, int destinationRate,
                                         int destinationChannels, MonoMode monoMode,
                                         PacketMemoryAllocator* allocator, bool metering, double minimum,
                                         double fall, double calibration)
    : m_destinationFormat(destinationFormat), m_destinationRate(destinationRate),
      m_destinationChannels(destinationChannels), m_monoMode(monoMode), m_allocator(allocator),
      m_metering(metering), m_minimum(minimum), m_fall(fall), m_calibration(calibration) {}

AudioFrameConvertor::~AudioFrameConvertor() {
    AudioConvertDestroy(std::move(m_context));
}

ChannelFormat AudioFrameConvertor::ChannelFormatFromCount(int count, MonoMode mode) {
    switch (count) {
    case 1:
        switch (mode) {
        case MonoMode::Average:
            return ChannelFormat::MonoAverage;
        case MonoMode::Left:
            return ChannelFormat::MonoLeft;
        case MonoMode::Right:
            return ChannelFormat::MonoRight;
        case MonoMode::Sum:
            return ChannelFormat::MonoSum;
        }
        // Reached only by a mode value outside the enum, which is treated as a sum.
        return ChannelFormat::MonoSum;
    case 2:
        return ChannelFormat::Stereo;
    case 3:
        return ChannelFormat::Three;
    case 4:
        return ChannelFormat::Quadro;
    case 6:
        return ChannelFormat::Surround51;
    case 8:
        return ChannelFormat::Eight;
    default:
        // Counts such as 5 and 7 have no layout of their own, so Convert passes the number itself
        // along with the layout.
        return ChannelFormat::Other;
    }
}

// Convert must set m_sourceRate and m_sourceChannels before calling this, as everything here is
// derived from them. Any state in the old context and all meter readings are lost. At 48000 Hz the
// meter is given 480, the frames in a hundredth of a second.
void AudioFrameConvertor::InitSrcFormat() {
    AudioConvertDestroy(std::move(m_context));
    m_context = AudioConvertInit(true, false);
    AudioConvertInitSampleRate(*m_context, m_sourceRate, m_destinationRate);
    AudioConvertInitUvMeter(*m_context, m_destinationFormat, m_sourceChannels, m_sourceRate / 100, m_minimum,
                            m_fall, m_calibration);
    // Until a block ends, every channel reads as silence.
    const size_t channels = size_t(m_sourceChannels);
    m_levels.assign(channels, m_minimum + m_calibration);
    m_peaks.assign(channels, m_minimum + m_calibration);
    m_clips.assign(channels, 0);
}

bool AudioFrameConvertor::fitsChannelTables(int sourceChannels) const {
    // Equal counts skip the mapping step, so they pass with any destination format; 6 to 2
    // channels, by contrast, needs a 16-bit destination.
    if (sourceChannels == m_destinationChannels)
        return true;
    // The channel routines read and write 16-bit samples, by tables of limited size.
    return AudioFormatBytes(m_destinationFormat) == 2 && m_destinationChannels >= 1 &&
           m_destinationChannels <= kChannelTableDestinations && sourceChannels <= kChannelTableSources;
}

// Logs through a separate log object per cause and always returns null, so callers can return its
// result directly.
std::unique_ptr<AudioFrame> AudioFrameConvertor::refuse(Refusal cause, const AudioFrame& frame) {
    const int source = frame.sourceId;
    switch (cause) {
    case Refusal::Format:
        m_formatLog.log("AudioFrameConvertor: Invalid audio frame format %d (%s), channel %d",
                        int(frame.sampleFormat), AudioFormatString(frame.sampleFormat), source);
        break;
    case Refusal::Channels:
        m_channelsLog.log("AudioFrameConvertor: refused a frame of source %d with %d channels (1 to %d)",
                          source, frame.channels, kMaxChannels);
        break;
    case Refusal::Rate:
        m_rateLog.log("AudioFrameConvertor: refused a frame of source %d at %d Hz (%d Hz at least)", source,
                      frame.sampleRate, kMinSampleRate);
        break;
    case Refusal::ChannelTables:
        m_tablesLog.log(
            "AudioFrameConvertor: refused a frame of source %d: %d channels cannot be mapped to %d", source,
            frame.channels, m_destinationChannels);
        break;
    case Refusal::Size:
        m_sizeLog.log("AudioFrameConvertor: refused a frame of source %d: %d frames too long to convert",
                      source, int(frame.sampleCount));
        break;
    case Refusal::Memory:
        m_memoryLog.log("AudioFrameConvertor: no packet memory for a frame of source %d", source);
        break;
    }
    return nullptr;
}

std::unique_ptr<AudioFrame> AudioFrameConvertor::copyOf(const AudioFrame& frame, uint64_t bytes) const {
    // A copy shorter or longer than requested counts as a failed allocation. An empty frame needs
    // no packet memory, so it gets no allocator and skips that check.
    std::unique_ptr<AudioFrame> copy(frame.Copy(int(bytes), bytes > 0 ? m_allocator : nullptr));
    if (bytes > 0 && copy->length != bytes)
        return nullptr;
    copy->sourceType = frame.sourceType;
    return copy;
}

std::unique_ptr<AudioFrame> AudioFrameConvertor::Convert(std::unique_ptr<AudioFrame> frame) {
    if (!frame)
        return nullptr;
    // These checks come before any arithmetic: a channel count of at least 1 and a valid format
    // keep the frame-size divisor below from being zero.
    if (frame->channels < 1 || frame->channels > kMaxChannels)
        return refuse(Refusal::Channels, *frame);
    if (frame->sampleRate < kMinSampleRate)
        return refuse(Refusal::Rate, *frame);
    if (!AudioFormatIsValid(frame->sampleFormat) || !AudioFormatIsValid(m_destinationFormat))
        return refuse(Refusal::Format, *frame);
    if (!fitsChannelTables(frame->channels))
        return refuse(Refusal::ChannelTables, *frame);

    // Frames with an unchanged layout share one context, so it is not rebuilt for each of them.
    if (!m_context || frame->sampleRate != m_sourceRate || frame->channels != m_sourceChannels) {
        m_sourceRate = frame->sampleRate;
        m_sourceChannels = frame->channels;
        InitSrcFormat();
    }

    // Only whole frames are converted; a partial one at the end is dropped.
    int channels = frame->channels;
    int bytes = AudioFormatBytes(frame->sampleFormat);
    // For 16-bit stereo, 1003 bytes give 1003 / 4 = 250 frames; the length becomes 1000 and 3
    // bytes are dropped. A frame without data counts as zero frames.
    const uint64_t frames = frame->data ? frame->length / (uint64_t(channels) * bytes) : 0;
    frame->length = uint32_t(frames * channels * bytes);
    frame->sampleCount = int64_t(frames);
    const int64_t samples = int64_t(frames) * channels;
    const int destinationBytes = AudioFormatBytes(m_destinationFormat);
    const uint64_t limit = uint64_t(INT32_MAX);
    // Checks in 64 bits the size after format conversion and the size after channel mapping. The
    // later casts of sample and byte counts to int rely on this.
    if (uint64_t(samples) * destinationBytes > limit ||
        uint64_t(frames) * m_destinationChannels * destinationBytes > limit)
        return refuse(Refusal::Size, *frame);

    // Comes first because the channel routines and the meter need 16-bit samples. From here on,
    // bytes is the width of a destination sample.
    if (frame->sampleFormat != m_destinationFormat) {
        std::unique_ptr<AudioFrame> copy = copyOf(*frame, uint64_t(samples) * destinationBytes);
        if (!copy)
            return refuse(Refusal::Memory, *frame);
        copy->sampleFormat = m_destinationFormat;
        AudioConvertSampleFormat(*m_context, frame->sampleFormat, m_destinationFormat, frame->data,
                                 copy->data, int(samples));
        frame = std::move(copy);
        bytes = destinationBytes;
    }

    // Applied before metering, so the levels include the gain. It is then reset to 1.0, so that
    // whoever receives the frame does not apply it again.
    if (frame->gain != 1.0) {
        if (std::isfinite(frame->gain))
            AudioConvertVolumeInSame(*m_context, frame->sampleFormat, frame->data, int(samples),
                                     float(frame->gain));
        else
            m_gainLog.log("AudioFrameConvertor: the gain of source %d is not a finite number; 1.0 is used",
                          frame->sourceId);
        frame->gain = 1.0;
    }

    // The meter reads 16-bit samples; every metering user converts to them.
    if (m_metering && frame->sampleFormat == SampleFormat::Int16Le)
        AudioConvert_CalculateUv_16le(*m_context, reinterpret_cast<const int16_t*>(frame->data), int(frames),
                                      m_levels.data(), m_peaks.data(), m_clips.data());

    if (channels != m_destinationChannels) {
        std::unique_ptr<AudioFrame> copy = copyOf(*frame, frames * m_destinationChannels * bytes);
        if (!copy)
            return refuse(Refusal::Memory, *frame);
        copy->channels = m_destinationChannels;
        // m_monoMode matters only when the destination has one channel: stereo to mono with Left
        // asks for MonoLeft.
        AudioConvertChannelCount(
            ChannelFormatFromCount(channels, MonoMode::Sum), channels, frame->data, bytes, int(frames),
            ChannelFormatFromCount(m_destinationChannels, m_monoMode), m_destinationChannels, copy->data);
        frame = std::move(copy);
        channels = m_destinationChannels;
    }

    int64_t outFrames = int64_t(frames);
    if (frame->sampleRate != m_destinationRate) {
        const int frameBytes = channels * bytes;
        const int due = AudioConvert_Rate_GetDestFrameCount(*m_context, int(frames));
        // Checked again because raising the rate lengthens the data: 8000 to 48000 Hz makes it
        // about six times as long. frameBytes already uses the mapped channel count.
        if (uint64_t(due) * frameBytes > limit)
            return refuse(Refusal::Size, *frame);
        std::unique_ptr<AudioFrame> copy = copyOf(*frame, uint64_t(due) * frameBytes);
        if (!copy)
            return refuse(Refusal::Memory, *frame);
        copy->sampleRate = m_destinationRate;
        // Rescales the position to the new rate, multiplying before dividing to keep precision;
        // 128 bits keep the product from overflowing. With steps in the ratio 160 to 147, position
        // 44100 becomes 48000.
        copy->samplePosition =
            int64_t(__int128(frame->samplePosition) * m_context->dstStep / m_context->srcStep);
        AudioConvert_Rate_Nearest(*m_context, frame->data, copy->data, int(frames), frameBytes);
        frame = std::move(copy);
        outFrames = due;
    }
    frame->sampleCount = outFrames;

    // Silencing last leaves the meter showing the signal under the mute. Unsigned 8-bit silence is
    // the midpoint 0x80, not zero. Clearing the flag marks the mute as done.
    if (frame->mute) {
        if (frame->data)
            std::memset(frame->data, m_destinationFormat == SampleFormat::Unsigned8 ? 0x80 : 0,
                        frame->length);
        frame->mute = false;
    }
    return frame;
}

double AudioFrameConvertor::ChannelUv(int channel) const {
    // Before the first accepted frame the array is empty, so every channel reads m_minimum; once
    // it is set up, silence reads m_minimum + m_calibration.
    if (channel < 0 || channel >= int(m_levels.size()))
        return m_minimum;
    return m_levels[size_t(channel)];
}

double AudioFrameConvertor::ChannelUvPeek(int channel) const {
    if (channel < 0 || channel >= int(m_peaks.size()))
        return m_minimum;
    return m_peaks[size_t(channel)];
}

int AudioFrameConvertor::ChannelOvr(int channel) const {
    // A channel the current source does not have reports 0.
    if (channel < 0 || channel >= int(m_clips.size()))
        return 0;
    return m_clips[size_t(channel)];
}
