/*
 * Runs one streaming box that does its own H.264 encoding. Media type queries pass through
 * currentMediaType, which negotiates with the box by SyncMediaType while idle and answers from
 * m_MediaType during a capture. Start readies the input callback before the box is given it; Stop
 * lets the callback drain, detaches it and then waits on m_ModeEvent. That event is driven from
 * another thread by DeviceModeChanged, so a Stop must not run under a lock which the mode notice
 * needs.
 */
#include "CaptureBlackMagic/BlackMagicH264Device.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr const char* kChunk = "BlackMagicStreaming";
constexpr const char* kNativePreset = "Native (Progressive)";

struct ConnectionRow {
    int64_t connection;
    const char* videoName;
    SVideoInputInfo::EType videoType;
    const char* audioName;
    SAudioInputInfo::EType audioType;
};

// Each row is keyed by a single connection bit and serves both the video and the audio list. The
// lookup tests for equality, so a combined value such as 3 matches no row and yields the UNKNOWN
// one.
constexpr ConnectionRow kConnections[] = {
    {1, "SDI", SVideoInputInfo::SDI, "SDI", SAudioInputInfo::SDI},
    {2, "HDMI", SVideoInputInfo::HDMI, "HDMI", SAudioInputInfo::HDMI},
    {4, "OpticalSDI", SVideoInputInfo::OpticalSDI, "Optical SDI", SAudioInputInfo::SDI},
    {8, "Component", SVideoInputInfo::Component, "Analog", SAudioInputInfo::Analog},
    {16, "Composite", SVideoInputInfo::Composite, "Analog", SAudioInputInfo::Analog},
    {32, "SVideo", SVideoInputInfo::SVideo, "Analog", SAudioInputInfo::Analog},
};
constexpr ConnectionRow kUnknownConnection = {0, "UNKNOWN", SVideoInputInfo::Other, "UNKNOWN",
                                              SAudioInputInfo::Other};

