/*
 * Drives one DeckLink capture card: lists its video and audio inputs, switches between them, finds
 * the display modes an input supports, stores the choice as an XML chunk and runs the capture. The
 * selected inputs live in the card's configuration, whereas the display mode, pixel format and
 * flags live in m_MediaType and reach the card only in Start. Start readies the callback object
 * before the card may call it, and Stop silences the card before ending the callback's capture.
 * Several queries work by really switching the input and putting it back afterwards, so they
 * disturb the card for a moment.
 */
#include "CaptureBlackMagic/BlackMagicDevice.h"

#include "CaptureBlackMagic/DictionaryStatic.h"
#include "Control/DebugLog.h"
#include "settings/XmlChunk.h"

#include <map>

namespace {

// Ties a card's connection bit to two spellings: listedName goes into the input list and the log,
// chunkName into the saved configuration. They differ for "S-Video" and "Optical SDI", saved as
// "SVideo" and "OpticalSDI".
struct VideoConnectionRow {
    BMDVideoConnection id;
    const char* listedName;
    SVideoInputInfo::EType type;
    const char* chunkName;
};

// In the order the inputs are listed.
constexpr VideoConnectionRow kVideoConnections[] = {
    {bmdVideoConnectionSDI, "SDI", SVideoInputInfo::SDI, "SDI"},
    {bmdVideoConnectionHDMI, "HDMI", SVideoInputInfo::HDMI, "HDMI"},
    {bmdVideoConnectionComponent, "Component", SVideoInputInfo::Component, "Component"},
    {bmdVideoConnectionComposite, "Composite", SVideoInputInfo::Composite, "Composite"},
    {bmdVideoConnectionSVideo, "S-Video", SVideoInputInfo::SVideo, "SVideo"},
    {bmdVideoConnectionOpticalSDI, "Optical SDI", SVideoInputInfo::OpticalSDI, "OpticalSDI"},
};

// Sorted by name in byte order.
constexpr SDictionaryStaticItem<int64_t> kVideoConnectionsByName[] = {
    {"Component", bmdVideoConnectionComponent},
    {"Composite", bmdVideoConnectionComposite},
    {"HDMI", bmdVideoConnectionHDMI},
    {"OpticalSDI", bmdVideoConnectionOpticalSDI},
    {"SDI", bmdVideoConnectionSDI},
    {"SVideo", bmdVideoConnectionSVideo},
};
// Byte order puts capitals before small letters, so "AESEBU" comes ahead of "Analog".
// AudioConnectionName reads the same table backwards, which keeps saving and loading on the same
// spellings.
constexpr SDictionaryStaticItem<int64_t> kAudioConnectionsByName[] = {
    {"AESEBU", bmdAudioConnectionAESEBU},
    {"Analog", bmdAudioConnectionAnalog},
    {"Embedded", bmdAudioConnectionEmbedded},
};

constexpr int kAudioSampleRate = 48000;
// Written as the chunk's tag and compared on loading, so changing it makes saved configurations
// unreadable.
constexpr const char* kChunkTag = "BlackMagicDeviceConfig";

} // namespace

// Starts with NTSC in 8-bit YUV until SetMediaType or UnserializeConfig replaces it. The result of
// listing the inputs is not passed on, so a card that could not be queried still gives an object,
// with lists that are empty or incomplete.
BlackMagicDevice::BlackMagicDevice(const CComPtr<IDeckLink>& deckLink,
                                   const CComPtr<IDeckLinkConfiguration>& configuration,
                                   const std::string& name, const std::string& path)
    : m_Id(path), m_DeviceName(name), m_DeckLink(deckLink), m_Configuration(configuration),
      m_MediaType(FourCC("ntsc"), bmdFormat8BitYUV, bmdVideoInputFlagDefault), m_InputCallback(this) {
    m_VideoHandler.SetName("CaptureCard_VideoCallback");
    m_AudioHandler.SetName("CaptureCard_AudioCallback");
    m_AudioGrabbing = false;
    InitializeAudioVideoInputs();
}

// Stopping here makes the card let go of the callback object, which is a member and is destroyed
// right after this body.
BlackMagicDevice::~BlackMagicDevice() {
    Stop();
}

