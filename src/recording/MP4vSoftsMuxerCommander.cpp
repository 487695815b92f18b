/*
 * Records a broadcast through a QTMP4VsoftWriter while handing its packets on. The encoders'
 * parameter sets and audio configuration are copied as they arrive, before or after the start;
 * OnStartCommandPacket builds the writer from the settings and replays the parameter sets it
 * already has. Initialize is called once both announcements are held, from whichever of three
 * places completes the pair. ReceivePacket then feeds the writer, and OnStopCommandPacket finishes
 * the file and forgets the announcements, so the next broadcast waits for fresh ones. A null
 * m_pWriter means that nothing is being recorded.
 */
#include "recording/MP4vSoftsMuxerCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "recording/QTMP4VsoftWriter.h"
#include "recording/RecordingPaths.h"
#include "settings/QuorvinSettings.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// Null data or a length of zero or less gives an empty vector, which the callers read as not
// announced yet.
std::vector<uint8_t> copyOf(const uint8_t* data, int length) {
    if (!data || length <= 0)
        return {};
    return std::vector<uint8_t>(data, data + length);
}

} // namespace

MP4vSoftsMuxerCommander::MP4vSoftsMuxerCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
}

// Finishes a file that no stop has closed, so it still gets its index.
MP4vSoftsMuxerCommander::~MP4vSoftsMuxerCommander() {
    std::lock_guard<Mutex> lock(m_mutex);
    if (m_pWriter)
        m_pWriter->Destroy();
    m_pWriter.reset();
}

void MP4vSoftsMuxerCommander::execCommand(Command* command) {
    switch (command->type()) {
    // Logged, but its record is not taken: the writer gets its parameter sets through
    // SendSpsPpsCmd.
    case InitRTMPWriterCmd::kTypeId:
        logHandlerEnter(command);
        logHandlerLeave(command);
        break;
    case SendSpsPpsCmd::kTypeId:
        logHandlerEnter(command);
        onSendSpsPpsCmd(command);
        logHandlerLeave(command);
        break;
    case SendAudioConfigCmd::kTypeId:
        logHandlerEnter(command);
        onSendAudioConfigCmd(command);
        logHandlerLeave(command);
        break;
    case SetStreamNameCmd::kTypeId: {
        logHandlerEnter(command);
        // Reduced to a single path component because the start may make a folder of this name.
        const std::string name =
            RecordingPaths::SafeComponent(static_cast<SetStreamNameCmd*>(command)->streamName);
        std::lock_guard<Mutex> lock(m_mutex);
        m_streamName = name;
        logHandlerLeave(command);
        break;
    }
    default:
        break;
    }
}

void MP4vSoftsMuxerCommander::onSendSpsPpsCmd(Command* command) {
    auto* sets = static_cast<SendSpsPpsCmd*>(command);
    std::lock_guard<Mutex> lock(m_mutex);
    m_sps = copyOf(sets->sps, sets->spsSize);
    m_pps = copyOf(sets->pps, sets->ppsSize);
    // With no writer open the copies wait for OnStartCommandPacket. With one, the sets may still
    // come before the audio configuration, and then onSendAudioConfigCmd makes the Initialize
    // call.
    if (!m_pWriter)
        return;
    m_pWriter->SetSpsPps(m_sps.data(), int(m_sps.size()), m_pps.data(), int(m_pps.size()));
    if (!m_audioConfig.empty())
        m_pWriter->Initialize();
}

void MP4vSoftsMuxerCommander::onSendAudioConfigCmd(Command* command) {
    auto* config = static_cast<SendAudioConfigCmd*>(command);
    std::lock_guard<Mutex> lock(m_mutex);
    m_audioConfig = copyOf(config->config, config->configSize);
    if (!m_pWriter)
        return;
    m_pWriter->SetAudioConf(m_audioConfig.data(), int(m_audioConfig.size()));
    if (!m_sps.empty())
        m_pWriter->Initialize();
}

void MP4vSoftsMuxerCommander::ReceivePacket(Packet* packet, int inputPin) {
    std::lock_guard<Mutex> lock(m_mutex);
    // Pin 0 is video and pin 1 audio. The writer is served before SendPacket gives the packet
    // away, and its result is ignored, so a dropped packet does not stop the chain.
    if (m_pWriter && (inputPin == 0 || inputPin == 1))
        m_pWriter->SavePacket(packet, inputPin == 0);
    SendPacket(packet, inputPin);
}

