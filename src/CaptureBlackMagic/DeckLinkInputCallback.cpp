/*
 * Puts a DeckLink card's video frames and audio packets on a continuous time line in milliseconds
 * and passes them to the device's handlers. StartCapture fixes the formats and resets the clocks,
 * VideoInputFrameArrived processes what the driver delivers, and StopCapture lets go of the input
 * and stops the handlers. Each stream has an offset that is added to the driver's time; when that
 * time jumps, the offset is changed, so the repair holds for the packets that follow. Audio is
 * also checked against the video times, which keeps the two streams from drifting far apart.
 */
#include "CaptureBlackMagic/DeckLinkInputCallback.h"

#include "Control/DebugLog.h"
#include "capture/CaptureDevBase.h"

#include <mutex>

namespace {

// The duration a frame reports when the driver wrote none: both halves 0xDEADDEAD.
constexpr int64_t kUnsetDuration = int64_t(0xDEADDEADDEADDEADull);

} // namespace

DeckLinkInputCallback::DeckLinkInputCallback(CaptureDevBase* device) : m_Device(device) {}

// The one expected reference is the device's own. Another count is only logged, as destruction can
// no longer be put off.
DeckLinkInputCallback::~DeckLinkInputCallback() {
    if (m_RefCount.load() != 1)
        DebugLog("DeckLink: input callback destroyed with %u references", unsigned(m_RefCount.load()));
}

// frameDuration is in units of 1 / timeScale second, for example 1000 and 25000 for 25 frames per
// second. The clocks are reset before the handlers start, so nothing from an earlier capture
// reaches the new one.
void DeckLinkInputCallback::StartCapture(int64_t frameDuration, int64_t timeScale, bool has3D,
                                         VideoFrame::Format format, int32_t audioChannels,
                                         int32_t audioSampleRate, SampleFormat sampleFormat,
                                         bool dropChannels) {
    m_FrameDuration = frameDuration;
    m_TimeScale = timeScale;
    m_Has3D = has3D;
    m_Format = format;
    m_AudioChannels = audioChannels;
    m_AudioSampleRate = audioSampleRate;
    m_AudioSampleFormat = sampleFormat;
    // -1 marks that there is no earlier hardware reading to measure from.
    m_LastHardwareTime = -1;
    // With the last video time at 0, the first frame is checked like any other: a stream time of
    // up to 4000 ms is accepted as it is, and a later one is pulled back.
    m_PrevVideoTime = m_LastVideoTime = m_VideoEndTime = m_AudioEndTime = m_VideoOffset = m_AudioOffset = 0;
    m_VideoFrameCount = m_AudioSampleCount = 0;
    m_NextVideoStreamTime = m_NextAudioPacketTime = 0;
    m_NullVideoFrames = m_NullAudioPackets = 0;

    DebugLog("DeckLink diagnostic [START]: VideoTimeScale=%ld, VideoFrameDuration=%ld", (long long)timeScale,
             (long long)frameDuration);
    m_Device->m_VideoHandler.Start(1);
    m_Device->m_VideoHandler.InitForCaptureCard();
    m_Device->m_AudioHandler.Start(1);
    m_Device->m_AudioHandler.InitForCaptureCard();
    m_Device->m_AudioHandler.EnableChannelsDrop(dropChannels);
}

// Remaining references are reported but do not hold up the stop. The handlers are stopped after
// the input object is released.
void DeckLinkInputCallback::StopCapture() {
    DebugLog("DeckLink diagnostic [STOP]: VideoFrameCount=%lu, AudioSampleCount=%lu",
             (unsigned long long)m_VideoFrameCount, (unsigned long long)m_AudioSampleCount);
    m_Input.Release();
    // The driver drops its references with its input object; one left here would be the driver's.
    if (m_RefCount.load() != 1)
        DebugLog("DeckLink: the driver still holds %u references to the input callback",
                 unsigned(m_RefCount.load() - 1));
    m_Device->m_VideoHandler.Stop();
    m_Device->m_AudioHandler.Stop();
}

HRESULT DeckLinkInputCallback::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IDeckLinkInputCallback) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDeckLinkInputCallback*>(this);
    return S_OK;
}

ULONG DeckLinkInputCallback::AddRef() {
    return ++m_RefCount;
}

ULONG DeckLinkInputCallback::Release() {
    // The device holds the first reference for the callback's whole life, so this never deletes.
    return --m_RefCount;
}