// Gives the spelling used in the configuration, not the one in the input list. An id that matches
// no single row, including a combination of bits, yields the placeholder name.
const char* BlackMagicDevice::VideoConnectionName(int64_t id) {
    for (const VideoConnectionRow& row : kVideoConnections)
        if (row.id == id)
            return row.chunkName;
    return "UNKNOWN_VIDEO_CONNECTION";
}

const char* BlackMagicDevice::AudioConnectionName(int64_t id) {
    for (const auto& row : kAudioConnectionsByName)
        if (row.value == id)
            return row.name;
    return "UNKNOWN_AUDIO_CONNECTION";
}

// Fills both lists in stages and returns false at the first failed stage, leaving what was
// gathered so far: without a configuration interface, for example, the video inputs and "Embedded"
// are already listed.
bool BlackMagicDevice::InitializeAudioVideoInputs() {
    CComPtr<IDeckLinkAttributes> attributes;
    if (!m_DeckLink ||
        m_DeckLink->QueryInterface(IID_IDeckLinkAttributes, reinterpret_cast<void**>(&attributes)) != S_OK ||
        !attributes) {
        DebugLog("InitializeVideoInputs: Could not obtain the IDeckLinkAttributes interface");
        return false;
    }
    m_VideoInputs.clear();
    DebugLog("Supported video input connections:");
    int64_t connections = 0;
    HRESULT result = attributes->GetInt(BMDDeckLinkVideoInputConnections, &connections);
    if (result != S_OK) {
        DebugLog("Could not obtain the list of input ports - result = %08x", uint32_t(result));
        return false;
    }
    bool digital = false;
    for (const VideoConnectionRow& row : kVideoConnections) {
        // The card reports its inputs as a bit mask, so a card with SDI and HDMI passes this test
        // for exactly those two rows, in table order.
        if ((connections & row.id) == 0)
            continue;
        DebugLog("\"%s\"", row.listedName);
        m_VideoInputs.push_back(SVideoInputInfo{row.id, row.listedName, row.type});
        // Remembers whether there is at least one digital input, because such a signal can carry
        // sound along with the picture.
        digital = digital || row.id == bmdVideoConnectionSDI || row.id == bmdVideoConnectionHDMI ||
                  row.id == bmdVideoConnectionOpticalSDI;
    }

    m_AudioInputs.clear();
    DebugLog("Supported audio input connections:");
    result = attributes->GetInt(BMDDeckLinkVideoInputConnections, &connections);
    if (result != S_OK) {
        DebugLog("Could not obtain the list of input ports - result = %08x", uint32_t(result));
        return false;
    }
    if (digital) {
        DebugLog("\"Embedded\"");
        m_AudioInputs.push_back(
            SAudioInputInfo{bmdAudioConnectionEmbedded, "Embedded", SAudioInputInfo::Embedded});
    }
    if (!m_Configuration)
        return false;
    // The selected input is saved first, because the probing below really changes it.
    int64_t current = 0;
    result = m_Configuration->GetInt(bmdDeckLinkConfigAudioInputConnection, &current);
    if (result != S_OK) {
        DebugLog("Could not obtain the current audio input - result = %08x", uint32_t(result));
        return false;
    }
    // There is no question asked about analogue or AES/EBU inputs; the card is told to switch, and
    // an accepted switch means the input exists.
    if (m_Configuration->SetInt(bmdDeckLinkConfigAudioInputConnection, bmdAudioConnectionAESEBU) == S_OK) {
        DebugLog("\"AES/EBU\"");
        m_AudioInputs.push_back(
            SAudioInputInfo{bmdAudioConnectionAESEBU, "AES/EBU", SAudioInputInfo::AESEBU});
    }
    if (m_Configuration->SetInt(bmdDeckLinkConfigAudioInputConnection, bmdAudioConnectionAnalog) == S_OK) {
        DebugLog("\"Analog\"");
        m_AudioInputs.push_back(SAudioInputInfo{bmdAudioConnectionAnalog, "Analog", SAudioInputInfo::Analog});
    }
    // Puts back the input that was active before probing. A failure is only logged, because the
    // lists are complete by then.
    result = m_Configuration->SetInt(bmdDeckLinkConfigAudioInputConnection, current);
    if (result != S_OK)
        DebugLog("Could not restore current audio input - result = %08x", uint32_t(result));
    return true;
}

