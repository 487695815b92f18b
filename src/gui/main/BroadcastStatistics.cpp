#include "gui/main/BroadcastStatistics.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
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

using Statistics = BroadcastStatistics;

// How each figure is written: its caption, then one counter as a whole number, two counters summed,
// a counter in thousandths to two or four places, a size and its unit, a counter of kilobytes as
// megabytes, or two such as "used/total".
enum class Form : uint8_t { None, Number, Sum, Thousandths2, Thousandths4, SizeAndUnit, Megabytes, MegabytesOfTotal };

struct FigureForm {
    Form form = Form::None;
    Statistics::Counter first{};
    Statistics::Counter second{};
    // Copied whole, whatever its length: a fixed size copies in a move or two.
    char caption[12] = {};
    int captionSize = 0;
};

constexpr FigureForm form(Form how, Statistics::Counter first, Statistics::Counter second,
                          std::string_view caption = {}) {
    FigureForm made{how, first, second};
    std::copy(caption.begin(), caption.end(), made.caption);
    made.captionSize = int(caption.size());
    return made;
}

constexpr FigureForm number(Statistics::Counter which, std::string_view caption = {}) {
    return form(Form::Number, which, which, caption);
}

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

// The texts are written as QString::number writes numbers. The longest, two megabyte figures with
// their caption, is 34 characters: every write below, with its fixed-size copy, stays inside the text.
static_assert(sizeof(Statistics::FigureText::chars) >= 11 + 10 + 2 + 10 + 1 + 24);

void add(Statistics::FigureText& text, char c) {
    text.chars[text.size++] = c;
}

void add(Statistics::FigureText& text, std::string_view part) {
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
// be its size, so a write per digit would read the size back each time. The copy takes 24 bytes
// whatever the length (a number has at most 20 digits), so that it is a fixed move, not a call.
void addInteger(Statistics::FigureText& text, int64_t value) {
    char digits[48];
    char* const end = digits + 24;
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    // The figures fit 32 bits, whose divisions are the quicker.
    const char* first =
        magnitude <= UINT32_MAX ? writeDigits(uint32_t(magnitude), end) : writeDigits(magnitude, end);
    int size = text.size;
    if (value < 0)
        text.chars[size++] = '-';
    std::memcpy(text.chars + size, first, 24);
    text.size = size + int(end - first);
}

// As QString::number(value, 'f', decimals): halves round away from zero, and a negative value keeps
// its sign when it rounds to zero ("-0.00"). A float times 10^decimals (at most 10^4) is exact in a
// double, and so is adding the half, so the rounding is exact too.
void addFixed(Statistics::FigureText& text, float value, int decimals) {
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

void addMegabytes(Statistics::FigureText& text, int kilobytes) {
    addFixed(text, float(kilobytes) / 1024.0f, 1);
    add(text, 'M');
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

QLatin1StringView BroadcastStatistics::writeText(Figure figure, FigureText& out) const {
    out.size = 0;
    if (figure < 0 || figure >= kFigureCount)
        return {};
    const FigureForm& form = kForms[size_t(figure)];
    std::memcpy(out.chars, form.caption, sizeof form.caption);
    out.size = form.captionSize;
    const int first = counter(form.first);
    switch (form.form) {
    case Form::Number:
        addInteger(out, first);
        break;
    case Form::Sum:
        addInteger(out, clampToInt(int64_t(first) + counter(form.second)));
        break;
    case Form::Thousandths2:
        addFixed(out, float(first) / 1000.0f, 2);
        break;
    case Form::Thousandths4:
        addFixed(out, float(first) / 1000.0f, 4);
        break;
    case Form::SizeAndUnit: {
        static constexpr std::string_view kUnits[] = {"", "KB", "MB"};
        addInteger(out, first);
        add(out, kUnits[std::clamp(counter(form.second), 0, 2)]);
        break;
    }
    case Form::Megabytes:
        addMegabytes(out, first);
        break;
    case Form::MegabytesOfTotal:
        addMegabytes(out, first);
        add(out, '/');
        addMegabytes(out, counter(form.second));
        break;
    case Form::None:
        break;
    }
    return QLatin1StringView(out.chars, out.size);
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
