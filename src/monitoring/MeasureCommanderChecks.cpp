// The checks of the health monitor: adaptive frame rate, memory and processor load, frame rates
// and bitrate, connection loss, camera drops and the automatic restart.
#include "monitoring/MeasureCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GlobalMemoryAllocator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// ProcessFps compares these four with a strict greater-than, so a video queue of 30000 still
// passes and 30001 trips the limit. Passing a limit posts an error instead of lowering the frame
// rate.
constexpr int kVideoQueueLimit = 30000;
constexpr int kAudioQueueLimit = 50000;
constexpr int kEncoderQueueLimit = 1000;
constexpr int kProcessorQueueLimit = 1000;
constexpr double kAdaptationStartMs = 5000;
constexpr double kLowestFps = 3;
constexpr double kReconnectDelayMs = 10000;

// A figure for a signed 32-bit field: truncated, NaN as 0, clamped to the field's range.
int toInt32(double value) {
    if (!(value == value))
        return 0;
    // Clamping has to come before the cast, because converting a double outside the range of int
    // is undefined. NaN is taken out earlier since the clamp would let it through.
    return int(
        std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

} // namespace

void MeasureCommander::onNotifyAudioVideoMuxerQueueSizeCmd(Command* command) {
    auto* notice = static_cast<NotifyAudioVideoMuxerQueueSizeCmd*>(command);
    // One negative size rejects the whole notice, so the two queue figures are stored together or
    // not at all.
    if (notice->videoQueueSize < 0 || notice->audioQueueSize < 0)
        return;
    m_outputVideoQueue.exchange(notice->videoQueueSize);
    m_outputAudioQueue.exchange(notice->audioQueueSize);
    ProcessFps();
}

void MeasureCommander::onNotifyVideoEncoderQueueSizeCmd(Command* command) {
    const int size = static_cast<NotifyVideoEncoderQueueSizeCmd*>(command)->queueSize;
    if (size < 0)
        return;
    m_videoEncoderQueue.exchange(size);
    // The exchange returns the size shown last, so an unchanged queue is not displayed again. With
    // the debug display off, the left side stops the test and the remembered size stays as it was.
    if (m_displayDebugInfo.load() && m_lastShownEncoderQueue.exchange(size) != size)
        displayText(QStringLiteral("H264 encoder queue: %1").arg(size), 2);
    ProcessFps();
}

// The size is only stored here. It takes effect when the next muxer or encoder notice runs
// ProcessFps.
void MeasureCommander::onNotifyProcessorQueueSizeCmd(Command* command) {
    const int size = static_cast<NotifyProcessorQueueSizeCmd*>(command)->queueSize;
    if (size >= 0)
        m_processorQueue.exchange(size);
}

// Turns the four stored queue sizes into one of three outcomes: an error when a hard limit is
// passed, a reduced rate when the encoder or processor queue is above the threshold, or a return
// to the base rate. The muxer queues count towards the hard limits only.
void MeasureCommander::ProcessFps() {
    // Several workers report at once; one decision at a time keeps the rate and the log time whole.
    std::lock_guard<std::mutex> lock(m_fpsLock);
    if (m_lastCheckPacketTime.load() < kAdaptationStartMs)
        return;
    const int video = m_outputVideoQueue.load();
    const int audio = m_outputAudioQueue.load();
    const int encoder = m_videoEncoderQueue.load();
    const int processor = m_processorQueue.load();
    if (video > kVideoQueueLimit || audio > kAudioQueueLimit || encoder > kEncoderQueueLimit ||
        processor > kProcessorQueueLimit) {
        m_queueLimitLog.logAt(
            m_now(), "MeasureCommander: Queue grows to much, What a shame (V %d, A %d, VE %d, P %d). STOP...",
            video, audio, encoder, processor);
        // The flag is tested here as well, so that once it is set, later notices over the limit do
        // not queue another statistics dump. The frame rate is left alone on this path.
        if (!m_errorPosted[size_t(OnceError::QueueLimit)].load()) {
            postErrorOnce(OnceError::QueueLimit, 13);
            post(std::make_unique<WriteStatsToLogCmd>());
        }
        return;
    }
    const double threshold = m_encoderQueueThreshold;
    // A threshold of zero or less switches the adaptation off. Control then falls through to the
    // end, where a rate reduced earlier is put back to the base.
    if (threshold > 0 && (processor > threshold || encoder > threshold)) {
        double rate = m_baseFps;
        // The loss grows in proportion to the excess, and both queues add up. With a base of 30, a
        // threshold of 100 and an effect of 10000, an encoder queue of 150 takes off 50 * 10000 /
        // 100000 = 5, and a processor queue of 120 takes off 2 more, giving 23.
        if (encoder > threshold)
            rate = m_baseFps - (encoder - threshold) * m_encoderQueueEffect / 100000;
        if (processor > threshold)
            rate -= (processor - threshold) * m_encoderQueueEffect / 100000;
        // The floor of 3 is applied first and the base rate last, so a base of 2 stays 2 instead
        // of being raised to the floor.
        rate = std::min(m_baseFps, std::max(kLowestFps, rate));
        // Only a change of the whole-number part is sent: 25.9 to 25.1 is ignored, 25.1 to 24.9 is
        // not. m_currentFps stays unchanged on the ignored path, so the comparison remains against
        // the rate last sent.
        if (std::trunc(m_currentFps) == std::trunc(rate))
            return;
        ChangeSourceFpsCmd change;
        // The command carries the base rate here, not the reduced rate in force, so its handler
        // sees the new rate against the full one.
        change.currentFps = m_baseFps;
        change.newFps = rate;
        // This runs with m_fpsLock held. A handler must not call currentFrameRate() or
        // baseFrameRate() on this thread, because std::mutex is not recursive and the call would
        // block on itself.
        execThroughRoot(change);
        const double now = m_now();
        // A negative time means nothing was logged yet. The log line and the statistics dump are
        // held to one per second, while the rate changes themselves are not.
        if (m_lastFpsLogTime < 0 || now - m_lastFpsLogTime > 1000) {
            m_lastFpsLogTime = now;
            DebugLog("MeasureCommander: Drop fps to %.2f RtmpQ(V %d, A %d) VE (%d) P(%d)", rate, video, audio,
                     encoder, processor);
            post(std::make_unique<WriteStatsToLogCmd>());
        }
        m_currentFps = rate;
        return;
    }
    // Exact comparison of doubles works here because the normal rate is assigned straight from
    // m_baseFps. The return to it is made in one step, not gradually.
    if (m_currentFps == m_baseFps)
        return;
    m_currentFps = m_baseFps;
    ChangeSourceFpsCmd change;
    change.currentFps = m_baseFps;
    change.newFps = m_baseFps;
    execThroughRoot(change);
    DebugLog("MeasureCommander: FPS normalized (%.2f)", m_baseFps);
}

double MeasureCommander::currentFrameRate() const {
    std::lock_guard<std::mutex> lock(m_fpsLock);
    return m_currentFps;
}

double MeasureCommander::baseFrameRate() const {
    std::lock_guard<std::mutex> lock(m_fpsLock);
    return m_baseFps;
}

// Takes both figures or neither, so used and total come from the same reading. After one success a
// failed read still returns true with the old figures; false means that no reading has succeeded
// yet. The failure is logged once in the life of the object.
bool MeasureCommander::GetMemoryInfo(double& used, double& total, bool log) {
    const std::optional<SystemFigures::ProcessMemory> own = m_figures.processMemory();
    const std::optional<int64_t> physical = m_figures.physicalMemoryKb();
    if (own && physical) {
        m_lastUsedKb = double(own->residentKb);
        m_lastTotalKb = double(*physical);
        m_memoryFiguresRead = true;
    } else if (!m_memoryReadLogged) {
        m_memoryReadLogged = true;
        DebugLog("MeasureCommander: memory figures unreadable below %s, %s", m_figures.rootFolder(),
                 m_memoryFiguresRead ? "the last figures stay" : "no memory check");
    }
    if (!m_memoryFiguresRead)
        return false;
    used = m_lastUsedKb;
    total = m_lastTotalKb;
    // The shift turns KB into whole MB before printing, so 2047 KB is logged as 1.00MB.
    if (log)
        DebugLog("MeasureCommander: Memory usage: useRes(%.2fMB), used(%.2f)", double(int64_t(used) >> 10),
                 100.0 * used / total);
    return true;
}

// Works out one percentage from the process and packet memory, posts the figures on each
// successful reading, and escalates as the share passes 70, 75 and 80 percent.
void MeasureCommander::MemoryCheck(bool log) {
    double used = 0;
    double total = 0;
    if (!GetMemoryInfo(used, total, log))
        return;
    const int64_t packetBytes = m_packetMemory ? m_packetMemory->TotalAllocMemory() : 0;
    const int64_t packetKb = packetBytes / 1024;
    // The larger share counts: the process against the machine, or the packet memory against the
    // limit the allocator really holds (the stored one may be below what it accepts).
    double percent = 100.0 * used / total;
    // A limit of zero, or no allocator, leaves the process share alone and avoids a division by
    // zero. Otherwise a process using 25 % of the machine with 300 MB of packets under a 400 MB
    // limit counts as 75 %.
    const int64_t limitKb = m_packetMemory ? m_packetMemory->limit() / 1024 : 0;
    if (limitKb > 0)
        percent = std::max(percent, 100.0 * double(packetKb) / double(limitKb));

    bool changed = false;
    // The stored share moves only on a difference of more than one point, so slow drift still adds
    // up: from 50.0, a reading of 50.6 is ignored and 51.1 is taken.
    if (std::fabs(m_memoryPercent - percent) > 1) {
        m_memoryPercent = percent;
        changed = true;
    }
    auto info = std::make_unique<NotifyMemoryInfoCmd>();
    info->packetMemoryKb = toInt32(double(packetKb));
    info->usedKb = used;
    info->totalKb = total;
    post(std::move(info));

    if (percent > 70) {
        DebugLog("MeasureCommander: FreeUnusedMemory");
        if (m_packetMemory)
            m_packetMemory->FreeUnusedMemory();
        auto alert = std::make_unique<MemoryShortageAlertCmd>();
        // The bounds are strict: 72 % gives level 1, 78 % level 2 and 85 % level 3, while exactly
        // 75 % is still level 1.
        alert->m_level = percent > 80 ? 3 : percent > 75 ? 2 : 1;
        DebugLog("MeasureCommander: Drop and Limit queue");
        post(std::move(alert));
        changed = true;
    }
    // Above 80 % the suggestion comes on top of the level 3 alert. The two branches exclude each
    // other, so a check posts at most one statistics dump.
    if (percent > 80) {
        DebugLog("MeasureCommander: Ohhh NO MEMORY!! Stop it");
        post(std::make_unique<MemorySuggestionCmd>());
        post(std::make_unique<WriteStatsToLogCmd>());
    } else if (changed) {
        post(std::make_unique<WriteStatsToLogCmd>());
    }
}

// The load is the busy share of the ticks counted between two calls, so the first successful call
// only sets the baseline. For example, 30 more busy ticks and 70 more idle ones give 30 %.
void MeasureCommander::CpuCheck() {
    const std::optional<SystemFigures::ProcessorTicks> ticks = m_figures.processorTicks();
    if (!ticks) {
        if (!m_cpuReadLogged) {
            m_cpuReadLogged = true;
            DebugLog("MeasureCommander: processor counters unreadable below %s, the load stays %.2f",
                     m_figures.rootFolder(), m_cpuLoad);
        }
    } else {
        const double now = m_now();
        // No tick since the last sample, or counters gone backwards: the load stays as it was.
        if (m_previousCpuSampleTime >= 0 && ticks->busy >= m_previousBusyTicks &&
            ticks->idle >= m_previousIdleTicks) {
            const double busy = double(ticks->busy - m_previousBusyTicks);
            const double idle = double(ticks->idle - m_previousIdleTicks);
            if (busy + idle > 0)
                m_cpuLoad = 100.0 * busy / (busy + idle);
        }
        // The baseline moves even when the counters went backwards. Otherwise later samples would
        // be refused until the counters had caught up with the old values.
        m_previousBusyTicks = ticks->busy;
        m_previousIdleTicks = ticks->idle;
        m_previousCpuSampleTime = now;
    }
    m_cpuLoad = std::clamp(m_cpuLoad, 0.0, 100.0);
}

void MeasureCommander::CalcFpsBitrate() {
    const double now = m_now();
    // Milliseconds become whole seconds, rounded up from a remainder of 445: 1444 ms gives 1 and
    // 1445 ms gives 2.
    const int64_t elapsed = (int64_t(now - m_startTime) + 555) / 1000;
    const double interval = now - m_lastCheckTime;
    // Two checks in one millisecond (a burst of queued packets) give no rate; the frames count
    // towards the next interval.
    const bool rateDue = interval >= 1;
    if (rateDue) {
        auto smoothed = [elapsed](double previous, double rate) {
            // In the first six seconds the raw rate is taken, so the figure does not have to climb
            // from its starting value. After that a fifth of each new rate is mixed in: 30
            // followed by a measured 20 gives 28.
            return elapsed <= 6 ? rate : 0.8 * previous + 0.2 * rate;
        };
        if (m_multiQuality) {
            for (const auto& profile : m_profiles) {
                profile->frameRate =
                    smoothed(profile->frameRate, profile->framesInInterval * 1000.0 / interval);
                profile->framesInInterval = 0;
            }
        } else {
            m_outputFps = smoothed(m_outputFps, m_framesInInterval * 1000.0 / interval);
            m_framesInInterval = 0;
        }
    }
    m_totalBytes += m_bytesInInterval;

    RequestRtmpBitrateCmd request;
    execThroughRoot(request);
    // An infinite or NaN answer would stay in the smoothed bitrate and in the running sum for
    // good, so it is counted as 0.
    const double answered = std::isfinite(request.bitrate) ? request.bitrate : 0;
    m_bitrate = elapsed < 7 ? answered : 0.8 * m_bitrate + 0.2 * answered;
    m_bitrateSum += answered;
    ++m_bitrateSamples;
    // This is the plain mean of all answers, without the smoothing used for m_bitrate. The sample
    // count was raised just before, so the divisor is not zero on the first call.
    m_averageBandwidth.store(m_bitrateSum / m_bitrateSamples / 1000.0);

    auto info = std::make_unique<ControlBarSetInfoCmd>();
    info->frameRate = -1;
    info->bandwidth = toInt32(double(float(m_bitrate)));
    // The elapsed seconds are split for display: 3725 gives 1 hour, 2 minutes and 5 seconds.
    info->hours = toInt32(double(elapsed / 3600));
    info->minutes = int((elapsed / 60) % 60);
    info->seconds = int(elapsed % 60);
    // Rounded up, so that the figure is above 80 exactly when the status says the load is (80.4 %
    // shows 81 beside "CPU ABOVE 80%", 79.6 % shows 80 without it).
    info->processorLoad = int(std::ceil(m_cpuLoad));
    post(std::move(info));

    // Bytes were added to the total above whether or not a rate was due, so they are cleared on
    // each call. The check time moves only together with the frame counters, which keeps frames
    // and interval matched.
    m_bytesInInterval = 0;
    if (rateDue)
        m_lastCheckTime = now;
}

void MeasureCommander::ConnectionLostProcess() {
    double now = -1;
    for (size_t level = 0; level < m_lost.size(); ++level) {
        // The acquire pairs with the release in onNotifyConnectionLostCmd: a thread that sees the
        // flag also sees the time stored before it.
        if (!m_lost[level].load(std::memory_order_acquire))
            continue;
        double lostAt = m_lostTime[level].load();
        // A negative time with the flag still set means that the reconnect command has already
        // been posted. The flag stays so that the later success notice can be counted.
        if (lostAt < 0)
            continue;
        if (now < 0)
            now = m_now();
        if (now - lostAt <= kReconnectDelayMs)
            continue;
        // A notice on the GUI thread may have started a new wait meanwhile; only the one seen fires.
        if (m_lostTime[level].compare_exchange_strong(lostAt, -1))
            post(std::make_unique<ConnectionLostReconnectCmd>());
    }
}

void MeasureCommander::onNotifyConnectionLostCmd(Command* command) {
    const int level = static_cast<NotifyConnectionLostCmd*>(command)->level;
    if (level < 0 || level >= kLevelCount)
        return;
    // The time must be stored before the flag, or ConnectionLostProcess could see a loss with an
    // outdated time. A repeated notice for the same level starts the ten seconds again.
    m_lostTime[size_t(level)].store(m_now());
    m_lost[size_t(level)].store(true, std::memory_order_release);
}

void MeasureCommander::onNotifyConnectionLostReconnectSuccessfullCmd(Command* command) {
    const int level = static_cast<NotifyConnectionLostReconnectSuccessfullCmd*>(command)->level;
    if (level < 0 || level >= kLevelCount)
        return;
    const bool wasLost = m_lost[size_t(level)].exchange(false);
    m_lostTime[size_t(level)].store(-1);
    const bool anyStillLost =
        std::any_of(m_lost.begin(), m_lost.end(), [](const std::atomic<bool>& lost) { return lost.load(); });
    // Levels lost together count as one reconnection, when the last of them is back: with levels 0
    // and 2 lost, the return of 0 adds nothing and the return of 2 adds one. A success notice for
    // a level that was not lost adds nothing.
    if (wasLost && !anyStillLost)
        m_reconnections.fetch_add(1);
}

// Keeps a smoothed drop rate per camera. The figures needed for the message are copied out under
// m_cameraLock, so logging and posting happen after it is released.
void MeasureCommander::onNotifyCameraDropFramesCmd(Command* command) {
    auto* notice = static_cast<NotifyCameraDropFramesCmd*>(command);
    const double now = m_now();
    bool overThreshold = false;
    double factor = 0;
    double threshold = 0;
    {
        std::lock_guard<Mutex> lock(m_cameraLock);
        CameraBaseline& camera = m_cameras[notice->deviceIndex];
        const double elapsed = now - camera.previousNoticeTime;
        // A notice in the same millisecond as the previous one gives no rate.
        if (camera.previousNoticeTime >= 0 && elapsed <= 0)
            return;
        if (camera.previousNoticeTime >= 0 && m_cameraThreshold > 0) {
            // device_dropped is treated as a running total, so the difference is what counts. Ten
            // more drops in 500 ms are 20 per second, and an earlier factor of 5 becomes 0.6 * 5 +
            // 0.4 * 20 = 11.
            const double rate = double(notice->device_dropped - camera.previousCount) * 1000.0 / elapsed;
            camera.dropFactor = 0.6 * camera.dropFactor + 0.4 * rate;
            overThreshold = camera.dropFactor > m_cameraThreshold;
            factor = camera.dropFactor;
            threshold = m_cameraThreshold;
        }
        // The baseline is updated even with the threshold switched off, and on the first notice,
        // which has nothing to compare with.
        camera.previousNoticeTime = now;
        camera.previousCount = notice->device_dropped;
    }
    if (!overThreshold)
        return;
    m_dropFactorLog.logAt(now, "MeasureCommander::Drop factor %.2f > %.2f, *** Stop Broadcast ***", factor,
                          threshold);
    postErrorOnce(OnceError::CameraDrops, 5);
}

void MeasureCommander::CheckAutoRestart() {
    // The interval is in seconds, and zero or less disables the restart. Running time is measured
    // up to m_lastCheckTime, which CalcFpsBitrate advances, so the restart comes due only after a
    // rate calculation past the interval.
    if (m_restartInterval <= 0 || (m_lastCheckTime - m_startTime) / 1000 <= m_restartInterval)
        return;
    m_restartLog.logAt(m_now(), "MeasureCommander: Auto restarting.. Nice User :)");
    postErrorOnce(OnceError::AutoRestart, 20);
}
