/*
 * Collects the figures of a running broadcast and turns them into text for display and for the
 * log. The store overloads write the counters from incoming notices, while muxer queue lengths are
 * held per profile slot and reach the counters only when refresh adds them up. The queue totals,
 * and whatever reads them, are therefore as old as the last refresh that returned true. Formatting
 * is driven by a table with one entry per figure, and text looks up the entry and reads the
 * counters it names.
 */
#include "gui/main/BroadcastStatistics.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Sizes switch unit only above 20 of the next one: 20480 is still written in bytes, 20481 becomes
// 20 KB, and 20971521 becomes 20 MB.
constexpr int64_t kKilobyteLimit = 20480;
constexpr int64_t kMegabyteLimit = 20971520;

// Sticks at the limits instead of wrapping: 3000000000 becomes 2147483647.
int clampToInt(int64_t value) {
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// A figure that is not finite is no figure: false, and the counter keeps its value.
bool truncated(double value, int& out) {
    if (!std::isfinite(value))
        return false;
    // Clamped before the cast, because converting a double outside int's range is undefined. The
    // cast drops the fraction: 12.9 gives 12 and -1.5 gives -1.
    out = int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
    return true;
}

// A negative length counts as empty, so it cannot lower a total; the wider type lets the callers
// add several lengths without overflow.
int64_t queued(int size) {
    return std::max(size, 0);
}

using Statistics = BroadcastStatistics;

// How each figure is written: its caption, then one counter as a whole number, two counters summed,
// a counter in thousandths to two or four places, a size and its unit, a counter of kilobytes as
// megabytes, or two such as "used/total".
enum class Form : uint8_t { None, Number, Sum, Thousandths2, Thousandths4, SizeAndUnit, Megabytes, MegabytesOfTotal };

// One row of the table. The form None is the default so that a figure left without a row can be
// told from a filled one.
struct FigureForm {
    Form form = Form::None;
    Statistics::Counter first{};
    Statistics::Counter second{};
    const char* caption = "";
};

constexpr FigureForm form(Form how, Statistics::Counter first, Statistics::Counter second,
                          const char* caption = "") {
    return FigureForm{how, first, second, caption};
}

// A single-counter row names its counter twice, but second is read only by the forms that combine
// two.
constexpr FigureForm number(Statistics::Counter which, const char* caption = "") {
    return form(Form::Number, which, which, caption);
}

// Built at compile time and indexed by figure, so the order of these lines does not matter. A new
// figure needs a line here, or the assertion below stops the build.
constexpr auto kForms = [] {
    using S = Statistics;
    std::array<FigureForm, S::kFigureCount> forms{};
    forms[S::FpsText] = number(S::StatsFps);
    forms[S::BandwidthText] = number(S::StatsBandwidth);
    forms[S::CameraDropsText] = number(S::CameraDrops);
    forms[S::SourceDropsCaption] = number(S::SourceDrops, "SourceD: ");
    forms[S::CameraDropLimitText] = number(S::CameraDropLimit);
    forms[S::CameraQueueText] = number(S::CameraQueue);
    forms[S::VideoEncoderQueueText] = number(S::VideoEncoderQueue);
    forms[S::AudioEncoderQueueText] = number(S::AudioEncoderQueue);
    forms[S::ProcessorQueueText] = number(S::ProcessorQueue);
    forms[S::SyncVideoQueueText] = form(Form::Sum, S::SyncVideoQueueTotal, S::SyncInternalVideoTotal);
    forms[S::SyncAudioQueueText] = form(Form::Sum, S::SyncAudioQueueTotal, S::SyncInternalAudioTotal);
    forms[S::AudioGrabberQueueText] = number(S::AudioGrabberQueue);
    forms[S::OutputTimeText] = number(S::OutputTime);
    forms[S::OutputFpsText] = form(Form::Thousandths4, S::OutputFps, S::OutputFps);
    forms[S::OutputFramesText] = number(S::OutputFrames);
    // The second counter is the unit index that the output notice stores beside the size; the two
    // are meaningful only together.
    forms[S::OutputSizeText] = form(Form::SizeAndUnit, S::OutputDataSize, S::OutputDataUnit);
    forms[S::EffectAsyncText] = form(Form::Thousandths2, S::EffectAsync, S::EffectAsync);
    forms[S::EffectCameraDropsText] = number(S::EffectCameraDrops);
    forms[S::EffectDesktopDropsText] = number(S::EffectDesktopDrops);
    forms[S::EffectCameraQueueText] = number(S::EffectCameraQueue);
    forms[S::EffectDesktopQueueText] = number(S::EffectDesktopQueue);
    forms[S::VideoBitrateText] = number(S::VideoBitrate);
    forms[S::AudioBitrateText] = number(S::AudioBitrate);
    forms[S::NetworkVideoDropsText] = number(S::NetworkVideoDrops);
    forms[S::NetworkAudioDropsText] = number(S::NetworkAudioDrops);
    forms[S::NetworkDropTimeText] = number(S::NetworkDropTime);
    forms[S::TotalQueueCaption] = number(S::TotalQueueSize, "QSizeAll: ");
    forms[S::PacketMemoryCaption] = form(Form::Megabytes, S::PacketMemory, S::PacketMemory, "Mem-alloc: ");
    forms[S::MemoryUsageCaption] = form(Form::MegabytesOfTotal, S::MemoryUsed, S::MemoryTotal, "Mem-usage: ");
    return forms;
}();
static_assert(std::none_of(kForms.begin(), kForms.end(), [](const FigureForm& f) { return f.form == Form::None; }),
              "every figure has its form");

// One decimal, with 1024 kilobytes to the megabyte: 1536 gives "1.5M".
QString megabytes(int kilobytes) {
    return QString::number(float(kilobytes) / 1024.0f, 'f', 1) + QLatin1Char('M');
}

} // namespace