// Asks the card each time instead of caching. -1 stands for all three cases: no configuration
// interface, no listed inputs, or a failed query.
int64_t BlackMagicDevice::GetActiveVideoInput() {
    if (!m_Configuration || m_VideoInputs.empty())
        return -1;
    int64_t value = 0;
    const HRESULT result = m_Configuration->GetInt(bmdDeckLinkConfigVideoInputConnection, &value);
    if (result != S_OK) {
        DebugLog("BlackMagic: GetActiveVideoInput failed, hr = 0x%x", uint32_t(result));
        return -1;
    }
    return value;
}

int64_t BlackMagicDevice::GetActiveAudioInput() {
    if (!m_Configuration || m_AudioInputs.empty())
        return -1;
    int64_t value = 0;
    const HRESULT result = m_Configuration->GetInt(bmdDeckLinkConfigAudioInputConnection, &value);
    if (result != S_OK) {
        DebugLog("BlackMagic: GetActiveAudioInput failed, hr = 0x%x", uint32_t(result));
        return -1;
    }
    return value;
}

bool BlackMagicDevice::ActivateVideoInput(int64_t id) {
    if (!m_Configuration)
        return false;
    // Only the low 32 bits are used, so the -1 of a failed query goes to the card as 0xffffffff,
    // not as a negative number.
    const uint32_t low = uint32_t(id);
    const HRESULT result = m_Configuration->SetInt(bmdDeckLinkConfigVideoInputConnection, int64_t(low));
    if (result < 0)
        DebugLog("BlackMagic ActivateVideoInput failed: input id 0x%08lx, hr = 0x%08x", (unsigned long)low,
                 uint32_t(result));
    else
        DebugLog("BlackMagic ActivateVideoInput succeeded: input id 0x%08lx", (unsigned long)low);
    return result == S_OK;
}

// Takes effect on the card at once. As for video, the id is cut to 32 bits and only S_OK counts as
// success.
bool BlackMagicDevice::ActivateAudioInput(int64_t id) {
    if (!m_Configuration)
        return false;
    const uint32_t low = uint32_t(id);
    const HRESULT result = m_Configuration->SetInt(bmdDeckLinkConfigAudioInputConnection, int64_t(low));
    if (result != S_OK)
        DebugLog("BlackMagic ActivateAudioInput failed: input id 0x%08lx, hr = 0x%08x", (unsigned long)low,
                 uint32_t(result));
    else
        DebugLog("BlackMagic ActivateAudioInput succeeded: input id 0x%08lx", (unsigned long)low);
    return result == S_OK;
}

// Appends to types without clearing it. The card's answers concern the input selected at the
// moment, so the wanted one is activated first and the former one at the end; the result says
// whether that last switch worked.
bool BlackMagicDevice::GetVideoInputMediaTypes(int64_t inputId,
                                               std::vector<std::shared_ptr<MediaTypeBase>>& types) {
    const int64_t active = GetActiveVideoInput();
    if (!ActivateVideoInput(inputId))
        return false;
    CComPtr<IDeckLinkInput> input;
    if (m_DeckLink->QueryInterface(IID_IDeckLinkInput, reinterpret_cast<void**>(&input)) == S_OK && input) {
        // S_OK only means that the question was answered. The mode counts as usable when the
        // answer itself is full support or support with conversion.
        auto supported = [&](uint32_t mode, uint32_t flags) {
            BMDDisplayModeSupport answer = bmdDisplayModeNotSupported;
            return input->DoesSupportVideoMode(mode, bmdFormat8BitYUV, flags, &answer, nullptr) == S_OK &&
                   (answer == bmdDisplayModeSupported || answer == bmdDisplayModeSupportedWithConversion);
        };
        // Each mode is tried as normal video and as dual-stream 3D, so one mode can add two
        // entries, one or none.
        for (int i = 0; i < BlackMagicMediaTypeBase::DisplayModeCount(); ++i) {
            const uint32_t mode = BlackMagicMediaTypeBase::DisplayModeAt(i);
            if (supported(mode, bmdVideoInputFlagDefault))
                types.push_back(
                    std::make_shared<BlackMagicMediaType>(mode, bmdFormat8BitYUV, bmdVideoInputFlagDefault));
            if (supported(mode, bmdVideoInputDualStream3D))
                types.push_back(
                    std::make_shared<BlackMagicMediaType>(mode, bmdFormat8BitYUV, bmdVideoInputDualStream3D));
        }
    }
    // The interface used for the questions is given up before the input is switched back.
    input.Release();
    return ActivateVideoInput(active);
}

