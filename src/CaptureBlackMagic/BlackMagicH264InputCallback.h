#pragma once

#include "Control/RateLimitedLog.h"
#include "h264vsofts/AacVsoftDecoder.h"
#include "h264vsofts/AudioCallbackReceive.h"
#include "h264vsofts/H264vSoftsDecoder.h"
#include "h264vsofts/VideoCallbackReceive.h"
#include "platform/cards/StreamingApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class BlackMagicH264Device;

// What a streaming box calls with its H.264 NAL units and ADTS audio: each is decoded under its
// decoder's lock and handed to the device's handlers under the device's video or audio lock. A stop
// drops the video at once and lets the audio run on until it covers the last picture.
//
// Lives inside its device. Packets arrive on the box's threads; Start and Stop run on the GUI
// thread. Lock order: a decoder lock, then the device's lock of the same kind.
class BlackMagicH264InputCallback : public IBMDStreamingH264InputCallback,
                                    public AudioCallbackReceive,
                                    public VideoCallbackReceive {
public:
    explicit BlackMagicH264InputCallback(BlackMagicH264Device& device);
    ~BlackMagicH264InputCallback() override;

    bool Start();
    void Stop();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++m_RefCount; }
    // The device holds the first reference for the callback's whole life, so this never deletes.
    ULONG Release() override { return --m_RefCount; }
    HRESULT H264NALPacketArrived(IBMDStreamingH264NALPacket* packet) override;
    HRESULT H264AudioPacketArrived(IBMDStreamingAudioPacket* packet) override;
    HRESULT MPEG2TSPacketArrived(IBMDStreamingMPEG2TSPacket*) override { return S_OK; }
    HRESULT H264VideoInputConnectorScanningChanged() override { return S_OK; }
    HRESULT H264VideoInputConnectorChanged() override;
    HRESULT H264VideoInputModeChanged() override;

    void AddAudioPacket(double time, int size, const uint8_t* data, int channels, SampleFormat format,
                        int sampleRate) override;
    void AddVideoFrame(double time, int size, const uint8_t* data, int width, int height,
                       VideoFrame::Format format, int rowBytes, bool flipped) override;

    bool started() const { return m_VideoTimescale.load() > 0; }
    bool running() const { return m_Running.load(); }
    void setStopping() { m_Stopping = true; }
    void clearRunning() { m_Running = false; }
    ULONG refCount() const { return m_RefCount.load(); }

private:
    void postMediaChanged();

    std::atomic<ULONG> m_RefCount{1};
    BlackMagicH264Device& m_Device;
    std::mutex m_VideoLock;
    H264vSoftsDecoder m_VideoDecoder;
    std::atomic<int32_t> m_VideoTimescale{0};
    int32_t m_VideoFrameDuration = 0;
    double m_AudioCorrection = 0;
    std::mutex m_AudioLock;
    AacVsoftDecoder m_AudioDecoder;
    std::atomic<uint64_t> m_LastVideoDisplayTime{0};
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_Running{false};
};
