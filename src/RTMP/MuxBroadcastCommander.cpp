/*
 * Splits incoming video and audio over one chain per quality profile: queue thread, muxer,
 * broadcaster, sink. The chains are linked inside when they are created; a start rewires only the
 * links from this commander's output pins to the queue threads. In multi-quality mode a frame goes
 * to the chain its profile id names, and a command packet goes to each enabled chain.
 * m_routingLock guards that wiring, held exclusively while a start changes it and shared while
 * packets are sent. m_filesLock separately guards the list of recorded files.
 */
#include "RTMP/MuxBroadcastCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "Control/SinkCommander.h"
#include "Control/SystemTime.h"
#include "Control/ThreadWrapperCommander.h"
#include "RTMP/AudioVideoMuxerCommander.h"
#include "RTMP/BroadcastCommander.h"
#include "recording/RecordingPaths.h"
#include "settings/QuorvinSettings.h"

#include <typeinfo>
#include <sys/stat.h>

MuxBroadcastCommander::MuxBroadcastCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false), m_now([] { return std::time(nullptr); }) {
    m_commander_id = kCommanderId;
}

MuxBroadcastCommander::~MuxBroadcastCommander() {
    {
        std::lock_guard<std::mutex> lock(m_filesLock);
        m_recordedFiles.clear();
    }
    releaseChains();
}

// The order matters: the inputs are cut first so that nothing new enters, each worker is stopped
// before the links it follows are taken apart, and the targets are unregistered while their
// objects still exist. Does nothing when there are no profiles yet, so the first initialization
// can call it too.
void MuxBroadcastCommander::releaseChains() {
    MakeDisconnections();
    for (MuxBroadcastProfile& profile : m_profiles) {
        if (profile.queueThread->isWorkerRunning())
            profile.queueThread->TerminateThread(false);
        disconnectChain(profile);
        removeCommandTarget(profile.muxer.get());
        removeCommandTarget(profile.broadcaster.get());
        removeCommandTarget(profile.sink.get());
        removeCommandTarget(profile.queueThread.get());
    }
    m_profiles.clear();
}

void MuxBroadcastCommander::initialize() {
    CreateChilds();
    CommandTarget::initialize();
}

void MuxBroadcastCommander::CreateChilds() {
    InitializeBroadcastersList();
    AddBroadcasterTargets();
}

void MuxBroadcastCommander::InitializeBroadcastersList() {
    // The old chains go before new ones are made, so the list can be built again without leaving
    // their targets registered.
    releaseChains();

    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    std::vector<int> ids;
    if (store) {
        for (settings::SettingsLevelType id : store->GetAllMultiQualityProfiles())
            ids.push_back(id);
    }
    // One stored profile is enough for multi-quality mode. Without a settings store, or with an
    // empty one, a single chain under kSingleProfileId is built instead.
    m_multiQuality = !ids.empty();
    if (ids.empty())
        ids.push_back(kSingleProfileId);
    m_mainProfileIndex = 0;
    for (int id : ids) {
        MuxBroadcastProfile profile;
        profile.profileId = id;
        profile.muxer = std::make_shared<AudioVideoMuxerCommander>(this, "AudioVideoMuxerCommander");
        profile.broadcaster = std::make_shared<BroadcastCommander>(this, "BroadcastCommander");
        profile.sink = std::make_shared<SinkCommander>(this, "SinkCommander");
        profile.queueThread =
            std::make_shared<ThreadWrapperCommander>(this, "AudioVideoMixerThreadWrapperCommander", true);
        // The links inside a chain are the same at every start: made once, before the queue
        // thread runs, they never change under a packet that thread is passing on.
        profile.queueThread->m_commander_id = ThreadWrapperCommander::MuxerWrapperId;
        profile.queueThread->ConnectTo(*profile.muxer, 0, 0);
        profile.queueThread->ConnectTo(*profile.muxer, 1, 1);
        profile.muxer->ConnectTo(*profile.broadcaster, 0, 0);
        profile.muxer->ConnectTo(*profile.broadcaster, 1, 1);
        profile.broadcaster->ConnectTo(*profile.sink, BroadcastCommander::kReturnVideoPin, 0);
        profile.broadcaster->ConnectTo(*profile.sink, BroadcastCommander::kReturnAudioPin, 1);
        m_profiles.push_back(std::move(profile));
    }
}

