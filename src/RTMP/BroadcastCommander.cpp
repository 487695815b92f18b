/*
 * Runs the output end of a broadcast: it owns the recorders and network writers and wires the
 * enabled ones into a chain at each start. Packets go from ReceivePacket through that chain and
 * come back on the two return pins. Commands only store flags and texts, which the next start
 * turns into connections and a stream name. The texts are shared between callers and guarded by
 * m_textLock.
 */
#include "RTMP/BroadcastCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "RTMP/RTMPWriterCommander.h"
#include "recording/MP4vSoftsMuxerCommander.h"
#include "recording/RTMPFileWriterCommander.h"
#include "recording/RecordingPaths.h"
#include "settings/QuorvinSettings.h"

#include <typeinfo>
#include <cstdio>
#include <ctime>

BroadcastCommander::BroadcastCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false) {
    DebugLog("Creating BroadcastCommander");
    m_commander_id = kCommanderId;
    CreateChilds();
    DebugLog("Creating BroadcastCommander Done");
}

BroadcastCommander::~BroadcastCommander() {
    // The members are taken off the command tree before they are destroyed, so the base class
    // never holds a pointer to a dead target.
    removeCommandTarget(m_pRtmpWriter.get());
    removeCommandTarget(m_pFileWriter.get());
    removeCommandTarget(m_pVsoftMuxer.get());
    removeCommandTarget(m_pAkamaiWriter.get());
    m_pRtmpWriter.reset();
    m_pFileWriter.reset();
    m_pVsoftMuxer.reset();
    m_pAkamaiWriter.reset();
}

// Builds each member whatever the flags say, so commands can reach it before it is wired;
// MakeConnections later decides which ones carry packets.
void BroadcastCommander::CreateChilds() {
    m_pRtmpWriter = std::make_unique<RTMPWriterCommander>(this, "RTMPWriterCommander");
    m_pVsoftMuxer = std::make_unique<MP4vSoftsMuxerCommander>(this, "MP4vSoftsMuxerCommander");
    m_pFileWriter = std::make_unique<RTMPFileWriterCommander>(this, "RTMPFileWriterCommander");
    m_pAkamaiWriter = std::make_unique<RTMPWriterCommander>(this, "RTMPWriterCommander");
    addCommandTarget(m_pRtmpWriter.get());
    addCommandTarget(m_pFileWriter.get());
    addCommandTarget(m_pVsoftMuxer.get());
    addCommandTarget(m_pAkamaiWriter.get());
}

// ---- Commands -----------------------------------------------------------------------------------

void BroadcastCommander::execCommand(Command* command) {
    const int type = command->type();
    // Lets only the types handled below reach the logging; the rest go straight to the base class.
    // A type added to the second switch must be added here too, or its case is never reached.
    switch (type) {
    case SaveToFileCmd::kTypeId:
    case StreamToAkamaiCmd::kTypeId:
    case SetQuorvinChannelCmd::kTypeId:
    case SetProfileLevelTypeCmd::kTypeId:
    case SetUserNameFolderCmd::kTypeId:
    case RequestStreamNameCmd::kTypeId:
        break;
    default:
        CommandTarget::execCommand(command);
        return;
    }
    logHandlerEnter(command);
    switch (type) {
    case SaveToFileCmd::kTypeId:
        // Read by MakeConnections, so a change during a broadcast takes effect at the next start.
        m_saveToFile = static_cast<SaveToFileCmd*>(command)->enabled;
        break;
    case StreamToAkamaiCmd::kTypeId:
        m_streamToAkamai = static_cast<StreamToAkamaiCmd*>(command)->enabled;
        break;
    case SetQuorvinChannelCmd::kTypeId: {
        std::lock_guard<std::mutex> lock(m_textLock);
        // An empty text here makes BuildChannelName fill in the local time instead.
        m_startStamp = static_cast<SetQuorvinChannelCmd*>(command)->secondText;
        break;
    }
    case SetProfileLevelTypeCmd::kTypeId:
        m_profileLevel = static_cast<SetProfileLevelTypeCmd*>(command)->level;
        break;
    case SetUserNameFolderCmd::kTypeId:
        {
            // The inner block releases the lock before the recorder is called. The mutex is not
            // recursive, so a call back to userFolder() from there would otherwise deadlock.
            std::lock_guard<std::mutex> lock(m_textLock);
            m_userFolder = static_cast<SetUserNameFolderCmd*>(command)->folderName;
        }
        // The recorder takes it here and once more through the forwarding below.
        m_pFileWriter->execCommand(command);
        break;
    case RequestStreamNameCmd::kTypeId: {
        // Only a chain of the broadcast under way answers: one that never started, or that ran in an
        // earlier broadcast, may hold the same level with no stamp or a stale one.
        auto* request = static_cast<RequestStreamNameCmd*>(command);
        // On a mismatch streamName stays untouched, which leaves the request open for the chain
        // that does hold this level.
        if (isStarted() && request->level == m_profileLevel.load())
            request->streamName = BuildChannelName(request->level, request->attempt);
        break;
    }
    default:
        break;
    }
    logHandlerLeave(command);
    // Handled commands still travel on through the base class, after the state here has been
    // updated.
    CommandTarget::execCommand(command);
}