BroadcastStatistics::BroadcastStatistics(Clock now) {
    setClock(std::move(now));
}

void BroadcastStatistics::setClock(Clock now) {
    // An empty clock falls back to the system time, so refresh can call m_now without testing it.
    m_now = now ? std::move(now) : Clock(&GetSystemTimeMillisec);
}

void BroadcastStatistics::reset() {
    for (int which = 0; which < kCounterCount; ++which) {
        // Skips the run of counters from OutputFps to MemoryTotal, which keep their values. The
        // test relies on the order of the Counter enum: a counter moved into or out of that run
        // changes whether reset clears it.
        if (which < OutputFps || which > MemoryTotal)
            set(Counter(which), 0);
    }
    // The per-profile queues are not counters, so they are cleared separately; left as they were,
    // the next refresh would add the old lengths into the totals again.
    for (auto* queues : {&m_muxerQueues, &m_muxerInternalQueues}) {
        for (Slot& entry : *queues) {
            entry.video.store(0, std::memory_order_relaxed);
            entry.audio.store(0, std::memory_order_relaxed);
        }
    }
}

const BroadcastStatistics::Slot& BroadcastStatistics::muxerSlot(int profile) const {
    // A profile out of range is clamped, not rejected: -1 reads slot 0 and a number too high reads
    // the last slot.
    return m_muxerQueues[size_t(std::clamp(profile, 0, kProfileSlots - 1))];
}

int BroadcastStatistics::muxerVideoQueue(int slotIndex) const {
    // Relaxed order is enough for a lone figure, but it promises nothing about how recent the
    // neighbouring figures are.
    return muxerSlot(slotIndex).video.load(std::memory_order_relaxed);
}

int BroadcastStatistics::muxerAudioQueue(int slotIndex) const {
    return muxerSlot(slotIndex).audio.load(std::memory_order_relaxed);
}

int BroadcastStatistics::muxerInternalVideoQueue(int slotIndex) const {
    return m_muxerInternalQueues[size_t(std::clamp(slotIndex, 0, kProfileSlots - 1))].video.load(
        std::memory_order_relaxed);
}

int BroadcastStatistics::muxerInternalAudioQueue(int slotIndex) const {
    return m_muxerInternalQueues[size_t(std::clamp(slotIndex, 0, kProfileSlots - 1))].audio.load(
        std::memory_order_relaxed);
}