// The base gets bare pointers while m_profiles holds the shared ones, so releaseChains() has to
// remove these before it clears the list.
void MuxBroadcastCommander::AddBroadcasterTargets() {
    for (MuxBroadcastProfile& profile : m_profiles) {
        addCommandTarget(profile.muxer.get());
        addCommandTarget(profile.broadcaster.get());
        addCommandTarget(profile.sink.get());
        addCommandTarget(profile.queueThread.get());
    }
}

// ---- Wiring -------------------------------------------------------------------------------------

void MuxBroadcastCommander::MakeConnections() {
    ConnectBroadcasters(*this, 0, 1, 2);
}

void MuxBroadcastCommander::MakeDisconnections() {
    DisconnectBroadcasters(*this);
}

// Gives each enabled profile its own pin pair and remembers it for routing. With pins 0 and 1,
// step 2 and three profiles of which the second is disabled, the first gets 0/1 and the third 2/3;
// the second uses up no pins and keeps its earlier numbers. m_wiredAny stays false when no profile
// was connected, which makes the start be refused.
void MuxBroadcastCommander::ConnectBroadcasters(CommandTarget& target, int videoPin, int audioPin, int step) {
    m_wiredAny = false;
    for (MuxBroadcastProfile& profile : m_profiles) {
        if (profile.enabled) {
            profile.videoPin = videoPin;
            profile.audioPin = audioPin;
            target.ConnectTo(*profile.queueThread, videoPin, 0);
            target.ConnectTo(*profile.queueThread, audioPin, 1);
            videoPin += step;
            audioPin += step;
            m_wiredAny = true;
        }
        // Single quality: only the first entry takes part.
        if (!m_multiQuality)
            break;
    }
}

// Goes through disabled profiles as well: a profile that was wired at the last start may have been
// switched off since, and its old link still has to go.
void MuxBroadcastCommander::DisconnectBroadcasters(CommandTarget& target) {
    for (MuxBroadcastProfile& profile : m_profiles) {
        target.Disconnect(profile.videoPin);
        target.Disconnect(profile.audioPin);
    }
}

// Mirrors the links made in InitializeBroadcastersList(); a link added there needs its counterpart
// here.
void MuxBroadcastCommander::disconnectChain(MuxBroadcastProfile& profile) {
    profile.queueThread->Disconnect(0);
    profile.queueThread->Disconnect(1);
    profile.muxer->Disconnect(0);
    profile.muxer->Disconnect(1);
    profile.broadcaster->Disconnect(BroadcastCommander::kReturnVideoPin);
    profile.broadcaster->Disconnect(BroadcastCommander::kReturnAudioPin);
}

// ---- Start --------------------------------------------------------------------------------------

void MuxBroadcastCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("MuxBroadcastCommander::onStartBroadcastCmd");
    {
        std::lock_guard<std::mutex> lock(m_filesLock);
        // The list covers one broadcast, so a new start begins it empty.
        m_recordedFiles.clear();
    }
    bool wired = false;
    {
        // Routing waits until the new wiring and the settings are complete; no packet is sent
        // while this is held.
        std::unique_lock<std::shared_mutex> lock(m_routingLock);
        // The mode comes before the wiring, which reads m_multiQuality and the enabled flags. The
        // old links are cut before ConnectBroadcasters() overwrites the pin numbers that are
        // needed to find them.
        CheckMultiQualityMode();
        MakeDisconnections();
        MakeConnections();
        // Copied while the lock is held, since the result is used after its release.
        wired = m_wiredAny;
        if (wired)
            SetBroadcasterSettings();
    }
    // The refusal is reported outside the lock, and the base hook below runs in either case.
    if (!wired)
        refuseStart();
    CommandTarget::OnStartCommandPacket(startPacket);
}