// A null pointer and a media type of another class both fail the cast and leave the current type
// alone. The value is copied, and a running capture keeps its mode until the next Start.
bool BlackMagicDevice::SetMediaType(const std::shared_ptr<MediaTypeBase>& type) {
    auto* ours = dynamic_cast<BlackMagicMediaType*>(type.get());
    if (!ours)
        return false;
    m_MediaType = *ours;
    return true;
}

// Returns a fresh copy, so changing it has no effect until it is passed to SetMediaType.
std::shared_ptr<MediaTypeBase> BlackMagicDevice::GetMediaType() {
    return std::make_shared<BlackMagicMediaType>(m_MediaType);
}

// The two connections are read from the card as they are now, the other three items from
// m_MediaType. A connection that cannot be read is saved under its placeholder name instead of
// failing the call.
std::string BlackMagicDevice::SerializeConfig() {
    std::string chunk;
    settings::InitSerializeToXmlChunk(chunk, kChunkTag);
    settings::SerializeItemToXmlChunk(chunk, "VideoConnection",
                                      VideoConnectionName(uint32_t(GetActiveVideoInput())));
    settings::SerializeItemToXmlChunk(chunk, "AudioConnection", AudioConnectionName(GetActiveAudioInput()));
    settings::SerializeItemToXmlChunk(chunk, "DisplayMode",
                                      BlackMagicMediaTypeBase::GetDisplayModeName(m_MediaType.displayMode()));
    settings::SerializeItemToXmlChunk(chunk, "PixelFormat",
                                      BlackMagicMediaType::GetPixelFormatName(m_MediaType.pixelFormat()));
    settings::SerializeItemToXmlChunk(chunk, "VideoInputFlags",
                                      BlackMagicMediaType::GetVideoInputFlagsText(m_MediaType.inputFlags()));
    return chunk;
}

// Malformed XML or a foreign tag returns false before anything has changed. After that the call
// succeeds even if the card refuses an input, because the results of the two switches are not
// looked at.
bool BlackMagicDevice::UnserializeConfig(const char* chunk, size_t length) {
    std::string tag;
    std::map<std::string, std::string> items;
    try {
        settings::UnserializeItemsFromXmlChunk(chunk, length, tag, items);
    } catch (const settings::CXmlChunkBadFormat&) {
        return false;
    }
    if (tag != kChunkTag)
        return false;
    // Checks for the name first, since indexing the map directly would insert missing items. A
    // missing item becomes an empty string, and each lookup below deals with it.
    auto item = [&](const char* name) { return items.count(name) ? items[name] : std::string(); };
    ActivateVideoInput(
        GetDictionaryStaticValue(kVideoConnectionsByName, int(std::size(kVideoConnectionsByName)),
                                 item("VideoConnection").c_str(), int64_t(bmdVideoConnectionSDI)));
    ActivateAudioInput(
        GetDictionaryStaticValue(kAudioConnectionsByName, int(std::size(kAudioConnectionsByName)),
                                 item("AudioConnection").c_str(), int64_t(bmdAudioConnectionEmbedded)));
    // Stored only; the card gets these values when Start enables the video input.
    m_MediaType =
        BlackMagicMediaType(BlackMagicMediaTypeBase::GetDisplayModeByName(item("DisplayMode").c_str()),
                            BlackMagicMediaType::GetPixelFormatByName(item("PixelFormat").c_str()),
                            BlackMagicMediaType::GetVideoInputFlagsFromText(item("VideoInputFlags").c_str()));
    return true;
}

