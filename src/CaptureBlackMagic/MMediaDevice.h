#pragma once

#include "CaptureBlackMagic/MMediaMediaType.h"
#include "Control/RateLimitedLog.h"
#include "capture/CaptureDevBase.h"
#include "platform/cards/MediaDeviceApi.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A device of the outside media library behind the capture front end: its video inputs, the audio
// inputs and video modes of each (taken once, when the device is made), the selection kept by the
// library, the stored configuration chunk, and capture through the embedded observer.
//
// Threads: made on the library's notification thread, used on the GUI thread; the library hands
// pictures and sound to the observer on its own threads, each under the device's video or audio
// lock. Start sets the formats and the started flag under both locks and Stop clears them, so
// anything the library still delivers after Stop is dropped. Library exceptions from the calls the
// front end makes are caught, logged and answered with false.
class MMediaDevice : public CaptureDevBase {
public:
    static constexpr const char* kChunkTag = "CaptureDeviceConfig";

    // Takes a reference on the device for the object's lifetime. Listing the inputs may throw.
    explicit MMediaDevice(mmedia::ICaptureDevice* device);
    ~MMediaDevice() override;

    std::string GetName() const override { return m_name; }
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override { inputs = m_videoInputs; }
    bool ActivateVideoInput(int64_t id) override;
    int64_t GetActiveVideoInput() override;
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override;
    bool ActivateAudioInput(int64_t id) override;
    int64_t GetActiveAudioInput() override;
    bool GetVideoInputMediaTypes(int64_t inputId,
                                 std::vector<std::shared_ptr<MediaTypeBase>>& types) override;
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override;
    std::shared_ptr<MediaTypeBase> GetMediaType() override;
    std::string SerializeConfig() override;
    bool UnserializeConfig(const char* chunk, size_t length) override;

    std::string GetId() const override { return m_id; }
    bool Start() override;
    void Stop() override;
    bool Started() override { return m_started.load(); }

    // The kinds by the input names (first matching rule wins).
    static SVideoInputInfo::EType videoInputKind(const std::string& name);
    static SAudioInputInfo::EType audioInputKind(const std::string& name);

private:
    class CObserver : public mmedia::ICaptureObserver {
    public:
        explicit CObserver(MMediaDevice& owner) : m_owner(owner) {}
        void OnVideoFrame(int64_t time, const void* data, uint32_t bytesPerRow) override;
        void OnAudioSamples(int64_t time, const void* data, uint32_t frames) override;
        void OnSourceFailed() override { OnSourceStopped(); }
        // A stopping source is not reported further.
        void OnSourceStopped() override {}

        // Under the video lock.
        int32_t width = 0;
        int32_t height = 0;
        VideoFrame::Format format = VideoFrame::None;
        bool bottomUp = false;
        uint32_t videoTimeScale = 0;
        // Under the audio lock.
        int32_t channels = 0;
        SampleFormat sampleFormat = SampleFormat::Invalid;
        int32_t sampleRate = 0;
        uint32_t audioTimeScale = 0;

    private:
        MMediaDevice& m_owner;
        RateLimitedLog m_videoLog{5000};
        RateLimitedLog m_audioLog{5000};
    };

    void listInputs();
    int currentVideoInput();
    bool validInput(int64_t id) const { return id >= 0 && size_t(id) < m_videoInputs.size(); }

    CObserver m_observer;
    mmedia::ICaptureDevice* m_device;
    std::string m_name;
    std::string m_id;
    std::vector<SVideoInputInfo> m_videoInputs;
    std::vector<std::vector<SAudioInputInfo>> m_audioInputs;               // per video input
    std::vector<std::vector<std::shared_ptr<MediaTypeBase>>> m_mediaTypes; // per video input
    std::atomic<bool> m_started{false};
};