void MuxBroadcastCommander::refuseStart() {
    DebugLog("MuxBroadcastCommander: the selected quality level publishes none of the %d stream profiles, "
             "broadcast refused",
             int(m_profiles.size()));
    // The error is handed to the Qt thread as a command of its own; without root services only the
    // log tells of the refusal.
    RootServices* root = RootServices::of(this);
    if (!root)
        return;
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = ERROR_NO_STREAM_PROFILES;
    root->execCommandInQtThread(std::move(error));
}

// ---- Routing ------------------------------------------------------------------------------------

void MuxBroadcastCommander::count(int inputPin) {
    // Both receive methods count before their checks, so dropped packets are included. The pin
    // number is also the array index, which is why other pins are left out.
    if (inputPin == kVideoIn || inputPin == kAudioIn)
        m_received[size_t(inputPin)].fetch_add(1);
}

int MuxBroadcastCommander::receivedCount(int inputPin) const {
    if (inputPin != kVideoIn && inputPin != kAudioIn)
        return 0;
    return m_received[size_t(inputPin)].load();
}

// The caller must hold m_routingLock. A disabled profile gives -1 just as an unknown id does: with
// profile 3 enabled and 5 disabled, a packet for 5 has no target and is dropped.
int MuxBroadcastCommander::GetBroadcasterIndex(const Packet& packet) const {
    for (size_t index = 0; index < m_profiles.size(); ++index) {
        if (m_profiles[index].profileId == packet.profileId && m_profiles[index].enabled)
            return int(index);
    }
    return -1;
}

// The pointer leads into m_profiles, so it is good only until that list is rebuilt or cleared.
MuxBroadcastProfile* MuxBroadcastCommander::enabledProfile(int profileId) {
    for (MuxBroadcastProfile& profile : m_profiles) {
        if (profile.profileId == profileId && profile.enabled)
            return &profile;
    }
    return nullptr;
}

// Takes over the packet: each path from here on either deletes it or hands it to SendPacket().
void MuxBroadcastCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    count(inputPin);
    if (!isStarted()) {
        m_invalidCallLog.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)",
                      typeid(this).name()); // the pointer type's name, "P21MuxBroadcastCommander"
        delete packet;
        return;
    }
    if (inputPin == kVideoIn && packet->kind != Packet::VideoFrameKind) {
        m_wrongKindLog.log("MuxBroadcastCommander::ReceivePacket ERROR packet is not video");
        delete packet;
        return;
    }
    if (inputPin == kAudioIn && packet->kind != Packet::AudioFrameKind) {
        m_wrongKindLog.log("MuxBroadcastCommander::ReceivePacket ERROR packet is not audio");
        delete packet;
        return;
    }
    // Shared, so video and audio can be routed at the same time and wait only for a start that is
    // changing the wiring.
    std::shared_lock<std::shared_mutex> lock(m_routingLock);
    int outputPin = inputPin;
    if ((inputPin == kVideoIn || inputPin == kAudioIn) && m_multiQuality) {
        const int index = GetBroadcasterIndex(*packet);
        if (index < 0) {
            m_invalidProfileLog.log("MuxBroadcastCommander: *** invalid profile index *** (profile %d)",
                                    int(packet->profileId));
            delete packet;
            return;
        }
        const MuxBroadcastProfile& profile = m_profiles[size_t(index)];
        // The input pin selects the half of the pair: audio for a profile wired to 2/3 arrives on
        // 1 and leaves on 3. In single quality the input number is used as it is, because the one
        // chain is wired to 0/1.
        outputPin = inputPin == kVideoIn ? profile.videoPin : profile.audioPin;
    }
    SendPacket(packet, outputPin);
}

void MuxBroadcastCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    count(inputPin);
    if (packet->kind != Packet::CommandPacketKind) {
        delete packet;
        return;
    }
    auto* command = static_cast<CommandPacket*>(packet);
    if (command->code == CommandPacket::Start) {
        DebugLog("%s:: Start Packet", name());
        // The hook must run before the shared lock below is taken: OnStartCommandPacket() takes
        // the same lock exclusively, and a thread already holding it would block itself. The start
        // packet is sent after the hook and so travels through the new wiring.
        if (takeStartHook())
            OnStartCommandPacket(packet);
    } else if (command->code == CommandPacket::Stop) {
        DebugLog("%s:: Stop Packet", name());
        // The links stay in place at a stop, since the stop packet itself still has to pass down
        // the chains.
        if (takeStopHook())
            CommandTarget::OnStopCommandPacket();
    }
    std::shared_lock<std::shared_mutex> lock(m_routingLock);
    if ((inputPin == kVideoIn || inputPin == kAudioIn) && m_multiQuality) {
        // The packet now belongs to the called method, so it must not be touched after this.
        SendCommandPacketToAllBroadcasters(command, inputPin == kVideoIn);
        return;
    }
    SendPacket(packet, inputPin);
}

// The first enabled profile gets the original packet and each further one a copy: three enabled
// profiles make two copies. The original goes out last because SendPacket() gives it away, and the
// copies still need its fields. The caller holds m_routingLock.
void MuxBroadcastCommander::SendCommandPacketToAllBroadcasters(CommandPacket* packet, bool video) {
    MuxBroadcastProfile* first = nullptr;
    for (MuxBroadcastProfile& profile : m_profiles) {
        if (!profile.enabled)
            continue;
        if (!first) {
            first = &profile;
            continue;
        }
        // The fields are copied one by one, so a new field of CommandPacket has to be added here
        // to reach the other chains. Time, id and profile id are set afresh for the copy.
        auto* copy = new CommandPacket(packet->code);
        copy->waitForFrame = packet->waitForFrame;
        copy->takeNewest = packet->takeNewest;
        copy->reservedFlag = packet->reservedFlag;
        copy->reservedInteger = packet->reservedInteger;
        copy->dropFactor = packet->dropFactor;
        copy->reservedIndex = packet->reservedIndex;
        copy->text1 = packet->text1;
        copy->text2 = packet->text2;
        copy->unscaled = packet->unscaled;
        copy->time = GetSystemTimeMillisec();
        copy->id = 0;
        copy->profileId = profile.profileId;
        SendPacket(copy, video ? profile.videoPin : profile.audioPin);
    }
    // With no enabled profile nobody takes the packet, so it ends here.
    if (!first) {
        delete packet;
        return;
    }
    packet->profileId = first->profileId;
    SendPacket(packet, video ? first->videoPin : first->audioPin);
}

// ---- Commands -----------------------------------------------------------------------------------

void MuxBroadcastCommander::execCommand(Command* command) {
    switch (command->type()) {
    // This command and the next concern one profile, so in multi-quality mode they go to that
    // profile's broadcaster alone instead of through the base.
    case InitRTMPWriterCmd::kTypeId:
        logHandlerEnter(command);
        RedirectInitRTMPWriterCmd(command, static_cast<InitRTMPWriterCmd*>(command)->profileId);
        logHandlerLeave(command);
        return;
    case SendSpsPpsCmd::kTypeId:
        logHandlerEnter(command);
        RedirectSendSpsPpsCmd(command, static_cast<SendSpsPpsCmd*>(command)->profileId);
        logHandlerLeave(command);
        return;
    case LocalFileNameCmd::kTypeId:
        logHandlerEnter(command);
        onLocalFileNameCmd(command);
        logHandlerLeave(command);
        return;
    case RenameLocalFileCmd::kTypeId:
        logHandlerEnter(command);
        onRenameLocalFileCmd(command);
        logHandlerLeave(command);
        return;
    case ForceResetCommanderOnStuckCmd::kTypeId:
        // A wrapper that belongs to none of these chains is left to the base handling below.
        if (resetStuckChain(command))
            return;
        break;
    default:
        break;
    }
    CommandTarget::execCommand(command);
}

