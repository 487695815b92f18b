#pragma once

#include "Control/CommandCatalogue.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>


// The running figures of a broadcast as the pipeline's notices report them: queue sizes, drops,
// bitrates, frame rates and memory. It keeps the counters, sums the queues, gives the texts of the
// debug statistics window and writes the figures to the log; it holds no widget, and its clock
// (program milliseconds) is given, so the refresh's throttle can be driven by a test.
//
// Threads: store() runs on the thread of the notice (queue, capture, output and GUI threads); it
// takes no lock, allocates nothing and logs nothing: every counter is a relaxed atomic. refresh(),
// the texts and the log run on the GUI thread, or on the thread asking for the log; a sum may
// combine values from different moments.
//
// Bad figures: a profile index outside the 32 slots lands in slot 0 or 31; a negative queue size
// counts as 0 in the sums; a frame rate, drop time or memory figure that is not finite changes
// nothing; anything past the range of an int is held at its end.
class BroadcastStatistics {
public:
    static constexpr int kProfileSlots = 32;
    static constexpr double kRefreshIntervalMs = 50.0;
    using Clock = std::function<double()>;

    enum Counter {
        VideoEncoderQueue,
        AudioEncoderQueue,
        ProcessorQueue,
        AudioGrabberQueue,
        SyncVideoQueueTotal,
        SyncAudioQueueTotal,
        SyncInternalVideoTotal,
        SyncInternalAudioTotal,
        TotalQueueSize,
        StatsFps,
        StatsBandwidth,
        CameraDrops,
        CameraDropLimit,
        CameraQueue,
        SourceDrops,
        EffectAsync, // thousandths of a second
        EffectCameraDrops,
        EffectDesktopDrops,
        EffectCameraQueue,
        EffectDesktopQueue,
        VideoBitrate,
        AudioBitrate,
        NetworkVideoDrops,
        NetworkAudioDrops,
        NetworkDropTime,
        // Kept across reset().
        OutputFps, // thousandths
        OutputFrames,
        OutputTime,
        PacketMemory,
        MemoryUsed,
        MemoryTotal,
        // Cleared by reset().
        OutputDataSize,
        OutputDataUnit, // 0 bytes, 1 KB, 2 MB
        kCounterCount
    };

    // The texts of the debug statistics window: the value labels, and the four captions that carry
    // their figure ("SourceD: 3").
    enum Figure {
        FpsText,
        BandwidthText,
        CameraDropsText,
        SourceDropsCaption,
        CameraDropLimitText,
        CameraQueueText,
        VideoEncoderQueueText,
        AudioEncoderQueueText,
        ProcessorQueueText,
        SyncVideoQueueText,
        SyncAudioQueueText,
        AudioGrabberQueueText,
        OutputTimeText,
        OutputFpsText,
        OutputFramesText,
        OutputSizeText,
        EffectAsyncText,
        EffectCameraDropsText,
        EffectDesktopDropsText,
        EffectCameraQueueText,
        EffectDesktopQueueText,
        VideoBitrateText,
        AudioBitrateText,
        NetworkVideoDropsText,
        NetworkAudioDropsText,
        NetworkDropTimeText,
        TotalQueueCaption,
        PacketMemoryCaption,
        MemoryUsageCaption,
        kFigureCount
    };

    // Without a clock, the program clock.
    explicit BroadcastStatistics(Clock now = {});

    void setClock(Clock now);

    // Zeroes every counter but the output frame rate, frames, time and the memory figures.
    void reset();

    void store(const NotifyAudioVideoMuxerQueueSizeCmd& notice);
    void store(const NotifyAudioVideoMuxerInternalQueueSizeCmd& notice);
    void store(const NotifyVideoEncoderQueueSizeCmd& notice);
    void store(const NotifyAudioEncoderQueueSizeCmd& notice);
    void store(const NotifyProcessorQueueSizeCmd& notice);
    void store(const NotifyCameraDropFramesCmd& notice);
    void store(const NotifyEffectFrameDropCmd& notice);
    void store(const NotifyEffectQueueSizeCmd& notice);
    void store(const NotifyMuxerInternetDropCmd& notice);
    void store(const NotifyAudioGrabberQueueSizeCmd& notice);
    void store(const NotifyVideoBitrateCmd& notice);
    void store(const NotifyAudioBitrateCmd& notice);
    void store(const NotifyMemoryInfoCmd& notice);
    void store(const ControlBarSetInfoCmd& notice);
    void store(const OutPutInfoCmd& notice);

