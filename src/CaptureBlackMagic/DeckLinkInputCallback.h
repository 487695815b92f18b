#pragma once

#include "Control/RateLimitedLog.h"
#include "Control/SampleFormat.h"
#include "Control/VideoFrame.h"
#include "platform/cards/DeckLinkApi.h"
#include "tools/CComPtr.h"

#include <atomic>
#include <cstdint>

class CaptureDevBase;

// What a DeckLink card's input calls with every frame and audio packet. It checks the card's
// stream times, turns them into millisecond stamps that never run backwards and keep to the
// nominal frame rhythm, fetches the right eye of a 3D input, and hands the buffers to its device's
// handlers under the device's video or audio lock.
//
// Lives inside its device (the count starts at one for it and never reaches zero there).
// StartCapture and StopCapture run on the GUI thread while the card's streams are stopped; the
// arrival calls run on the driver's capture thread in between, so only one thread touches the
// timing state at a time. The reference count is atomic.
class DeckLinkInputCallback : public IDeckLinkInputCallback {
public:
    explicit DeckLinkInputCallback(CaptureDevBase* device);
    ~DeckLinkInputCallback() override;

    // The format is the media type's (8 for HD modes, 6 for SD ones).
    void StartCapture(int64_t frameDuration, int64_t timeScale, bool has3D, VideoFrame::Format format,
                      int32_t audioChannels, int32_t audioSampleRate, SampleFormat sampleFormat,
                      bool dropChannels);
    void StopCapture();
    void SetInput(const CComPtr<IDeckLinkInput>& input) { m_Input = input; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events, IDeckLinkDisplayMode* mode,
                                    BMDDetectedVideoInputFormatFlags flags) override;
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                   IDeckLinkAudioInputPacket* audioPacket) override;

    ULONG refCount() const { return m_RefCount.load(); }
    uint64_t videoFrameCount() const { return m_VideoFrameCount; }
    uint64_t audioSampleCount() const { return m_AudioSampleCount; }

private:
    void ProcessVideoFrame(IDeckLinkVideoInputFrame* frame);
    void ProcessAudioPacket(IDeckLinkAudioInputPacket* packet);
    // The expected interval and the restamping limit from the hardware clock, in ms.
    void hardwareInterval(IDeckLinkVideoInputFrame* frame, int64_t& expected, int64_t& limit);
    const void* rightEyeBytes(IDeckLinkVideoInputFrame* frame, long width, long height, long rowBytes,
                              CComPtr<IDeckLinkVideoFrame3DExtensions>& extensions,
                              CComPtr<IDeckLinkVideoFrame>& rightEye);

    CaptureDevBase* m_Device;
    std::atomic<ULONG> m_RefCount{1};
    int64_t m_FrameDuration = 0;
    int64_t m_TimeScale = 0;
    bool m_Has3D = false;
    VideoFrame::Format m_Format = VideoFrame::UYVY;
    int32_t m_AudioChannels = 0;
    int32_t m_AudioSampleRate = 0;
    SampleFormat m_AudioSampleFormat = SampleFormat::Invalid;
    int64_t m_LastHardwareTime = -1;
    double m_PrevVideoTime = 0;
    double m_LastVideoTime = 0;
    double m_VideoEndTime = 0;
    double m_AudioEndTime = 0;
    double m_VideoOffset = 0;
    double m_AudioOffset = 0;
    CComPtr<IDeckLinkInput> m_Input;
    uint64_t m_VideoFrameCount = 0;
    uint64_t m_AudioSampleCount = 0;
    int64_t m_NextVideoStreamTime = 0;
    int64_t m_NextAudioPacketTime = 0;
    uint32_t m_NullVideoFrames = 0;
    uint32_t m_NullAudioPackets = 0;

    RateLimitedLog m_videoAnomalyLog;
    RateLimitedLog m_durationLog;
    RateLimitedLog m_strangeTimeLog;
    RateLimitedLog m_audioAnomalyLog;
    RateLimitedLog m_badFrameLog;
    RateLimitedLog m_nullLog;
    RateLimitedLog m_nullAudioLog;
};