// Accepted without action: format and timing stay as StartCapture set them.
HRESULT DeckLinkInputCallback::VideoInputFormatChanged(BMDVideoInputFormatChangedEvents,
                                                       IDeckLinkDisplayMode*,
                                                       BMDDetectedVideoInputFormatFlags) {
    return S_OK;
}

// Either pointer may be null. Video goes first because ProcessAudioPacket compares its time with
// the video end time that this frame has just moved on.
HRESULT DeckLinkInputCallback::VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                                      IDeckLinkAudioInputPacket* audioPacket) {
    if (videoFrame) {
        // A run of missing frames is reported once, by the next real frame: three nulls and then a
        // frame give one message with the count 3.
        if (m_NullVideoFrames != 0) {
            m_nullLog.log("DeckLink: %lu NULL video frames reported in callback",
                          (unsigned long)m_NullVideoFrames);
            m_NullVideoFrames = 0;
        }
        ProcessVideoFrame(videoFrame);
    } else {
        ++m_NullVideoFrames;
    }
    if (!audioPacket) {
        ++m_NullAudioPackets;
        return S_OK;
    }
    if (m_NullAudioPackets != 0) {
        m_nullAudioLog.log("DeckLink: %lu NULL audio packets reported in callback",
                           (unsigned long)m_NullAudioPackets);
        m_NullAudioPackets = 0;
    }
    ProcessAudioPacket(audioPacket);
    return S_OK;
}

// Refines the two values the caller uses to judge a frame's time, both in milliseconds. expected
// comes in as the nominal interval and is replaced only by a plausible hardware measurement; limit
// is the largest step accepted as normal.
void DeckLinkInputCallback::hardwareInterval(IDeckLinkVideoInputFrame* frame, int64_t& expected,
                                             int64_t& limit) {
    BMDTimeValue hardware = 0;
    BMDTimeValue hardwareDuration = 0;
    if (frame->GetHardwareReferenceTimestamp(m_TimeScale, &hardware, &hardwareDuration) != S_OK) {
        // Forgets the last reading, so the next good one is not measured across the gap.
        m_LastHardwareTime = -1;
        limit = 4000;
        return;
    }
    if (m_LastHardwareTime < 0) {
        limit = 4000;
    } else {
        // A clock that stalls, runs backwards or jumps more than four frames says nothing about
        // the rhythm: the nominal interval stays.
        const int64_t delta = hardware - m_LastHardwareTime;
        // At 1000 / 25000 a delta of 2000 gives 80 ms, as after one lost frame. A delta of 5000 is
        // over the bound of 4000 and leaves the nominal 40 ms.
        if (delta > 0 && delta <= 4 * m_FrameDuration)
            expected = 1000 * delta / m_TimeScale;
        // With a hardware clock to go by, the limit is much tighter: 1040 ms for an interval of 40
        // ms instead of 4000.
        limit = 1000 + expected;
    }
    m_LastHardwareTime = hardware;
}

// Returns null when there is no usable right-eye picture, and the frame is then sent as 2D. The
// caller owns both smart pointers, because the returned bytes belong to the right-eye frame and
// are needed until the handler has been called.
const void* DeckLinkInputCallback::rightEyeBytes(IDeckLinkVideoInputFrame* frame, long width, long height,
                                                 long rowBytes,
                                                 CComPtr<IDeckLinkVideoFrame3DExtensions>& extensions,
                                                 CComPtr<IDeckLinkVideoFrame>& rightEye) {
    if (frame->QueryInterface(IID_IDeckLinkVideoFrame3DExtensions, reinterpret_cast<void**>(&extensions)) !=
            S_OK ||
        !extensions)
        return nullptr;
    if (extensions->GetFrameForRightEye(&rightEye) != S_OK || !rightEye)
        return nullptr;
    // The right eye goes below the left one in one packet: it must have the same rows.
    if (rightEye->GetWidth() != width || rightEye->GetHeight() != height ||
        rightEye->GetRowBytes() != rowBytes) {
        m_badFrameLog.log("DeckLink: right-eye picture %ldx%ld differs from the left one; sent as 2D",
                          rightEye->GetWidth(), rightEye->GetHeight());
        return nullptr;
    }
    void* bytes = nullptr;
    if (rightEye->GetBytes(&bytes) != S_OK)
        return nullptr;
    return bytes;
}