void BroadcastStatistics::store(const NotifyMuxerInternetDropCmd& notice) {
    set(NetworkVideoDrops, notice.droppedVideoFrames);
    set(NetworkAudioDrops, notice.droppedAudioFrames);
    // A time that is not finite leaves the earlier drop time standing, while the frame counts of
    // the same notice are still taken.
    if (int ms = 0; truncated(notice.droppedMs, ms))
        set(NetworkDropTime, ms);
}

void BroadcastStatistics::store(const NotifyMemoryInfoCmd& notice) {
    set(PacketMemory, notice.packetMemoryKb);
    // Used and total are judged separately, so one may be updated while the other keeps its old
    // value.
    if (int used = 0; truncated(notice.usedKb, used))
        set(MemoryUsed, used);
    if (int total = 0; truncated(notice.totalKb, total))
        set(MemoryTotal, total);
}

void BroadcastStatistics::store(const ControlBarSetInfoCmd& notice) {
    // The monitor reports the bandwidth alone with a rate of -1.
    if (int fps = 0; notice.frameRate > 0 && truncated(notice.frameRate, fps))
        set(StatsFps, fps);
    // A bandwidth of zero or less keeps the last one, so a notice can carry the frame rate alone.
    if (notice.bandwidth > 0)
        set(StatsBandwidth, notice.bandwidth);
}

// Splits the byte count into a number and a unit index, 0 for bytes, 1 for KB and 2 for MB, which
// text and writeToLog put together again.
void BroadcastStatistics::store(const OutPutInfoCmd& notice) {
    set(OutputFps, notice.first);
    set(OutputFrames, notice.second);
    const int64_t bytes = notice.bytes;
    int size = 0;
    int unit = 0;
    if (bytes < 0) {
        // A negative count keeps its low 32 bits and the unit of bytes, so -1 is stored as -1.
        size = int(int32_t(uint32_t(uint64_t(bytes))));
    } else if (bytes > kMegabyteLimit) {
        // Only this quotient can exceed int and needs the clamp; the one in KB is at most 20480.
        // The division truncates: 30000000 bytes become 28 MB.
        size = clampToInt(bytes / 1048576);
        unit = 2;
    } else if (bytes <= kKilobyteLimit) {
        size = int(bytes);
    } else {
        size = int(bytes / 1024);
        unit = 1;
    }
    set(OutputDataSize, size);
    set(OutputDataUnit, unit);
    set(OutputTime, notice.third);
}

// Recomputes the totals at most once per kRefreshIntervalMs and answers whether it did, so it can
// be called more often than that.
bool BroadcastStatistics::refresh() {
    const double now = m_now();
    if (now - m_lastRefresh < kRefreshIntervalMs)
        return false;
    // Moved only when the totals are recomputed; calls that come too early do not postpone the
    // next refresh.
    m_lastRefresh = now;
    int64_t sums[4] = {};
    for (size_t i = 0; i < size_t(kProfileSlots); ++i) {
        sums[0] += queued(m_muxerQueues[i].video.load(std::memory_order_relaxed));
        sums[1] += queued(m_muxerQueues[i].audio.load(std::memory_order_relaxed));
        sums[2] += queued(m_muxerInternalQueues[i].video.load(std::memory_order_relaxed));
        sums[3] += queued(m_muxerInternalQueues[i].audio.load(std::memory_order_relaxed));
    }
    // The total covers the two encoders, the processor and the muxer queues. The camera, audio
    // grabber and effect queues are not part of it.
    int64_t total = queued(counter(VideoEncoderQueue)) + queued(counter(AudioEncoderQueue)) +
                    queued(counter(ProcessorQueue));
    // The order must match sums: video, audio, internal video, internal audio.
    const Counter sumCounters[4] = {SyncVideoQueueTotal, SyncAudioQueueTotal, SyncInternalVideoTotal,
                                    SyncInternalAudioTotal};
    for (int i = 0; i < 4; ++i) {
        set(sumCounters[i], clampToInt(sums[i]));
        // Adds the unclamped sum, so limiting happens once at the end. Encoder queues of 4 and 6,
        // a processor queue of 1 and sums of 5, 3, 0 and 2 give 21.
        total += sums[i];
    }
    set(TotalQueueSize, clampToInt(total));
    return true;
}