// ---- Stream name --------------------------------------------------------------------------------

const char* BroadcastCommander::QualitySuffix(int level) {
    switch (level) {
    case settings::LEVEL_MOBILE:
        return "-mobile";
    case settings::LEVEL_NORMAL:
        return "-normal";
    case settings::LEVEL_MEDIUM:
        return "-medium";
    case settings::LEVEL_HIGH:
        return "-high";
    case settings::LEVEL_HD:
        return "-hd";
    case settings::LEVEL_GAME:
        return "-game";
    default:
        return "-custom";
    }
}

// Joins user name, number, stamp, optional quality suffix and total bitrate. User name "user",
// number 0, stamp "S", level high and rates 2500 and 128 give "user0000S-high_2628" with several
// qualities, or "user0000S_2628" with one. Without settings the result is "0000S_0".
std::string BroadcastCommander::BuildChannelName(int level, int number) {
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    std::string stamp;
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        // A generated stamp is kept, so later names built here share it until SetQuorvinChannelCmd
        // brings another. Test and assignment sit under one lock, so two callers cannot each
        // create their own.
        if (m_startStamp.empty())
            m_startStamp = RecordingPaths::LocalTimeStamp(std::time(nullptr));
        stamp = m_startStamp;
    }
    char digits[16];
    // Pads to at least four digits: 7 becomes "0007", while 12345 keeps its five. The buffer has
    // room for the longest int with its sign.
    std::snprintf(digits, sizeof digits, "%04d", number);
    std::string name;
    if (store)
        name = store->GetGlobal()->User_name();
    name += digits;
    name += stamp;
    if (!store)
        return name + "_0";
    // The test looks at the level selected in the settings, while the suffix comes from the level
    // passed in. It tells apart renditions that share user name, number and stamp even when their
    // bitrates are equal.
    if (settings::QuorvinSettings::IsMultiQualityLevel(store->GetCurrentSettingsLevel()))
        name += QualitySuffix(level);
    const int64_t videoKbps = store->GetH264Level(level)->GetItemValue("video_bitrate").ToInt(0);
    const int64_t audioKbps = store->GetGeneralLevel(level)->GetItemValue("audio_bitrate").ToInt(0);
    return name + "_" + std::to_string(videoKbps + audioKbps);
}

void BroadcastCommander::SetStreamName() {
    SetStreamNameCmd command;
    // Works on a copy, so m_textLock is not held while the members handle the command.
    command.streamName = streamName();
    m_pFileWriter->execCommand(&command);
    m_pRtmpWriter->execCommand(&command);
    m_pVsoftMuxer->execCommand(&command);
}

// Returns a copy made under the lock, as do the two getters below; a reference could be read while
// another thread replaces the text.
std::string BroadcastCommander::streamName() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_streamName;
}

std::string BroadcastCommander::startStamp() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_startStamp;
}

std::string BroadcastCommander::userFolder() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_userFolder;
}

// ---- Chain --------------------------------------------------------------------------------------