// Works in two stages: first the clocks are moved on, then the picture is checked and delivered. A
// frame rejected in the second stage has still advanced the times that the audio is compared with.
void DeckLinkInputCallback::ProcessVideoFrame(IDeckLinkVideoInputFrame* frame) {
    void* data = nullptr;
    if (frame->GetBytes(&data) != S_OK)
        return;
    // Both values are needed below: the scale is a divisor, and the duration gives the expected
    // interval.
    if (m_TimeScale <= 0 || m_FrameDuration <= 0) {
        m_badFrameLog.log("DeckLink: frame dropped, the media type has no frame rate (%ld / %ld)",
                          (long long)m_FrameDuration, (long long)m_TimeScale);
        return;
    }

    BMDTimeValue streamTime = 0;
    // Preset, so a driver that writes no duration can be told from one that reports a bad value.
    BMDTimeValue duration = kUnsetDuration;
    frame->GetStreamTime(&streamTime, &duration, m_TimeScale);
    if (streamTime != m_NextVideoStreamTime || duration != m_FrameDuration) {
        // This number stays in the log line when there is no input object to ask.
        uint32_t pending = 987654321;
        if (m_Input)
            m_Input->GetAvailableVideoFrameCount(&pending);
        m_videoAnomalyLog.log("DeckLink diagnostic [VIDEO ANOMALY]: Frame#%ld - VideoStreamTime=%ld, "
                              "VideoFrameDuration=%ld, VideoFramesPending=%lu",
                              (long long)m_VideoFrameCount, (long long)streamTime, (long long)duration,
                              (unsigned long)pending);
    }
    // Uses the nominal duration, not the reported one. At 1000 units per frame, a frame at 5000
    // makes 6000 the next expected time, and another value is logged as an anomaly.
    m_NextVideoStreamTime = streamTime + m_FrameDuration;
    ++m_VideoFrameCount;

    // Tested before the negative case, because the marker is itself negative as a signed 64-bit
    // number.
    if (duration == kUnsetDuration) {
        m_durationLog.log("DeckLink: video frame duration is uninitialized");
        duration = m_FrameDuration;
    } else if (duration < 0) {
        m_durationLog.log("DeckLink: video frame duration is negative");
        duration = m_FrameDuration;
    } else if (duration > 4 * m_TimeScale) {
        m_durationLog.log("DeckLink: video frame duration is too large - %f sec",
                          double(duration) / double(m_TimeScale));
        duration = m_FrameDuration;
    }

    double t = m_VideoOffset + 1000.0 * double(streamTime) / double(m_TimeScale);
    const double delta = t - m_LastVideoTime;
    int64_t expected = 1000 * m_FrameDuration / m_TimeScale;
    int64_t limit = 4000;
    hardwareInterval(frame, expected, limit);
    // Two equal times pass, and the small negative tolerance absorbs rounding in the
    // floating-point times.
    if (delta < -0.001 || delta > double(limit)) {
        m_strangeTimeLog.log("DeckLink: strange video frame timestamp: %f msec relative to previous frame",
                             delta);
        // Example: last time 1000, new time 9000, expected 40. The delta of 8000 changes the
        // offset by -7960 and the frame is placed at 1040; the next one, 40 ms later in the
        // stream, lands at 1080 without another repair.
        m_VideoOffset += double(expected) - delta;
        t = m_LastVideoTime + double(expected);
    }
    m_PrevVideoTime = m_LastVideoTime;
    m_LastVideoTime = t;
    // Integer division gives whole milliseconds: 1001 units at 30000 count as 33.
    m_VideoEndTime = t + double(1000 * duration / m_TimeScale);

    const BMDPixelFormat pixelFormat = frame->GetPixelFormat();
    const long width = frame->GetWidth();
    const long height = frame->GetHeight();
    const long rowBytes = frame->GetRowBytes();
    if (!data || pixelFormat != bmdFormat8BitYUV)
        return;
    // This format uses two bytes per pixel and shares colour between pairs of pixels, hence the
    // even width. Longer rows are accepted as padding: 1920 pixels need at least 3840 bytes.
    if (width <= 0 || height <= 0 || rowBytes < width * 2 || (width & 1) != 0) {
        m_badFrameLog.log("DeckLink: frame dropped, %ldx%ld with %ld bytes per row", width, height, rowBytes);
        return;
    }
    // Computed in 64 bits and checked, because the handler takes the size as an int.
    const int64_t size = int64_t(rowBytes) * height;
    if (size > INT32_MAX) {
        m_badFrameLog.log("DeckLink: frame dropped, %ldx%ld with %ld bytes per row", width, height, rowBytes);
        return;
    }

    CComPtr<IDeckLinkVideoFrame3DExtensions> extensions;
    CComPtr<IDeckLinkVideoFrame> rightEye;
    const void* right =
        m_Has3D ? rightEyeBytes(frame, width, height, rowBytes, extensions, rightEye) : nullptr;

    // Taken only for the delivery, after the right-eye picture has been fetched, so the device's
    // lock is not held during driver calls.
    std::lock_guard<Mutex> lock(m_Device->m_VideoLock);
    m_Device->m_VideoHandler.ProcessCallback(t);
    m_Device->m_VideoHandler.ProcessVideoFrameCallback(t, int(size), data, int(width), int(height), m_Format,
                                                       int(rowBytes), false, right);
}

