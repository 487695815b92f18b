#include "Commanders/PreviewCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/PacketWrites.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/DirectDraw.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

// The debug overlay burnt into the frames and the flash-and-click sync test, both on the sender's
// thread.

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueYellow = 0xFFFFFF00u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kGlyphHeight = 16;
constexpr int kTextColumn = 10;
// A flash or click closer than this to the previous one is the same event.
constexpr double kSyncEventGapMs = 200.0;
constexpr int kFlashChannelLevel = 65;
constexpr double kFlashShare = 0.65;
constexpr int kClickLevel = 30000;

} // namespace

// The time is cut to whole milliseconds, then split: 3723045.6 prints as 01:02:03:045. Hours do
// not wrap at 24.
QString PreviewCommander::overlayText(int32_t frameNumber, double timeMs, double dtMs) {
    const long long ms = static_cast<long long>(timeMs);
    const auto two = [](long long value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("Frame %1 Ts(%2:%3:%4:%5) Dt(%6)")
        .arg(frameNumber)
        .arg(two(ms / 3600000))
        .arg(two(ms / 60000 % 60))
        .arg(two(ms / 1000 % 60))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'))
        .arg(dtMs, 0, 'f', 2);
}

void PreviewCommander::DrawDebugInfo(VideoFrame& frame) {
    const double t = frame.time;
    if (m_lastOverlayTime < 0)
        m_lastOverlayTime = t;
    DisplayTextCmd line0;
    line0.text = overlayText(frame.id, t, t - m_lastOverlayTime);
    line0.line = 0;
    line0.textColour = kOpaqueBlack;
    line0.backgroundColour = int32_t(kOpaqueYellow);
    execCommand(&line0);
    m_lastOverlayTime = t;

    const int pxBytes = bytesPerPixelOf(frame.format);
    if (!frame.data || frame.width <= 0 || frame.height <= 0 ||
        uint64_t(frame.width) * uint64_t(frame.height) * uint64_t(pxBytes) > frame.length)
        return;
    std::lock_guard<Mutex> lock(m_textLock);
    for (size_t i = 0; i < m_textLines.size(); ++i) {
        const DisplayTextInfo& line = m_textLines[i];
        if (line.text.isEmpty())
            continue;
        const QByteArray text = line.text.toLatin1();
        const int offset = kGlyphHeight * int(i);
        // Lines count from the bottom of the picture in either row order.
        const int row = frame.flipped ? offset : frame.height - kGlyphHeight - offset;
        DrawTextDirect(reinterpret_cast<uint8_t*>(writableData(frame)), frame.width, frame.height, pxBytes,
                       text.constData(), int(text.size()), kTextColumn, row, line.foreground, line.background,
                       frame.flipped ? 0 : 1);
    }
}

void PreviewCommander::DetectAudioVideoAsync(const Packet& packet) {
    if (packet.kind == Packet::VideoFrameKind)
        detectFlash(static_cast<const VideoFrame&>(packet));
    else if (packet.kind == Packet::AudioFrameKind)
        detectClick(static_cast<const AudioFrame&>(packet));
}

// m_lastFlash starts at 0, so pictures stamped 200 ms or less are skipped. A picture that stays
// bright is recorded again once more than 200 ms have passed since the last recorded flash.
void PreviewCommander::detectFlash(const VideoFrame& frame) {
    if (frame.time - m_lastFlash <= kSyncEventGapMs)
        return;
    if (frame.format != VideoFrame::RGB24 && frame.format != VideoFrame::RGB32)
        return;
    const int pxBytes = frame.format == VideoFrame::RGB24 ? 3 : 4;
    const uint64_t pixels =
        uint64_t(frame.width > 0 ? frame.width : 0) * uint64_t(frame.height > 0 ? frame.height : 0);
    if (pixels == 0 || !frame.data || pixels * pxBytes > frame.length)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data);
    uint64_t bright = 0;
    // One channel at the level is enough; the fourth byte of RGB32 is not looked at. At 1280 x
    // 720, more than 599040 of the 921600 pixels must be bright.
    for (uint64_t i = 0; i < pixels; ++i, bytes += pxBytes)
        bright += (bytes[0] >= kFlashChannelLevel) | (bytes[1] >= kFlashChannelLevel) |
                  (bytes[2] >= kFlashChannelLevel);
    if (double(bright) <= kFlashShare * double(pixels))
        return;
    m_lastFlash = frame.time;
    if (m_lastClick > 0 && std::fabs(m_lastClick - m_lastFlash) < kSyncEventGapMs)
        reportAsync("video");
}

void PreviewCommander::detectClick(const AudioFrame& frame) {
    if (frame.time - m_lastClick <= kSyncEventGapMs)
        return;
    if (frame.sampleFormat != SampleFormat::Int16Le || !frame.data || frame.channels <= 0 ||
        frame.sampleRate <= 0)
        return;
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data);
    const size_t count = frame.length / sizeof(int16_t);
    for (size_t i = 0; i < count; ++i) {
        if (samples[i] <= kClickLevel && samples[i] >= -kClickLevel)
            continue;
        // The integer division gives the channels of one instant the same time: in 48000 Hz
        // stereo, sample 961 belongs to frame 480, 10 ms after the packet's start.
        m_lastClick = frame.time + double(i / size_t(frame.channels)) * 1000.0 / frame.sampleRate;
        if (m_lastFlash > 0 && std::fabs(m_lastClick - m_lastFlash) < kSyncEventGapMs)
            reportAsync("audio");
        return;
    }
}

void PreviewCommander::reportAsync(const char* from) {
    // Positive when the sound is late: a flash at 5000 ms and a click at 5030 ms give 30.00.
    const double offset = m_lastClick - m_lastFlash;
    DisplayTextCmd line;
    line.text = QStringLiteral("TestAsync %1").arg(offset, 0, 'f', 2);
    line.line = kSyncTestLine;
    line.textColour = kOpaqueBlack;
    line.backgroundColour = int32_t(kOpaqueWhite);
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&line);
    if (from[0] == 'v')
        DebugLog("Async From video %.2fms", offset);
    else
        DebugLog("Async From audio %.2fms", offset);
}