void MuxBroadcastCommander::RedirectSendSpsPpsCmd(Command* command, int profileId) {
    std::shared_lock<std::shared_mutex> lock(m_routingLock);
    if (!m_multiQuality) {
        // Single quality needs no profile lookup, so the lock is released before the base runs
        // handlers of its own.
        lock.unlock();
        CommandTarget::execCommand(command);
        return;
    }
    // A command for an unknown or disabled profile is dropped. The shared lock is held during the
    // call, so the broadcaster's handler must not lead to code that takes m_routingLock
    // exclusively.
    if (MuxBroadcastProfile* profile = enabledProfile(profileId))
        profile->broadcaster->execCommand(command);
}

void MuxBroadcastCommander::RedirectInitRTMPWriterCmd(Command* command, int profileId) {
    RedirectSendSpsPpsCmd(command, profileId);
}

// Finds the chain by the address of its queue thread and resets that chain only, leaving the other
// profiles running. Returns false for a null or foreign wrapper, which tells execCommand() to pass
// the command on.
bool MuxBroadcastCommander::resetStuckChain(Command* command) {
    const CommandTarget* wrapper = static_cast<ForceResetCommanderOnStuckCmd*>(command)->stuckWrapper;
    if (!wrapper)
        return false;
    for (MuxBroadcastProfile& profile : m_profiles) {
        if (profile.queueThread.get() != wrapper)
            continue;
        DebugLog("MuxBroadcastCommander: reset of the stuck chain of profile %d", profile.profileId);
        // Executed once for the whole chain, before its four members get the command; the queue
        // thread comes last.
        command->execute();
        profile.muxer->execCommand(command);
        profile.broadcaster->execCommand(command);
        profile.sink->execCommand(command);
        profile.queueThread->execCommand(command);
        return true;
    }
    return false;
}

// ---- Recorded files -----------------------------------------------------------------------------

std::vector<LocalFileName> MuxBroadcastCommander::recordedFiles() const {
    std::lock_guard<std::mutex> lock(m_filesLock);
    // Returns a copy made under the lock, so the caller can walk it while new files are being
    // added.
    return m_recordedFiles;
}

void MuxBroadcastCommander::onLocalFileNameCmd(Command* command) {
    auto* opened = static_cast<LocalFileNameCmd*>(command);
    LocalFileName file;
    // Only the file name part is assigned through the base class reference; the level is carried
    // separately by the command.
    static_cast<Mp4FileName&>(file) = opened->fileName;
    file.level = opened->level;
    std::lock_guard<std::mutex> lock(m_filesLock);
    m_recordedFiles.push_back(std::move(file));
}

void MuxBroadcastCommander::onRenameLocalFileCmd(Command* command) {
    const std::string given = static_cast<RenameLocalFileCmd*>(command)->name.toStdString();
    if (given.empty())
        return;
    // The user's text becomes one path component, never a way out of the recording folder.
    const std::string prefix = RecordingPaths::SafeComponent(given);
    std::lock_guard<std::mutex> lock(m_filesLock);
    for (LocalFileName& file : m_recordedFiles) {
        const std::string oldName = file.fullName;
        const std::string oldPrefix = file.prefix;
        // Chunks keep their names. Their full name then equals the old one, and the check below
        // skips them.
        if (!file.isChunk) {
            file.prefix = prefix;
            file.BuildFullName();
        }
        struct stat info {};
        // Nothing is moved when the name did not change or no file exists under the old one; in
        // the second case the entry keeps its new name.
        if (file.fullName == oldName || ::stat(oldName.c_str(), &info) != 0)
            continue;
        const std::string renamed = RecordingPaths::RenameUnique(oldName, file.fullName);
        if (renamed.empty()) {
            // Still under its old name on disk: the list says so too.
            file.fullName = oldName;
            file.prefix = oldPrefix;
            continue;
        }
        // The name returned by the rename is stored, not the requested one, as the two may differ.
        file.fullName = renamed;
        DebugLog("MuxBroadcastCommander: recording %s renamed to %s", oldName, renamed);
    }
}
