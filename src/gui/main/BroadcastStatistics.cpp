#include "gui/main/BroadcastStatistics.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

constexpr int64_t kKilobyteLimit = 20480;
constexpr int64_t kMegabyteLimit = 20971520;

int clampToInt(int64_t value) {
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// A figure that is not finite is no figure: false, and the counter keeps its value.
bool truncated(double value, int& out) {
    if (!std::isfinite(value))
        return false;
    out = int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
    return true;
}

int64_t queued(int size) {
    return std::max(size, 0);
}

// The figures' texts, written character by character as QString::number writes numbers.
void add(BroadcastStatistics::FigureText& text, char c) {
    text.chars[text.size++] = c;
}

void add(BroadcastStatistics::FigureText& text, std::string_view part) {
    std::copy(part.begin(), part.end(), text.chars + text.size);
    text.size += int(part.size());
}

// "00" to "99": a number is written two digits per division.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// Writes the digits of `magnitude` backwards from `end`; answers the first.
template <typename Unsigned> char* writeDigits(Unsigned magnitude, char* end) {
    while (magnitude >= 100) {
        const size_t pair = size_t(magnitude % 100) * 2;
        magnitude /= 100;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
    }
    if (magnitude < 10) {
        *--end = char('0' + magnitude);
        return end;
    }
    *--end = kDigitPairs[size_t(magnitude) * 2 + 1];
    *--end = kDigitPairs[size_t(magnitude) * 2];
    return end;
}

// The digits go to a buffer of their own and are copied once: a char written into the text could
// be its size, so a write per digit would read the size back each time.
void addInteger(BroadcastStatistics::FigureText& text, int64_t value) {
    char digits[20];
    char* const end = digits + sizeof digits;
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    // The figures fit 32 bits, whose divisions are the quicker.
    const char* first =
        magnitude <= UINT32_MAX ? writeDigits(uint32_t(magnitude), end) : writeDigits(magnitude, end);
    int size = text.size;
    if (value < 0)
        text.chars[size++] = '-';
    std::copy(first, static_cast<const char*>(end), text.chars + size);
    text.size = size + int(end - first);
}

// As QString::number(value, 'f', decimals): halves round away from zero, and a negative value keeps
// its sign when it rounds to zero ("-0.00"). A float times 10^decimals (at most 10^4) is exact in a
// double, and so is adding the half, so the rounding is exact too.
void addFixed(BroadcastStatistics::FigureText& text, float value, int decimals) {
    static constexpr int64_t kScale[] = {1, 10, 100, 1000, 10000};
    decimals = std::clamp(decimals, 0, 4);
    const int64_t scale = kScale[decimals];
    const auto scaled = int64_t(std::floor(std::fabs(double(value)) * double(scale) + 0.5));
    if (value < 0)
        add(text, '-');
    addInteger(text, scaled / scale);
    if (decimals == 0)
        return;
    add(text, '.');
    int64_t rest = scaled % scale;
    for (int i = decimals - 1; i >= 0; --i, rest /= 10)
        text.chars[text.size + i] = char('0' + rest % 10);
    text.size += decimals;
}

} // namespace

BroadcastStatistics::BroadcastStatistics(Clock now) {
    setClock(std::move(now));
}

void BroadcastStatistics::setClock(Clock now) {
    m_now = now ? std::move(now) : Clock(&GetSystemTimeMillisec);
}

void BroadcastStatistics::reset() {
    for (int which = 0; which < kCounterCount; ++which) {
        if (which < OutputFps || which > MemoryTotal)
            set(Counter(which), 0);
    }
    for (auto* queues : {&m_muxerQueues, &m_muxerInternalQueues}) {
        for (Slot& entry : *queues) {
            entry.video.store(0, std::memory_order_relaxed);
            entry.audio.store(0, std::memory_order_relaxed);
        }
    }
}

const BroadcastStatistics::Slot& BroadcastStatistics::muxerSlot(int profile) const {
    return m_muxerQueues[size_t(std::clamp(profile, 0, kProfileSlots - 1))];
}

int BroadcastStatistics::muxerVideoQueue(int slotIndex) const {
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
    if (int ms = 0; truncated(notice.droppedMs, ms))
        set(NetworkDropTime, ms);
}

void BroadcastStatistics::store(const NotifyMemoryInfoCmd& notice) {
    set(PacketMemory, notice.packetMemoryKb);
    if (int used = 0; truncated(notice.usedKb, used))
        set(MemoryUsed, used);
    if (int total = 0; truncated(notice.totalKb, total))
        set(MemoryTotal, total);
}

void BroadcastStatistics::store(const ControlBarSetInfoCmd& notice) {
    // The monitor reports the bandwidth alone with a rate of -1.
    if (int fps = 0; notice.frameRate > 0 && truncated(notice.frameRate, fps))
        set(StatsFps, fps);
    if (notice.bandwidth > 0)
        set(StatsBandwidth, notice.bandwidth);
}