bool BroadcastStatistics::drainPercent(double base, double& percent) const {
    // Written as a negation so that NaN is refused too. On false, percent is left untouched.
    if (!(base > 0) || !std::isfinite(base))
        return false;
    // Shows how far the queues have emptied since they held base: with base 200 and 50 left it is
    // 75. Queues grown beyond base give 0, not a negative share.
    percent = std::clamp(100.0 - 100.0 * totalQueueSize() / base, 0.0, 100.0);
    return true;
}

QString BroadcastStatistics::text(Figure figure) const {
    if (figure < 0 || figure >= kFigureCount)
        return {};
    const FigureForm& form = kForms[size_t(figure)];
    const int first = counter(form.first);
    QString figureText;
    switch (form.form) {
    case Form::Number:
        figureText = QString::number(first);
        break;
    case Form::Sum:
        // Added in 64 bits and then clamped, since two large ints could overflow.
        figureText = QString::number(clampToInt(int64_t(first) + counter(form.second)));
        break;
    case Form::Thousandths2:
        // The counter holds thousandths: 33367 gives "33.37" here and "33.3670" in the four-place
        // form.
        figureText = QString::number(float(first) / 1000.0f, 'f', 2);
        break;
    case Form::Thousandths4:
        figureText = QString::number(float(first) / 1000.0f, 'f', 4);
        break;
    case Form::SizeAndUnit: {
        static const char* const kUnits[] = {"", "KB", "MB"};
        // The unit is clamped because it indexes the array. Bytes carry no suffix here, while the
        // log writes "B".
        figureText = QString::number(first) + QLatin1StringView(kUnits[std::clamp(counter(form.second), 0, 2)]);
        break;
    }
    case Form::Megabytes:
        figureText = megabytes(first);
        break;
    case Form::MegabytesOfTotal:
        // With 1536 used of 4096 and the caption from the table, the text reads "Mem-usage:
        // 1.5M/4.0M".
        figureText = megabytes(first) + QLatin1Char('/') + megabytes(counter(form.second));
        break;
    // The assertion on the table rules this form out; the case keeps the switch complete.
    case Form::None:
        break;
    }
    return QLatin1StringView(form.caption) + figureText;
}

// Writes the stored counters without calling refresh, so the muxer sums are those of the last one.
// The output size is joined with its unit as in text: 512 with unit 0 is logged as "512B".
void BroadcastStatistics::writeToLog() const {
    const auto c = [this](Counter which) { return counter(which); };
    static const char* const kUnits[] = {"B", "KB", "MB"};
    DebugLog("  Fps: %d; Bdw: %d", c(StatsFps), c(StatsBandwidth));
    DebugLog("  CamDrop: %d; CamDropLimit: %d; CamQsize: %d; SourceDrop: %d ", c(CameraDrops),
             c(CameraDropLimit), c(CameraQueue), c(SourceDrops));
    DebugLog("  3dAsync: %.2f; 3dDropCam: %d; 3dDropDesk: %d; 3dCamQsize: %d; 3dDeskQsize: %d",
             double(float(c(EffectAsync)) / 1000.0f), c(EffectCameraDrops), c(EffectDesktopDrops),
             c(EffectCameraQueue), c(EffectDesktopQueue));
    DebugLog("  VEncoderQsize: %d; AEncoderQsize: %d; ProcessorQsize: %d", c(VideoEncoderQueue),
             c(AudioEncoderQueue), c(ProcessorQueue));
    DebugLog("  VsyncQsize: %d; AsyncQsize: %d; VsyncIntQsize: %d; AsyncIntQsize: %d; AudioQsize: %d",
             c(SyncVideoQueueTotal), c(SyncAudioQueueTotal), c(SyncInternalVideoTotal),
             c(SyncInternalAudioTotal), c(AudioGrabberQueue));
    DebugLog("  Time:  %d; FpsB:  %.4f; Frame: %d; DataSize: %d%s", c(OutputTime),
             double(float(c(OutputFps)) / 1000.0f), c(OutputFrames), c(OutputDataSize),
             kUnits[std::clamp(c(OutputDataUnit), 0, 2)]);
    DebugLog("  NetworkDrop: video %d; audio %d; time %d ms", c(NetworkVideoDrops), c(NetworkAudioDrops),
             c(NetworkDropTime));
}