const ConnectionRow& connectionRow(int64_t connection) {
    for (const ConnectionRow& row : kConnections)
        if (row.connection == connection)
            return row;
    return kUnknownConnection;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

BlackMagicH264Device::BlackMagicH264Device(const CComPtr<IBMDStreamingDeviceInput>& input,
                                           const CComPtr<IDeckLinkConfiguration>& configuration,
                                           const std::string& modelName, const std::string& path,
                                           RootServices* root, const StreamingBoxTiming& timing)
    : m_Callback(*this), m_Path(path), m_ModelName(modelName), m_Configuration(configuration), m_Input(input),
      m_root(root), m_timing(timing) {
    m_AudioGrabbing = false;
    m_VideoHandler.SetName("CaptureCard_VideoCallback");
    m_AudioHandler.SetName("CaptureCard_AudioCallback");
    DebugLog("[DECKLINK_H264] BlackMagicH264Device::BlackMagicH264Device IBMDStreamingDeviceInput=0x%08lx\n",
             (unsigned long)(uintptr_t)m_Input.get());
    // The box counts as idle until a notice says otherwise. Without this, stopping a capture
    // before the first mode notice would sit out the whole wait.
    m_ModeEvent.Notify();
}

BlackMagicH264Device::~BlackMagicH264Device() {
    // Also runs for a device that never started; Stop then skips the wait for the box's mode.
    Stop();
    DebugLog("[DECKLINK_H264] BlackMagicH264Device::~BlackMagicH264Device IBMDStreamingDeviceInput=0x%08lx\n",
             (unsigned long)(uintptr_t)m_Input.get());
}

// Returns -1 when the connection cannot be read, in which case the input lists get no entry. A
// readable 0 is different: it gives one input named "UNKNOWN".
int64_t BlackMagicH264Device::readConnection() {
    int64_t connection = 0;
    if (!m_Configuration || m_Configuration->GetInt(bmdDeckLinkConfigVideoInputConnection, &connection) < 0)
        return -1;
    return connection;
}

void BlackMagicH264Device::GetVideoInputs(std::vector<SVideoInputInfo>& inputs) {
    const int64_t connection = readConnection();
    if (connection < 0)
        return;
    const ConnectionRow& row = connectionRow(connection);
    // The box shows a single input with id 0 whatever its connector is, matching the id that the
    // activation methods accept. The entry is appended; what the caller's vector already holds
    // stays.
    inputs.push_back(SVideoInputInfo{0, row.videoName, row.videoType});
}

void BlackMagicH264Device::GetAudioInputs(std::vector<SAudioInputInfo>& inputs) {
    const int64_t connection = readConnection();
    if (connection < 0)
        return;
    const ConnectionRow& row = connectionRow(connection);
    inputs.push_back(SAudioInputInfo{0, row.audioName, row.audioType});
}

// A negotiation sets the encoding mode on the box and may block while waiting for a signal, so a
// running capture returns before reaching it.
bool BlackMagicH264Device::currentMediaType() {
    if (Started())
        return true;
    const bool synced = SyncMediaType();
    m_MediaTypeValid = synced;
    return synced;
}

bool BlackMagicH264Device::GetVideoInputMediaTypes(int64_t inputId,
                                                   std::vector<std::shared_ptr<MediaTypeBase>>& types) {
    if (inputId != 0)
        return false;
    types.clear();
    if (!currentMediaType())
        return false;
    // A copy, so a later negotiation does not change the type the caller holds.
    types.push_back(std::make_shared<BlackMagicH264MediaType>(m_MediaType));
    return true;
}

// Checks the kind of type and applies nothing, because SyncMediaType derives the mode from the
// signal and the settings. A null pointer gives false.
bool BlackMagicH264Device::SetMediaType(const std::shared_ptr<MediaTypeBase>& type) {
    return dynamic_cast<BlackMagicH264MediaType*>(type.get()) != nullptr;
}

std::shared_ptr<MediaTypeBase> BlackMagicH264Device::GetMediaType() {
    if (!currentMediaType())
        return nullptr;
    return std::make_shared<BlackMagicH264MediaType>(m_MediaType);
}

bool BlackMagicH264Device::UnserializeConfig(const char* chunk, size_t length) {
    // The length must be exactly 19, without a terminating zero, and is compared first so that
    // memcmp stays within the chunk. The text has to remain equal to the one SerializeConfig
    // returns.
    return chunk && length == std::strlen(kChunk) && std::memcmp(chunk, kChunk, length) == 0;
}

// Walks the presets offered for this display mode until one has the native progressive name. An
// empty result, whether from a failed call or a list without that name, makes the negotiation
// fail.
CComPtr<IBMDStreamingVideoEncodingMode>
BlackMagicH264Device::GetDefaultEncodingMode(const CComPtr<IBMDStreamingDeviceInput>& input,
                                             BMDDisplayMode mode) {
    CComPtr<IBMDStreamingVideoEncodingModePresetIterator> presets;
    if (input->GetVideoEncodingModePresetIterator(mode, &presets) < 0 || !presets)
        return {};
    for (;;) {
        CComPtr<IBMDStreamingVideoEncodingMode> preset;
        if (presets->Next(&preset) != S_OK || !preset)
            return {};
        const char* name = nullptr;
        if (preset->GetName(&name) == S_OK && name && std::strncmp(name, kNativePreset, 256) == 0)
            return preset;
    }
}

// Blocks the caller while the box looks for a signal, and returns true once the box has accepted
// an encoding mode. On false the box has not taken a new mode, though m_MediaType may already hold
// the newly detected display mode.
bool BlackMagicH264Device::SyncMediaType() {
    BMDDisplayMode mode = bmdModeUnknown;
    if (m_Input->GetCurrentDetectedVideoInputMode(&mode) < 0) {
        DebugLog("BlackMagicH264Device: IBMDStreamingDeviceInput::GetCurrentDetectedVideoInputMode failed");
        m_MediaType.setDisplayMode(bmdModeUnknown);
        m_MediaType.setSize(0, 0);
        return false;
    }
    // With the default timing this makes up to 70 queries 100 ms apart, about 7 seconds. A failing
    // query ends the polling early and leaves the mode unknown for the checks below.
    for (int polls = 0; mode == bmdModeUnknown && polls < m_timing.modePolls; ++polls) {
        if (m_Input->GetCurrentDetectedVideoInputMode(&mode) < 0)
            break;
        if (mode == bmdModeUnknown)
            sleepMs(m_timing.modePollMs);
    }
    m_MediaType.setDisplayMode(mode);
    if (m_MediaType.timeScale() <= 0)
        return false;
    CComPtr<IBMDStreamingVideoEncodingMode> preset = GetDefaultEncodingMode(m_Input, mode);
    if (!preset)
        return false;
    CComPtr<IBMDStreamingMutableVideoEncodingMode> copy;
    // The settings go onto a mutable copy; the preset itself offers no setters.
    if (preset->CreateMutableVideoEncodingMode(&copy) < 0 || !copy)
        return false;
    copy->SetFlag(bmdStreamingEncodingPropertyH264HighProfile, true);
    copy->SetFlag(bmdStreamingEncodingPropertyH264HasBFrames, false);
    copy->SetInt(bmdStreamingEncodingPropertyAudioChannelCount, 2);
    copy->SetInt(bmdStreamingEncodingPropertyAudioSampleRate, 48000);
    const int videoKbps = m_root ? m_root->globalIntSetting("bmh264_video_bitrate", 6000) : 6000;
    const int audioKbps = m_root ? m_root->globalIntSetting("bmh264_audio_bitrate", 128) : 128;
    const int width = m_root ? m_root->globalIntSetting("bmh264_width", 0) : 0;
    const int height = m_root ? m_root->globalIntSetting("bmh264_height", 0) : 0;
    // Zero or a negative setting keeps the preset's own value. The size needs both numbers: a
    // width of 1280 with a height of 0 changes nothing.
    if (videoKbps > 0)
        copy->SetInt(bmdStreamingEncodingPropertyVideoBitRateKbps, videoKbps);
    if (audioKbps > 0)
        copy->SetInt(bmdStreamingEncodingPropertyAudioBitRateKbps, audioKbps);
    if (width > 0 && height > 0)
        copy->SetDestSize(unsigned(width), unsigned(height));
    if (m_Input->SetVideoEncodingMode(copy.get()) < 0) {
        DebugLog("BlackMagicH264Device: IBMDStreamingDeviceInput::SetVideoEncodingMode failed");
        return false;
    }
    // Read back from the copy, so it holds the preset's size when none is configured, and is
    // stored only after the box has accepted the mode.
    m_MediaType.setSize(int32_t(copy->GetDestWidth()), int32_t(copy->GetDestHeight()));
    return true;
}

bool BlackMagicH264Device::Start() {
    DebugLog("[DECKLINK_H264] BlackMagicH264Device::Start IBMDStreamingDeviceInput=0x%08lx\n",
             (unsigned long)(uintptr_t)m_Input.get());
    // Comes first because data may arrive as soon as StartCapture runs.
    if (!m_Callback.Start())
        return false;
    m_MediaTypeValid = true;
    if (m_Input->SetCallback(&m_Callback) < 0) {
        DebugLog("BlackMagicH264Device::Start - IBMDStreamingDeviceInput::SetCallback failed");
    } else if (m_Input->StartCapture() < 0) {
        DebugLog("BlackMagicH264Device::Start - IBMDStreamingDeviceInput::StartCapture failed");
        m_Input->SetCallback(nullptr);
    } else {
        return true;
    }
    // Reached from both failures above, to take back the callback's start.
    m_Callback.clearRunning();
    m_Callback.Stop();
    return false;
}

void BlackMagicH264Device::Stop() {
    DebugLog("[DECKLINK_H264] BlackMagicH264Device::Stop IBMDStreamingDeviceInput=0x%08lx\n",
             (unsigned long)(uintptr_t)m_Input.get());
    // Read before the teardown, which changes the callback's state.
    const bool wasStarted = Started();
    m_Callback.setStopping();
    // Bounded to 100 looks 50 ms apart by default, about 5 seconds, so a stalled drain cannot hold
    // the stop forever.
    for (int polls = 0; m_Callback.running() && polls < m_timing.drainPolls; ++polls)
        sleepMs(m_timing.drainPollMs);
    m_Callback.clearRunning();
    m_Input->SetCallback(nullptr);
    m_Input->StopCapture();
    // Up to 5 more seconds by default, ended early by an idle, unknown or unrecognized mode in
    // DeviceModeChanged.
    if (wasStarted && !m_ModeEvent.Wait(m_timing.modeEventWaitMs))
        DebugLog("BlackMagicH264Device: %s did not report leaving encoding within %d ms; stopped anyway",
                 m_Path, m_timing.modeEventWaitMs);
    m_Callback.Stop();
}

void BlackMagicH264Device::DeviceModeChanged(BMDStreamingDeviceMode mode) {
    const char* name = "UNRECOGNIZED";
    // Unknown and unrecognized modes count as idle, so that a box in an unexpected state does not
    // hold up a stop. Stopping still counts as busy, since the box has not left its encoding yet.
    bool idle = true;
    switch (mode) {
    case bmdStreamingDeviceEncoding:
        name = "ENCODING";
        idle = false;
        break;
    case bmdStreamingDeviceStopping:
        name = "STOPPING";
        idle = false;
        break;
    case bmdStreamingDeviceIdle:
        name = "IDLE";
        break;
    case bmdStreamingDeviceUnknown:
        name = "UNKNOWN";
        break;
    default:
        break;
    }
    DebugLog("[DECKLINK_H264] IBMDStreamingDeviceInput=0x%08lx device mode changed to %s",
             (unsigned long)(uintptr_t)m_Input.get(), name);
    if (idle)
        m_ModeEvent.Notify();
    else
        m_ModeEvent.Reset();
}

// Names the box by its path and hands the event over to run on the Qt thread; without root
// services nothing is posted.
void BlackMagicH264Device::postState(int state) {
    if (!m_root)
        return;
    auto event = std::make_unique<DeviceStateEventCmd>();
    event->path = m_Path;
    event->state = state;
    m_root->execCommandInQtThread(std::move(event));
}