// Tries the largest channel count first and stops at the first one accepted: a card that refuses
// 16 but takes 8 gives S_OK with channels at 8. If all are refused, channels stays 0 and the last
// error is returned.
HRESULT BlackMagicDevice::ConfigureAudioInput(const CComPtr<IDeckLinkInput>& input, int sampleRate,
                                              int& channels) {
    HRESULT result = E_FAIL;
    channels = 0;
    for (int count : {16, 8, 2}) {
        result =
            input->EnableAudioInput(uint32_t(sampleRate), bmdAudioSampleType16bitInteger, uint32_t(count));
        if (result == S_OK) {
            channels = count;
            break;
        }
    }
    return result;
}

// Undoes a half-finished Start and returns false so that callers can return it directly. Needs a
// valid m_Input. A null reason means the caller has already logged one.
bool BlackMagicDevice::failStart(const char* reason) {
    if (reason)
        DebugLog("%s", reason);
    m_Input->DisableAudioInput();
    m_Input->DisableVideoInput();
    m_Input.Release();
    m_InputCallback.SetInput(CComPtr<IDeckLinkInput>());
    return false;
}

bool BlackMagicDevice::Start() {
    // Lets go of an interface from an earlier start, because the query below writes into this
    // pointer.
    m_Input.Release();
    if (!m_DeckLink ||
        m_DeckLink->QueryInterface(IID_IDeckLinkInput, reinterpret_cast<void**>(&m_Input)) != S_OK ||
        !m_Input) {
        m_Input.Release();
        return false;
    }
    if (m_Input->EnableVideoInput(m_MediaType.displayMode(), m_MediaType.pixelFormat(),
                                  m_MediaType.inputFlags()) < 0) {
        DebugLog("EnableVideoInput failed for video mode \"%s\"", m_MediaType.GetName());
        return failStart(nullptr);
    }
    DebugLog("DeckLink diagnostic [CONFIG VIDEO]: VideoConnection=\"%s\", VideoMode=\"%s %s\"",
             VideoConnectionName(uint32_t(GetActiveVideoInput())), m_MediaType.GetName(),
             m_MediaType.GetSrcFormatName());
    int channels = 0;
    // Comes after the video input is enabled; a failure from here on has to switch that off again,
    // which failStart does.
    if (ConfigureAudioInput(m_Input, kAudioSampleRate, channels) != S_OK)
        return failStart("DeckLink: the card accepts none of 16, 8 or 2 audio channels at 48000 Hz");
    DebugLog("DeckLink diagnostic [CONFIG AUDIO]: AudioConnection=\"%s\", AudioSampleRate=%d, "
             "AudioChannelCount=%d",
             AudioConnectionName(GetActiveAudioInput()), kAudioSampleRate, channels);

    int32_t duration = 0;
    int32_t scale = 0;
    // Fills in the length of a frame as duration over scale, in seconds, for the callback.
    m_MediaType.GetFrameRate(duration, scale);
    // The callback gets its input and stream format before it is registered, because once the
    // streams run the card calls it from a thread of its own.
    m_InputCallback.SetInput(m_Input);
    m_InputCallback.StartCapture(duration, scale, m_MediaType.Has3D(),
                                 VideoFrame::Format(m_MediaType.GetFormat()), channels, kAudioSampleRate,
                                 SampleFormat::Int16Le, true);
    if (m_Input->SetCallback(&m_InputCallback) != S_OK) {
        m_InputCallback.StopCapture();
        return failStart("DeckLink: the card refused the input callback");
    }
    if (m_Input->StartStreams() != S_OK) {
        // Undone in reverse: the card forgets the callback first, then the callback stops its
        // capture, and failStart disables the inputs.
        m_Input->SetCallback(nullptr);
        m_InputCallback.StopCapture();
        return failStart("DeckLink: the card's streams did not start");
    }
    return true;
}

// Does nothing when no input is held, so it can be called twice or after a failed Start. The
// streams stop first and the callback is detached next, so that the card has no more frames to
// deliver when the capture is ended in the last step.
void BlackMagicDevice::Stop() {
    if (!m_Input)
        return;
    m_Input->StopStreams();
    m_Input->SetCallback(nullptr);
    m_Input->DisableAudioInput();
    m_Input->DisableVideoInput();
    m_Input.Release();
    m_InputCallback.StopCapture();
}
