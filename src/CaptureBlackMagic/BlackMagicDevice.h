#pragma once

#include "CaptureBlackMagic/BlackMagicMediaType.h"
#include "CaptureBlackMagic/DeckLinkInputCallback.h"
#include "capture/CaptureDevBase.h"
#include "platform/cards/DeckLinkApi.h"
#include "tools/CComPtr.h"

#include <string>
#include <vector>

// One DeckLink card behind the capture front end: its video and audio connections, the media
// types an input offers, the selected type, the stored configuration chunk, and capture through
// the card's input with the embedded callback.
//
// Every operation runs on the GUI thread; frames arrive on the driver's thread between Start and
// Stop. The input selection lives in the card's configuration, not here.
class BlackMagicDevice : public CaptureDevBase {
public:
    using CInputCallback = DeckLinkInputCallback;

    BlackMagicDevice(const CComPtr<IDeckLink>& deckLink, const CComPtr<IDeckLinkConfiguration>& configuration,
                     const std::string& name, const std::string& path);
    ~BlackMagicDevice() override;

    std::string GetName() const override { return m_DeviceName; }
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override { inputs = m_VideoInputs; }
    bool ActivateVideoInput(int64_t id) override;
    int64_t GetActiveVideoInput() override;
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override { inputs = m_AudioInputs; }
    bool ActivateAudioInput(int64_t id) override;
    int64_t GetActiveAudioInput() override;
    bool GetVideoInputMediaTypes(int64_t inputId,
                                 std::vector<std::shared_ptr<MediaTypeBase>>& types) override;
    bool SetMediaType(const std::shared_ptr<MediaTypeBase>& type) override;
    std::shared_ptr<MediaTypeBase> GetMediaType() override;
    std::string SerializeConfig() override;
    bool UnserializeConfig(const char* chunk, size_t length) override;

    std::string GetId() const override { return m_Id; }
    bool Start() override;
    void Stop() override;
    bool Started() override { return static_cast<bool>(m_Input); }

    const CInputCallback& inputCallback() const { return m_InputCallback; }

    // The chunk names of the connections ("UNKNOWN_VIDEO_CONNECTION" for an unknown one).
    static const char* VideoConnectionName(int64_t id);
    static const char* AudioConnectionName(int64_t id);

private:
    bool InitializeAudioVideoInputs();
    HRESULT ConfigureAudioInput(const CComPtr<IDeckLinkInput>& input, int sampleRate, int& channels);
    bool failStart(const char* reason);

    std::string m_Id;
    std::string m_DeviceName;
    CComPtr<IDeckLink> m_DeckLink;
    CComPtr<IDeckLinkConfiguration> m_Configuration;
    CComPtr<IDeckLinkInput> m_Input;
    std::vector<SVideoInputInfo> m_VideoInputs;
    std::vector<SAudioInputInfo> m_AudioInputs;
    BlackMagicMediaType m_MediaType;
    CInputCallback m_InputCallback;
};