void MP4vSoftsMuxerCommander::OnStartCommandPacket(Packet*) {
    DebugLog("MP4vSoftsMuxerCommander::onStartBroadcastCmd");
    RootServices* root = RootServices::of(this);
    if (!root)
        return;
    if (const int error = root->firstErrorCode(); error != 0) {
        DebugLog("MP4vSoftsMuxerCommander: broadcast error %d already reported; not recording", error);
        return;
    }
    settings::QuorvinSettings& all = *root->settingsRoot();
    const auto global = all.GetGlobal();
    const int vsoft = int(global->GetItemValue("UseVsoftMp4").ToInt(0));
    // Recording here needs both savetofile and a UseVsoftMp4 above 0; at 0 RTMPFileWriterCommander
    // records instead.
    if (!global->GetItemValue<bool>("savetofile", true) || vsoft <= 0)
        return;

    auto progress = std::make_unique<ShowStartingProgressCmd>();
    progress->text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Starting file writer"));
    root->execCommandInQtThread(std::move(progress));

    const bool chunks = global->GetItemValue("enableMP4chunks").ToBool(false);
    std::string folder = root->GetVideoFolderPath();
    std::string streamName;
    {
        std::lock_guard<Mutex> lock(m_mutex);
        streamName = m_streamName;
    }
    // The stream folder is taken only if it exists or can be made; otherwise the file goes into
    // the plain video folder.
    if (chunks && !streamName.empty()) {
        const std::string streamFolder = folder + "/" + streamName;
        if (RecordingPaths::IsFolder(streamFolder) || RecordingPaths::MakeFolder(streamFolder))
            folder = streamFolder;
    }
    const std::string fileName =
        folder + "/Ostrivane-" + RecordingPaths::LocalTimeStamp(std::time(nullptr)) + ".mp4";
    DebugLog("MP4vSoftsMuxerCommander: Open mp4 File %s", fileName);

    const auto general = all.GetGeneralLevel();
    auto itemInt = [&general](const char* key) { return int(general->GetItemValue(key).ToInt(0)); };
    // Taken only now, so the encoders' announcements are not held up by the settings and folder
    // work above.
    std::lock_guard<Mutex> lock(m_mutex);
    // A start that follows another without a stop finishes the earlier file first.
    if (m_pWriter)
        m_pWriter->Destroy();
    m_pWriter = std::make_unique<QTMP4VsoftWriter>();
    m_pWriter->SetAudioSettings(itemInt("audio_num_channels"), itemInt("audio_bits_per_sample"),
                                itemInt("audio_samples_per_seconds"), itemInt("audio_bitrate"));
    // UseVsoftMp4 doubles as the writer's mode: 1 to 4 go through as they are, while 5 or more
    // gives 0.
    m_pWriter->SetVideoSettings(itemInt("widget_width"), itemInt("widget_height"), 12,
                                general->Frames_per_second(), 0.0, 0.0, itemInt("keyFramesEvery"),
                                vsoft <= 4 ? vsoft : 0,
                                global->GetItemValue<bool>("display_debug_info", false), chunks);
    m_pWriter->SetVideoFileName(fileName);
    if (!m_sps.empty()) {
        m_pWriter->SetSpsPps(m_sps.data(), int(m_sps.size()), m_pps.data(), int(m_pps.size()));
        if (!m_audioConfig.empty())
            m_pWriter->Initialize();
    }
}

void MP4vSoftsMuxerCommander::OnStopCommandPacket() {
    DebugLog("MP4vSoftsMuxerCommander::OnStopCommandPacket() enter");
    if (RootServices* root = RootServices::of(this)) {
        auto progress = std::make_unique<ShowStoppingProgressCmd>();
        progress->text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Closing MP4 Muxer"));
        root->execCommandInQtThread(std::move(progress));
    }
    DebugLog("MP4vSoftsMuxerCommander::StopBroadcast");
    {
        std::lock_guard<Mutex> lock(m_mutex);
        if (m_pWriter) {
            m_pWriter->Destroy();
            m_pWriter.reset();
        }
        m_sps.clear();
        m_pps.clear();
        m_audioConfig.clear();
    }
    DebugLog("MP4vSoftsMuxerCommander::OnStopCommandPacket() leave");
}