// Follows the same plan as the video: move the clock on, repair jumps, then deliver. Times are in
// sample frames, so the sample rate is the divisor and has to be positive.
void DeckLinkInputCallback::ProcessAudioPacket(IDeckLinkAudioInputPacket* packet) {
    if (m_AudioSampleRate <= 0)
        return;
    BMDTimeValue packetTime = 0;
    packet->GetPacketTime(&packetTime, m_AudioSampleRate);
    const long frames = packet->GetSampleFrameCount();
    if (frames < 0) {
        m_audioAnomalyLog.log("DeckLink: audio packet dropped, %ld samples", frames);
        return;
    }
    if (packetTime != m_NextAudioPacketTime)
        m_audioAnomalyLog.log(
            "DeckLink diagnostic [AUDIO ANOMALY]: Samples[ %ld, %ld ) - AudioPacketTime=%ld, "
            "AudioSamplesCount=%ld",
            (long long)m_AudioSampleCount, (long long)(m_AudioSampleCount + uint64_t(frames)),
            (long long)packetTime, (long long)frames);
    m_NextAudioPacketTime = packetTime + frames;
    m_AudioSampleCount += uint64_t(frames);

    double t = m_AudioOffset + 1000.0 * double(packetTime) / double(m_AudioSampleRate);
    // An overlap with the audio already placed is closed by moving the packet to the end of the
    // last one. With an end at 500 and a packet at 480, the offset grows by 20 and the packet
    // starts at 500.
    if (t < m_AudioEndTime) {
        m_AudioOffset += m_AudioEndTime - t;
        t = m_AudioEndTime;
    } else if (t > m_VideoEndTime + 4000.0) {
        // Audio more than four seconds past the video is pulled back. If the earlier audio ended
        // near the video, the packet continues from there: video frames at 1960 and 2000 ending at
        // 2040, audio end 2000 and a packet at 9000 give 2000. If the audio had ended at 500
        // instead, the packet would restart at the last video time, also 2000. Smaller gaps are
        // kept as they are.
        if (m_PrevVideoTime <= m_AudioEndTime && m_AudioEndTime <= m_VideoEndTime + 4000.0) {
            m_AudioOffset += m_AudioEndTime - t;
            t = m_AudioEndTime;
        } else {
            m_AudioOffset += m_LastVideoTime - t;
            t = m_LastVideoTime;
        }
    }
    // Updated before the data is checked, so a packet without usable bytes still takes up its
    // time. 1920 sample frames at 48000 add 40 ms.
    m_AudioEndTime = t + 1000.0 * double(frames) / double(m_AudioSampleRate);

    void* data = nullptr;
    if (packet->GetBytes(&data) != S_OK || !data)
        return;
    // Two channels of 16 bits with 1920 sample frames make 7680 bytes. An empty packet gives 0 and
    // is not delivered.
    const int64_t bytes = int64_t(m_AudioChannels) * frames * sampleFormatBits(m_AudioSampleFormat) / 8;
    if (bytes <= 0 || bytes > INT32_MAX)
        return;

    std::lock_guard<Mutex> lock(m_Device->m_AudioLock);
    // The clock has already moved on by here, so the time line stays right when grabbing is
    // switched on in mid-capture.
    if (!m_Device->m_AudioGrabbing)
        return;
    m_Device->m_AudioHandler.ProcessCallback(t);
    m_Device->m_AudioHandler.ProcessAudioFrameCallback(t, int(bytes), data, m_AudioChannels,
                                                       m_AudioSampleFormat, m_AudioSampleRate);
}