    // At most once per kRefreshIntervalMs of the clock: sums the queues anew and answers true;
    // otherwise false and nothing changes.
    bool refresh();
    // The percent of the queued data processed since the sources stopped with `base` queued
    // (0 to 100); false when base is 0 or less, or not finite.
    bool drainPercent(double base, double& percent) const;

    int counter(Counter which) const { return m_counters[which].value.load(std::memory_order_relaxed); }
    int totalQueueSize() const { return counter(TotalQueueSize); }
    int muxerVideoQueue(int slot) const;
    int muxerAudioQueue(int slot) const;
    int muxerInternalVideoQueue(int slot) const;
    int muxerInternalAudioQueue(int slot) const;

    QString text(Figure figure) const;
    // The seven lines of the figures, at INFO.
    void writeToLog() const;

private:
    // Each counter and each profile's pair on a cache line of its own: notices from different
    // threads store side by side, and a shared line would pass between their cores at every store.
    static constexpr size_t kLine = 64;
    struct alignas(kLine) Cell {
        std::atomic<int> value{0};
    };
    struct alignas(kLine) Slot {
        std::atomic<int> video{0};
        std::atomic<int> audio{0};
    };

    void set(Counter which, int value) { m_counters[which].value.store(value, std::memory_order_relaxed); }
    Slot& muxerSlot(int profile);
    const Slot& muxerSlot(int profile) const;

    Clock m_now;
    double m_lastRefresh = 0.0;
    std::array<Cell, kCounterCount> m_counters{};
    std::array<Slot, kProfileSlots> m_muxerQueues;
    std::array<Slot, kProfileSlots> m_muxerInternalQueues;
};

// The plain stores, inline where the main dialog hands the notices on: one call less on the
// pipeline threads' path.
inline BroadcastStatistics::Slot& BroadcastStatistics::muxerSlot(int profile) {
    return m_muxerQueues[size_t(std::clamp(profile, 0, kProfileSlots - 1))];
}

inline void BroadcastStatistics::store(const NotifyAudioVideoMuxerQueueSizeCmd& notice) {
    Slot& entry = muxerSlot(notice.profileIndex);
    entry.video.store(notice.videoQueueSize, std::memory_order_relaxed);
    entry.audio.store(notice.audioQueueSize, std::memory_order_relaxed);
}

inline void BroadcastStatistics::store(const NotifyAudioVideoMuxerInternalQueueSizeCmd& notice) {
    Slot& entry = m_muxerInternalQueues[size_t(std::clamp(notice.profileId, 0, kProfileSlots - 1))];
    entry.video.store(notice.firstQueueSize, std::memory_order_relaxed);
    entry.audio.store(notice.secondQueueSize, std::memory_order_relaxed);
}

inline void BroadcastStatistics::store(const NotifyVideoEncoderQueueSizeCmd& notice) {
    set(VideoEncoderQueue, notice.queueSize);
}

inline void BroadcastStatistics::store(const NotifyAudioEncoderQueueSizeCmd& notice) {
    set(AudioEncoderQueue, notice.queueSize);
}

inline void BroadcastStatistics::store(const NotifyProcessorQueueSizeCmd& notice) {
    set(ProcessorQueue, notice.queueSize);
}

inline void BroadcastStatistics::store(const NotifyCameraDropFramesCmd& notice) {
    set(CameraDrops, notice.missing_frames);
    set(CameraDropLimit, notice.dropped_frames);
    set(CameraQueue, notice.queue_size);
    set(SourceDrops, notice.device_dropped);
}

inline void BroadcastStatistics::store(const NotifyEffectFrameDropCmd& notice) {
    set(EffectCameraDrops, notice.droppedFrames);
    set(EffectDesktopDrops, notice.reserved);
}

inline void BroadcastStatistics::store(const NotifyEffectQueueSizeCmd& notice) {
    set(EffectCameraQueue, notice.queuedFrames);
    set(EffectDesktopQueue, notice.reserved);
}

inline void BroadcastStatistics::store(const NotifyAudioGrabberQueueSizeCmd& notice) {
    set(AudioGrabberQueue, notice.queueSize);
}

inline void BroadcastStatistics::store(const NotifyVideoBitrateCmd& notice) {
    set(VideoBitrate, notice.kbps);
}

inline void BroadcastStatistics::store(const NotifyAudioBitrateCmd& notice) {
    set(AudioBitrate, notice.kbps);
}
