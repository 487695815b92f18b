#pragma once

#include "Control/RateLimitedLog.h"
#include "Control/SampleFormat.h"
#include "audio/AudioConvertContext.h"
#include "audio/ChannelFormat.h"
#include "audio/MonoMode.h"

#include <memory>
#include <vector>

class AudioFrame;
class PacketMemoryAllocator;

// Converts the PCM frames of one stream to one destination sample format, rate and channel
// count, applying each frame's gain and mute and, when metering, measuring every channel's level,
// peak hold and clipped samples. It owns the stream's conversion context and rebuilds it whenever
// the source rate or channel count changes, so the resampler and the meters run on across frames.
//
// Not locked: one thread at a time uses a convertor (the mixer's processing thread, or whichever
// thread delivers a level meter's packets).
//
// Frames whose header does not fit what can be converted (a format outside 0 to 9 that needs
// converting, no channels or more than 64, a rate below 1600 Hz, more than 18 source or 24
// destination channels when the count changes) are deleted and give null, with one rate-limited
// log line per cause. A length that is not a whole number of frames is converted as the whole
// frames it holds. A gain that is not finite is taken as 1.0.
class AudioFrameConvertor {
public:
    static constexpr int kMaxChannels = 64;
    static constexpr int kMinSampleRate = 1600; // below it a meter block would hold no frame

    AudioFrameConvertor(SampleFormat destinationFormat, int destinationRate, int destinationChannels,
                        MonoMode monoMode, PacketMemoryAllocator* allocator, bool metering, double minimum,
                        double fall, double calibration);
    virtual ~AudioFrameConvertor();
    AudioFrameConvertor(const AudioFrameConvertor&) = delete;
    AudioFrameConvertor& operator=(const AudioFrameConvertor&) = delete;

    // The converted frame (possibly the same one), or null when the frame was refused or memory
    // ran out; the input is consumed either way.
    std::unique_ptr<AudioFrame> Convert(std::unique_ptr<AudioFrame> frame);

    void SetDestMonoMode(MonoMode mode) { m_monoMode = mode; }
    static ChannelFormat ChannelFormatFromCount(int count, MonoMode mode);
    // Rebuilds the context and the meter arrays for the current source rate and channel count.
    void InitSrcFormat();

    // The last completed block's level and peak hold of a channel (dB, calibrated); silence
    // (minimum + calibration) until a block has ended, minimum for a channel the stream lacks.
    double ChannelUv(int channel) const;
    double ChannelUvPeek(int channel) const;
    // Clipped samples of the channel in the last converted frame; 0 for a missing channel.
    int ChannelOvr(int channel) const;

    double UvLastUpdateTime() const { return m_lastUpdateTime; }
    void UvLastUpdateTime(double ms) { m_lastUpdateTime = ms; }
    int DestSampleRate() const { return m_destinationRate; }
    int DestChannelCount() const { return m_destinationChannels; }

private:
    // Why a frame was refused; each cause logs on its own line.
    enum class Refusal { Format, Channels, Rate, ChannelTables, Size, Memory };
    std::unique_ptr<AudioFrame> refuse(Refusal cause, const AudioFrame& frame);
    // A copy with room for `bytes` bytes from the allocator; null when none came back.
    std::unique_ptr<AudioFrame> copyOf(const AudioFrame& frame, uint64_t bytes) const;
    bool fitsChannelTables(int sourceChannels) const;

    int m_sourceRate = 0;
    int m_sourceChannels = 0;
    const SampleFormat m_destinationFormat;
    const int m_destinationRate;
    const int m_destinationChannels;
    MonoMode m_monoMode;
    PacketMemoryAllocator* const m_allocator; // borrowed
    const bool m_metering;
    const double m_minimum;
    const double m_fall;
    const double m_calibration;
    std::unique_ptr<AudioConvertContext> m_context;
    std::vector<double> m_levels;
    std::vector<double> m_peaks;
    std::vector<int32_t> m_clips;
    double m_lastUpdateTime = -10000.0;

    RateLimitedLog m_formatLog, m_channelsLog, m_rateLog, m_tablesLog, m_sizeLog, m_memoryLog, m_gainLog;
};
