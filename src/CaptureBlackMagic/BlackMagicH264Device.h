#pragma once

#include "CaptureBlackMagic/BlackMagicH264InputCallback.h"
#include "CaptureBlackMagic/BlackMagicH264MediaType.h"
#include "Control/Event.h"
#include "capture/CaptureDevBase.h"
#include "platform/cards/StreamingApi.h"
#include "tools/CComPtr.h"

#include <atomic>
#include <string>

class RootServices;

// The waits of a streaming box; tests shorten them, the product keeps these.
struct StreamingBoxTiming {
    int modePollMs = 100;       // between queries for the detected input mode
    int modePolls = 70;         // queries before a box without signal is given up
    int drainPollMs = 50;       // between looks at the audio drain during a stop
    int drainPolls = 100;       // looks before the drain is cut short
    int modeEventWaitMs = 5000; // for the box to report it left encoding
};

// One connected streaming H.264 box behind the capture front end. The box encodes its input
// itself; the device picks the encoding mode from the detected input mode and the "bmh264_*"
// settings, and its input callback decodes what the box sends back to pictures and PCM.
//
// Created and destroyed by the registry (on the driver's notification thread, under the registry
// lock); used by the front end on the GUI thread. While capturing, the negotiated media type is
// answered from the cache and never applied to the box again.
class BlackMagicH264Device : public CaptureDevBase {
public:
    using CInputCallback = BlackMagicH264InputCallback;

    BlackMagicH264Device(const CComPtr<IBMDStreamingDeviceInput>& input,
                         const CComPtr<IDeckLinkConfiguration>& configuration, const std::string& modelName,
                         const std::string& path, RootServices* root, const StreamingBoxTiming& timing = {});
    ~BlackMagicH264Device() override;

    std::string GetName() const override { return m_ModelName; }
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override;
    bool ActivateVideoInput(int64_t id) override { return id == 0; }
    int64_t GetActiveVideoInput() override { return 0; }
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override;
    bool ActivateAudioInput(int64_t id) override { return id == 0; }
    int64_t GetActiveAudioInput() override { return 0; }
    bool GetVideoInputMediaTypes(int64_t inputId,
                                 std::vector<std::shared_ptr<MediaTypeBase>>& types) override;
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override;
    std::shared_ptr<MediaTypeBase> GetMediaType() override;
    std::string SerializeConfig() override { return "BlackMagicStreaming"; }
    bool UnserializeConfig(const char* chunk, size_t length) override;

    std::string GetId() const override { return m_Path; }
    bool Start() override;
    void Stop() override;
    bool Started() override { return m_Callback.started(); }

    // The box's streaming mode, passed on by the registry.
    void DeviceModeChanged(BMDStreamingDeviceMode mode);
    // Negotiates the encoding mode with the box and refreshes the media type.
    bool SyncMediaType();

    BlackMagicH264MediaType& mediaType() { return m_MediaType; }
    const CComPtr<IDeckLinkConfiguration>& configuration() const { return m_Configuration; }
    // The input changed: the next query outside a capture negotiates again.
    void invalidateMediaType() { m_MediaTypeValid = false; }
    void postState(int state);
    const CInputCallback& inputCallback() const { return m_Callback; }

private:
    CComPtr<IBMDStreamingVideoEncodingMode>
    GetDefaultEncodingMode(const CComPtr<IBMDStreamingDeviceInput>& input, BMDDisplayMode mode);
    int64_t readConnection();
    // The media type a query answers: the cached one while capturing, else a fresh negotiation.
    bool currentMediaType();

    CInputCallback m_Callback;
    std::string m_Path;
    std::string m_ModelName;
    CComPtr<IDeckLinkConfiguration> m_Configuration;
    CComPtr<IBMDStreamingDeviceInput> m_Input;
    Event m_ModeEvent;
    BlackMagicH264MediaType m_MediaType;
    std::atomic<bool> m_MediaTypeValid{false};
    RootServices* m_root;
    StreamingBoxTiming m_timing;
};