void BroadcastStatistics::store(const OutPutInfoCmd& notice) {
    set(OutputFps, notice.first);
    set(OutputFrames, notice.second);
    const int64_t bytes = notice.bytes;
    int size = 0;
    int unit = 0;
    if (bytes < 0) {
        size = int(int32_t(uint32_t(uint64_t(bytes))));
    } else if (bytes > kMegabyteLimit) {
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

bool BroadcastStatistics::refresh() {
    const double now = m_now();
    if (now - m_lastRefresh < kRefreshIntervalMs)
        return false;
    m_lastRefresh = now;
    int64_t sums[4] = {};
    for (size_t i = 0; i < size_t(kProfileSlots); ++i) {
        sums[0] += queued(m_muxerQueues[i].video.load(std::memory_order_relaxed));
        sums[1] += queued(m_muxerQueues[i].audio.load(std::memory_order_relaxed));
        sums[2] += queued(m_muxerInternalQueues[i].video.load(std::memory_order_relaxed));
        sums[3] += queued(m_muxerInternalQueues[i].audio.load(std::memory_order_relaxed));
    }
    int64_t total = queued(counter(VideoEncoderQueue)) + queued(counter(AudioEncoderQueue)) +
                    queued(counter(ProcessorQueue));
    const Counter sumCounters[4] = {SyncVideoQueueTotal, SyncAudioQueueTotal, SyncInternalVideoTotal,
                                    SyncInternalAudioTotal};
    for (int i = 0; i < 4; ++i) {
        set(sumCounters[i], clampToInt(sums[i]));
        total += sums[i];
    }
    set(TotalQueueSize, clampToInt(total));
    return true;
}

bool BroadcastStatistics::drainPercent(double base, double& percent) const {
    if (!(base > 0) || !std::isfinite(base))
        return false;
    percent = std::clamp(100.0 - 100.0 * totalQueueSize() / base, 0.0, 100.0);
    return true;
}

QString BroadcastStatistics::text(Figure figure) const {
    FigureText text;
    return QString(writeText(figure, text));
}

QLatin1StringView BroadcastStatistics::writeText(Figure figure, FigureText& text) const {
    text.size = 0;
    writeFigure(figure, text);
    return QLatin1StringView(text.chars, text.size);
}

void BroadcastStatistics::writeFigure(Figure figure, FigureText& out) const {
    const auto number = [this, &out](Counter which) { addInteger(out, counter(which)); };
    const auto sum = [this, &out](Counter a, Counter b) {
        addInteger(out, clampToInt(int64_t(counter(a)) + counter(b)));
    };
    const auto thousandths = [this, &out](Counter which, int decimals) {
        addFixed(out, float(counter(which)) / 1000.0f, decimals);
    };
    const auto megabytes = [this, &out](Counter which) { addFixed(out, float(counter(which)) / 1024.0f, 1); };
    switch (figure) {
    case FpsText:
        return number(StatsFps);
    case BandwidthText:
        return number(StatsBandwidth);
    case CameraDropsText:
        return number(CameraDrops);
    case SourceDropsCaption:
        add(out, "SourceD: ");
        return number(SourceDrops);
    case CameraDropLimitText:
        return number(CameraDropLimit);
    case CameraQueueText:
        return number(CameraQueue);
    case VideoEncoderQueueText:
        return number(VideoEncoderQueue);
    case AudioEncoderQueueText:
        return number(AudioEncoderQueue);
    case ProcessorQueueText:
        return number(ProcessorQueue);
    case SyncVideoQueueText:
        return sum(SyncVideoQueueTotal, SyncInternalVideoTotal);
    case SyncAudioQueueText:
        return sum(SyncAudioQueueTotal, SyncInternalAudioTotal);
    case AudioGrabberQueueText:
        return number(AudioGrabberQueue);
    case OutputTimeText:
        return number(OutputTime);
    case OutputFpsText:
        return thousandths(OutputFps, 4);
    case OutputFramesText:
        return number(OutputFrames);
    case OutputSizeText: {
        static const char* const kUnits[] = {"", "KB", "MB"};
        number(OutputDataSize);
        return add(out, kUnits[std::clamp(counter(OutputDataUnit), 0, 2)]);
    }
    case EffectAsyncText:
        return thousandths(EffectAsync, 2);
    case EffectCameraDropsText:
        return number(EffectCameraDrops);
    case EffectDesktopDropsText:
        return number(EffectDesktopDrops);
    case EffectCameraQueueText:
        return number(EffectCameraQueue);
    case EffectDesktopQueueText:
        return number(EffectDesktopQueue);
    case VideoBitrateText:
        return number(VideoBitrate);
    case AudioBitrateText:
        return number(AudioBitrate);
    case NetworkVideoDropsText:
        return number(NetworkVideoDrops);
    case NetworkAudioDropsText:
        return number(NetworkAudioDrops);
    case NetworkDropTimeText:
        return number(NetworkDropTime);
    case TotalQueueCaption:
        add(out, "QSizeAll: ");
        return number(TotalQueueSize);
    case PacketMemoryCaption:
        add(out, "Mem-alloc: ");
        megabytes(PacketMemory);
        return add(out, 'M');
    case MemoryUsageCaption:
        add(out, "Mem-usage: ");
        megabytes(MemoryUsed);
        add(out, "M/");
        megabytes(MemoryTotal);
        return add(out, 'M');
    case kFigureCount:
        break;
    }
}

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