CommandTarget* BroadcastCommander::recorder() {
    // The flag is set from the settings at start, so this choice is only current once
    // OnStartCommandPacket has read them.
    if (m_useVsoftMp4)
        return m_pVsoftMuxer.get();
    return m_pFileWriter.get();
}

// Links the enabled members in a fixed order, with last as the current tail. With recording to
// file and the RTMP writer on, the path is this, recorder, RTMP writer, this. With nothing
// enabled, outputs 0 and 1 lead directly to the return pins.
void BroadcastCommander::MakeConnections() {
    CommandTarget* last = this;
    const auto append = [&last](CommandTarget& next) {
        last->ConnectTo(next, 0, 0);
        last->ConnectTo(next, 1, 1);
        last = &next;
    };
    if (m_saveToFile)
        append(*recorder());
    if (m_streamToAkamai)
        append(*m_pAkamaiWriter);
    if (m_rtmpWriterEnabled)
        append(*m_pRtmpWriter);
    last->ConnectTo(*this, 0, kReturnVideoPin);
    last->ConnectTo(*this, 1, kReturnAudioPin);
}

void BroadcastCommander::MakeDisconnections() {
    // Every member, whatever the flags of the last start said: a flag changed since then must not
    // leave a member wired to this commander's return pins.
    for (CommandTarget* member : {static_cast<CommandTarget*>(this), static_cast<CommandTarget*>(m_pVsoftMuxer.get()),
                                  static_cast<CommandTarget*>(m_pFileWriter.get()),
                                  static_cast<CommandTarget*>(m_pAkamaiWriter.get()),
                                  static_cast<CommandTarget*>(m_pRtmpWriter.get())}) {
        // Cuts only outputs 0 and 1, the two that MakeConnections wires; links on this commander's
        // other pins stay.
        member->Disconnect(0);
        member->Disconnect(1);
    }
}

// ---- Packets ------------------------------------------------------------------------------------

void BroadcastCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!isStarted()) {
        static RateLimitedLog s_invalid;
        s_invalid.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)",
                      typeid(this).name()); // the pointer type's name, "P18BroadcastCommander"
        delete packet;
        return;
    }
    // The pin number is kept, so packets coming back from the chain leave on the return pin's
    // number. Those pins must differ from 0 and 1, or the packets would enter the chain again.
    SendPacket(packet, inputPin);
}

void BroadcastCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("BroadcastCommander::onStartBroadcastCmd");
    // The order matters: old links go first, then the flags are read, then the chain is built from
    // them. The name is set before the base class handles the start, so the members are wired and
    // named by then.
    MakeDisconnections();
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    if (store) {
        auto global = store->GetGlobal();
        // A preview-only setting leaves the RTMP writer out of the chain; without settings it is
        // included.
        m_rtmpWriterEnabled = !global->GetItemValue("rtmp_preview_only").ToBool(false);
        m_useVsoftMp4 = global->GetItemValue("UseVsoftMp4").ToInt(0) > 0;
    } else {
        m_rtmpWriterEnabled = true;
        m_useVsoftMp4 = false;
    }
    if (m_streamToAkamai) {
        DebugLog("BroadcastCommander:: Akamai broadcasting Enabled");
        RtmpWriterUseAkamaiCmd useCdn;
        useCdn.enabled = true;
        m_pAkamaiWriter->execCommand(&useCdn);
    }
    MakeConnections();
    const int level = m_profileLevel.load();
    // Built before the lock below is taken, because BuildChannelName locks m_textLock itself.
    // Number 0 marks the name made at start; RequestStreamNameCmd supplies its own number.
    const std::string name = BuildChannelName(level, 0);
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_streamName = name;
    }
    // Also puts the name in the settings entry of this level, where code that reads the settings
    // can find it.
    if (store)
        store->GetH264Level(level)->streamName.set(name);
    SetStreamName();
    CommandTarget::OnStartCommandPacket(startPacket);
}

void BroadcastCommander::OnStopCommandPacket() {
    // The links stay in place after a stop; the next start removes them before wiring again.
    CommandTarget::OnStopCommandPacket();
}
