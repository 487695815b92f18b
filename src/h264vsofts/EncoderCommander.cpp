/*
 * Routes a broadcast's video and audio packets to a set of encoders and keeps that set matched to
 * the settings. initialize builds the records; a start packet then has them unwired, rebuilt if
 * stale, given their settings and wired again before the packet itself is sent on. Routing
 * afterwards relies on what that start left behind: m_perProfile, the enabled flag and outputPin
 * of the records, and m_connectedAudio. A packet received here is owned here until it is sent, so
 * a path either sends it or deletes it, and copies are taken before the original goes out.
 */
#include "h264vsofts/EncoderCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/ThreadWrapperCommander.h"
#include "Control/VideoFrame.h"
#include "ImageProcessing/ColordepthConvert.h"
#include "h264vsofts/CommandPacketCopy.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "h264vsofts/MP3EncoderCommander.h"
#include "settings/QuorvinSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kConnectAudioGrabberId = 164; // no command class carries this id

// Empty without settings or without multi-quality lists. Callers then fall back to a single
// LEVEL_CUSTOM record.
std::vector<int> profileUnion(settings::QuorvinSettings* root) {
    std::vector<int> ids;
    if (root) {
        for (settings::SettingsLevelType level : root->GetAllMultiQualityProfiles())
            ids.push_back(level);
    }
    return ids;
}

bool parallelStream(settings::QuorvinSettings* root) {
    return root && root->GetGlobal()->GetItemValue("parallel_stream").ToBool(false);
}

// A whole copy: header and samples, from the pool the source came from.
AudioFrame* copyOf(const AudioFrame& source) {
    // A source that owns its allocator does not share it: the copy is then made with a null
    // allocator, otherwise with the source's.
    AudioFrame* copy = source.Copy(int(source.length), source.ownsAllocator() ? nullptr : source.allocator);
    copy->sourceType = source.sourceType;
    // Without a buffer of the same length nothing is copied, and length 0 keeps the frame from
    // announcing samples it does not hold.
    if (copy->data && source.data && copy->length == source.length)
        std::memcpy(copy->data, source.data, source.length);
    else
        copy->length = 0;
    return copy;
}

} // namespace

// Passes what the encoders send, on their threads, out on the fan-out's output of the same number.
class EncoderCommander::EncodedReturn : public CommandTarget {
public:
    explicit EncodedReturn(EncoderCommander& owner)
        : CommandTarget(nullptr, "EncoderCommander"), m_owner(owner) {}
    void ReceivePacket(Packet* packet, int inputPin) override { m_owner.SendPacket(packet, inputPin); }
    void ReceiveCommandPacket(Packet* packet, int inputPin) override { m_owner.SendPacket(packet, inputPin); }

private:
    EncoderCommander& m_owner;
};

EncoderCommander::EncoderCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_return(std::make_unique<EncodedReturn>(*this)) {
    DebugLog("Creating EncoderCommander");
    m_commander_id = kKind;
    DebugLog("Creating EncoderCommander Done");
}

// The lists must go here, in the body: m_return is declared after them and so would be destroyed
// before them, while the encoders are still connected to that relay.
EncoderCommander::~EncoderCommander() {
    releaseLists();
}

// The first record's pin; -1 (the packet is dropped) while it is not wired, so nothing loops back
// through output 0.
int EncoderCommander::firstVideoPin() const {
    // An unwired record holds 0, which is below kVideoPin (6), so the test also catches a record
    // that was never enabled.
    return !m_videoEncoders.empty() && m_videoEncoders.front()->outputPin >= kVideoPin
               ? m_videoEncoders.front()->outputPin
               : -1;
}

// Null when there are no settings; callers test for it. The cast lets const methods such as
// listsStale use the lookup.
settings::QuorvinSettings* EncoderCommander::settingsRoot() const {
    return encoderroot::settings(const_cast<EncoderCommander*>(this));
}

// Works in two passes over both lists: first the running wrappers are terminated and the targets
// taken out of the tree, and only then are objects destroyed. The tree holds plain pointers, so a
// target must be removed before its record lets go of it.
void EncoderCommander::releaseLists() {
    for (auto& record : m_audioEncoders) {
        if (record->wrapper && record->wrapper->isRunning())
            record->wrapper->TerminateThread(false);
        removeCommandTarget(record->wrapper.get());
        removeCommandTarget(record->encoder.get());
    }
    for (auto& record : m_videoEncoders) {
        if (record->wrapper && record->wrapper->isRunning())
            record->wrapper->TerminateThread(false);
        removeCommandTarget(record->wrapper.get());
        removeCommandTarget(record->encoder.get());
    }
    for (auto& record : m_audioEncoders) {
        record->encoder.reset();
        record->wrapper.reset();
    }
    for (auto& record : m_videoEncoders) {
        record->wrapper.reset();
        record->encoder.reset();
    }
    m_audioEncoders.clear();
    m_videoEncoders.clear();
    m_connectedAudio = 0;
}

// The lists are built and added before the base class initializes. Encoders made later, in
// OnStartCommandPacket, come too late for this call and are initialized there one by one.
void EncoderCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = encoderroot::translate(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Encoder"));
    encoderroot::execute(this, progress);
    InitializeEncodersList();
    InitializeAudioEncodersList();
    AddTargets();
    CommandTarget::initialize();
}

void EncoderCommander::InitializeEncodersList() {
    settings::QuorvinSettings* root = settingsRoot();
    std::vector<int> profiles = profileUnion(root);
    // Remembered before the fallback below replaces an empty list. Storing {LEVEL_CUSTOM} instead
    // would differ from the empty union at the next start and make listsStale answer true each
    // time.
    m_builtUnion = profiles;
    m_builtParallel = parallelStream(root);
    m_perProfile = !m_builtParallel && !profiles.empty();
    // A parallel stream needs one video encoder however many profiles exist: with three profiles
    // in the union this makes one record here, while the audio list still gets three.
    if (!m_perProfile)
        profiles = {settings::LEVEL_CUSTOM};
    for (int profile : profiles) {
        auto record = std::make_unique<VideoEncoders>();
        record->encoder = std::make_shared<H264vSoftsEncoderCommander>(this, "H264vSoftsEncoderCommander");
        record->wrapper =
            std::make_shared<ThreadWrapperCommander>(this, "EncoderThreadWrapperCommander", true);
        // No video wrapper carries the video encoder id yet; ConnectEncoders gives it to the main
        // record once a start has decided which one that is.
        record->wrapper->m_commander_id = ThreadWrapperCommander::UnusedWrapperId;
        record->profileId = profile;
        m_videoEncoders.push_back(std::move(record));
    }
    m_listsBuilt = true;
}

// Unlike the video list this one does not look at parallel_stream. The records get no profile
// here: ConnectAudioEncoders assigns profiles by position at each start.
void EncoderCommander::InitializeAudioEncodersList() {
    std::vector<int> profiles = profileUnion(settingsRoot());
    // Without any multi-quality list one default record serves the single level.
    if (profiles.empty())
        profiles = {settings::LEVEL_CUSTOM};
    for (size_t i = 0; i < profiles.size(); ++i) {
        auto record = std::make_unique<AudioEncoder>();
        record->encoder = std::make_shared<MP3EncoderCommander>(this, "MP3EncoderCommander");
        // Has to be set before the lists are built; encoders that already exist are not touched by
        // a later factory.
        if (m_conversionFactory)
            record->encoder->setConversionFactory(m_conversionFactory);
        record->wrapper =
            std::make_shared<ThreadWrapperCommander>(this, "EncoderThreadWrapperCommander", true);
        record->wrapper->m_commander_id = ThreadWrapperCommander::AudioEncoderWrapperId;
        m_audioEncoders.push_back(std::move(record));
    }
}

// Only raw pointers are handed over; the records stay the owners, and releaseLists takes the
// targets out again.
void EncoderCommander::AddTargets() {
    for (auto& record : m_videoEncoders) {
        addCommandTarget(record->wrapper.get());
        addCommandTarget(record->encoder.get());
    }
    for (auto& record : m_audioEncoders) {
        addCommandTarget(record->wrapper.get());
        addCommandTarget(record->encoder.get());
    }
}

// False until the lists were built once. The union is compared element by element, so the same
// profiles in another order also count as a change.
bool EncoderCommander::listsStale() const {
    settings::QuorvinSettings* root = settingsRoot();
    return m_listsBuilt && (profileUnion(root) != m_builtUnion || parallelStream(root) != m_builtParallel);
}

// The audio grabber's command leaves only its log entries here, and like any other command it
// still goes on to the base class.
void EncoderCommander::execCommand(Command* command) {
    if (command && command->type() == kConnectAudioGrabberId) {
        logHandlerEnter(command);
        logHandlerLeave(command); // onConnectAudioGrabberCmd: nothing to do
    }
    CommandTarget::execCommand(command);
}

// Index of the first enabled record with the frame's profile, or -1. A record whose profile
// matches but which the current level does not use is passed over, so ReceivePacket drops such a
// frame.
int EncoderCommander::GetEncoderIndex(const VideoFrame* frame) const {
    for (size_t i = 0; i < m_videoEncoders.size(); ++i) {
        if (m_videoEncoders[i]->enabled && m_videoEncoders[i]->profileId == frame->profileId)
            return int(i);
    }
    return -1;
}

// Both flags are tested because ApplyProfiles skips a disabled record before it recomputes main,
// which may leave an old true there. Several profiles can have the level's size; the first in list
// order is answered.
int EncoderCommander::GetMainEncoderIndex() const {
    for (size_t i = 0; i < m_videoEncoders.size(); ++i) {
        if (m_videoEncoders[i]->enabled && m_videoEncoders[i]->main)
            return int(i);
    }
    return -1;
}

// Runs before ReceiveCommandPacket forwards the start packet, so the packet already travels over
// the new wiring to encoders that have their settings.
void EncoderCommander::OnStartCommandPacket(Packet* startPacket) {
    CommandTarget::OnStartCommandPacket(startPacket);
    DebugLog("EncoderCommander::OnStartCommandPacket");
    settings::QuorvinSettings* root = settingsRoot();
    // Comes first, while the records of the previous broadcast still exist and m_connectedAudio
    // still tells how many audio encoders were wired; releaseLists clears both.
    MakeDisconnections();
    if (listsStale()) {
        DebugLog(
            "EncoderCommander: the profile lists changed since the encoders were made; making them anew");
        releaseLists();
        InitializeEncodersList();
        InitializeAudioEncodersList();
        AddTargets();
        // The commander itself was initialized long before, so the new wrappers and encoders are
        // initialized by hand, after they have joined the tree.
        for (auto& record : m_videoEncoders) {
            record->wrapper->initialize();
            record->encoder->initialize();
        }
        for (auto& record : m_audioEncoders) {
            record->wrapper->initialize();
            record->encoder->initialize();
        }
    }
    // m_multiQuality depends on the level alone, not on parallel_stream. With a parallel stream,
    // video therefore takes the single-encoder branch while audio still gets an encoder per
    // profile.
    const int level = root ? root->GetCurrentSettingsLevel() : settings::LEVEL_CUSTOM;
    m_multiQuality = settings::QuorvinSettings::IsMultiQualityLevel(level);
    if (m_multiQuality && !parallelStream(root)) {
        m_perProfile = true;
        ApplyProfiles();
    } else if (!m_videoEncoders.empty() && root) {
        m_perProfile = false;
        VideoEncoders& first = *m_videoEncoders.front();
        // Records start out disabled and ConnectEncoders skips disabled ones, so without this the
        // single stream would have no encoder.
        first.main = true;
        first.enabled = true;
        auto general = root->GetGeneralLevel();
        auto h264 = root->GetH264Level();
        TryToApplyVideoSettingsCmd query;
        query.width = general->Widget_width();
        query.height = general->Widget_height();
        query.fps = general->Frames_per_second();
        query.vbr = h264->GetItemValue("vbr").ToBool(false);
        query.videoBitrate = int(h264->GetItemValue("video_bitrate").ToInt(0));
        query.qualityOrCpu = int(general->GetItemValue("quality_or_cpu").ToInt(0));
        query.keyFramesEvery = int(general->GetItemValue("keyFramesEvery").ToInt(0));
        query.highProfile = h264->GetItemValue("high_profile").ToBool(false);
        query.fastRc = h264->GetItemValue("fast_rc").ToBool(false);
        // The out fields start as the requested values: one that no handler changes comes back as
        // asked, and the apply command below can read the out fields without checking for an
        // answer.
        query.outWidth = query.width;
        query.outHeight = query.height;
        query.outFps = query.fps;
        query.outVbr = query.vbr;
        query.outVideoBitrate = query.videoBitrate;
        query.outQualityOrCpu = query.qualityOrCpu;
        query.outKeyFramesEvery = query.keyFramesEvery;
        query.outHighProfile = query.highProfile;
        query.outFastRc = query.fastRc;
        encoderroot::execute(this, query);
        ApplyVideoSettingsCmd apply;
        apply.width = query.outWidth;
        apply.height = query.outHeight;
        apply.fps = query.outFps;
        apply.vbr = query.outVbr;
        apply.videoBitrate = query.outVideoBitrate;
        apply.qualityOrCpu = query.outQualityOrCpu;
        apply.keyFramesEvery = query.outKeyFramesEvery;
        apply.highProfile = query.outHighProfile;
        apply.fastRc = query.outFastRc;
        encoderroot::execute(this, apply);
        SetEncoderProfileCmd profile;
        profile.profileId = level;
        profile.isMainProfile = true;
        encoderroot::execute(this, profile);
    }
    MakeConnections();
    m_started = true;
    m_debugImageCounter = 0;
    startDebugImages();
}

// Enables the records whose profile belongs to the current level and negotiates settings for each
// of them. It must run before ConnectEncoders, which reads enabled and main.
void EncoderCommander::ApplyProfiles() {
    settings::QuorvinSettings* root = settingsRoot();
    if (!root)
        return;
    const int level = root->GetCurrentSettingsLevel();
    auto levelGeneral = root->GetGeneralLevel();
    const int levelWidth = levelGeneral->Widget_width();
    const int levelHeight = levelGeneral->Widget_height();
    const std::vector<settings::SettingsLevelType> profiles = root->GetMultiQualityProfiles(level);
    for (auto& recordPtr : m_videoEncoders) {
        VideoEncoders& r = *recordPtr;
        // A disabled record keeps its old settings; it is left unwired and gets no frames.
        r.enabled = std::find(profiles.begin(), profiles.end(), r.profileId) != profiles.end();
        if (!r.enabled)
            continue;
        auto general = root->GetGeneralLevel(r.profileId);
        auto h264 = root->GetH264Level(r.profileId);
        r.width = general->Widget_width();
        r.height = general->Widget_height();
        r.fps = general->Frames_per_second();
        r.qualityOrCpu = int(general->GetItemValue("quality_or_cpu").ToInt(0));
        r.keyFramesEvery = int(general->GetItemValue("keyFramesEvery").ToInt(0));
        r.vbr = h264->GetItemValue("vbr").ToBool(false);
        r.videoBitrate = int(h264->GetItemValue("video_bitrate").ToInt(0));
        r.highProfile = h264->GetItemValue("high_profile").ToBool(false);
        r.fastRc = h264->GetItemValue("fast_rc").ToBool(false);
        // The main encoder is the one with the level's own picture size, compared before the query
        // below can alter r.width and r.height. With a level of 1280x720 and profiles of 1280x720
        // and 640x360, the first is main.
        r.main = r.width == levelWidth && r.height == levelHeight;
        r.wrapper->m_commander_id =
            r.main ? ThreadWrapperCommander::VideoEncoderWrapperId : ThreadWrapperCommander::UnusedWrapperId;

        TryToApplyVideoSettingsCmd query;
        query.width = query.outWidth = r.width;
        query.height = query.outHeight = r.height;
        query.fps = query.outFps = r.fps;
        query.vbr = query.outVbr = r.vbr;
        query.videoBitrate = query.outVideoBitrate = r.videoBitrate;
        query.qualityOrCpu = query.outQualityOrCpu = r.qualityOrCpu;
        query.keyFramesEvery = query.outKeyFramesEvery = r.keyFramesEvery;
        query.highProfile = query.outHighProfile = r.highProfile;
        query.fastRc = query.outFastRc = r.fastRc;
        // Sent straight to this record's encoder, not through encoderroot::execute as for a single
        // stream, because each encoder gets values of its own.
        r.encoder->execCommand(&query);
        // From here the record holds what the encoder answered rather than what the settings asked
        // for, and this is what is applied.
        r.width = query.outWidth;
        r.height = query.outHeight;
        r.fps = query.outFps;
        r.vbr = query.outVbr;
        r.videoBitrate = query.outVideoBitrate;
        r.qualityOrCpu = query.outQualityOrCpu;
        r.keyFramesEvery = query.outKeyFramesEvery;
        r.highProfile = query.outHighProfile;
        r.fastRc = query.outFastRc;

        ApplyVideoSettingsCmd apply;
        apply.width = r.width;
        apply.height = r.height;
        apply.fps = r.fps;
        apply.vbr = r.vbr;
        apply.videoBitrate = r.videoBitrate;
        apply.qualityOrCpu = r.qualityOrCpu;
        apply.keyFramesEvery = r.keyFramesEvery;
        apply.highProfile = r.highProfile;
        apply.fastRc = r.fastRc;
        apply.nonMobileProfile = r.profileId != settings::LEVEL_MOBILE;
        r.encoder->execCommand(&apply);
        SetEncoderProfileCmd profile;
        profile.profileId = r.profileId;
        profile.isMainProfile = r.main;
        r.encoder->execCommand(&profile);
    }
}

// The wiring is left in place: the stop packet is forwarded after this returns and still needs it.
// The next start takes it down.
void EncoderCommander::OnStopCommandPacket() {
    DebugLog("EncoderCommander::OnStopCommandPacket() enter");
    m_started = false;
    CommandTarget::OnStopCommandPacket();
    DebugLog("EncoderCommander::OnStopCommandPacket() leave");
}

// Output 0 is joined to the commander's own input 6, which makes the loop for video. Video encoder
// outputs count up from 6 and audio outputs from 20, which leaves room for 14 live video encoders.
void EncoderCommander::MakeConnections() {
    ConnectTo(*this, 0, kVideoPin);
    ConnectEncoders(kVideoPin);
    ConnectAudioEncoders(kFirstAudioPin);
}

void EncoderCommander::MakeDisconnections() {
    Disconnect(0);
    DisconnectEncoders(kVideoPin);
    DisconnectAudioEncoders(kFirstAudioPin);
}

// Wires each live encoder as output pin, wrapper, encoder, relay input 1. Pins are given to
// enabled records only and without gaps: with records 0 and 2 enabled they get pins 6 and 7.
// Senders must therefore use outputPin and not compute a pin from the index.
void EncoderCommander::ConnectEncoders(int firstPin) {
    int pin = firstPin;
    // Records other than the first may still be enabled from an earlier multi-quality broadcast; a
    // single stream must not wire them.
    const size_t count = m_perProfile ? m_videoEncoders.size() : std::min<size_t>(1, m_videoEncoders.size());
    for (size_t i = 0; i < count; ++i) {
        VideoEncoders& r = *m_videoEncoders[i];
        if (!r.enabled)
            continue;
        ConnectTo(*r.wrapper, pin, 0);
        r.wrapper->ConnectTo(*r.encoder, 0, 0);
        r.wrapper->m_commander_id =
            r.main ? ThreadWrapperCommander::VideoEncoderWrapperId : ThreadWrapperCommander::UnusedWrapperId;
        r.encoder->ConnectTo(*m_return, 0, kEncodedVideoIn);
        r.outputPin = pin;
        ++pin;
    }
}

// Pairs the level's profiles with the encoders by position, so the connected records are the first
// m_connectedAudio ones, which the sending and disconnecting loops rely on. Two profiles and three
// records give pins 20 and 21 and leave the third record unwired. Profiles beyond the number of
// records get no encoder.
void EncoderCommander::ConnectAudioEncoders(int firstPin) {
    settings::QuorvinSettings* root = settingsRoot();
    std::vector<int> profiles;
    const int level = root ? root->GetCurrentSettingsLevel() : settings::LEVEL_CUSTOM;
    if (m_multiQuality && root) {
        for (settings::SettingsLevelType p : root->GetMultiQualityProfiles(level))
            profiles.push_back(p);
    } else {
        profiles.push_back(level);
    }
    m_connectedAudio = 0;
    for (size_t j = 0; j < profiles.size() && j < m_audioEncoders.size(); ++j) {
        AudioEncoder& r = *m_audioEncoders[j];
        r.connected = true;
        r.outputPin = firstPin + int(j);
        r.profileId = profiles[j];
        // Audio passes its wrapper on pin 1, where video uses pin 0; DisconnectAudioEncoders has
        // to name the same pin.
        ConnectTo(*r.wrapper, r.outputPin, 1);
        r.wrapper->ConnectTo(*r.encoder, 1, 0);
        r.encoder->ConnectTo(*m_return, 0, kEncodedAudioIn);
        ++m_connectedAudio;
    }
}

void EncoderCommander::DisconnectEncoders(int firstPin) {
    for (size_t i = 0; i < m_videoEncoders.size(); ++i) {
        VideoEncoders& r = *m_videoEncoders[i];
        // The pin comes from the index, not from outputPin. Live pins are packed from firstPin and
        // are no more than the records, so walking all records covers each pin in use.
        Disconnect(firstPin + int(i));
        r.wrapper->Disconnect(0);
        r.encoder->Disconnect(0);
        // Zero marks the record as unwired for firstVideoPin and SendToAllEncoders.
        r.outputPin = 0;
    }
}

// Visits only the records that the last ConnectAudioEncoders wired, so m_connectedAudio must still
// hold that count.
void EncoderCommander::DisconnectAudioEncoders(int firstPin) {
    for (int i = 0; i < m_connectedAudio && i < int(m_audioEncoders.size()); ++i) {
        AudioEncoder& r = *m_audioEncoders[size_t(i)];
        r.connected = false;
        r.outputPin = -1;
        Disconnect(firstPin + i);
        r.wrapper->Disconnect(1);
        r.encoder->Disconnect(0);
    }
    m_connectedAudio = 0;
}

// Takes ownership of the packet. A video frame passes twice: from pin 0 it falls through to the
// last line, leaves on output 0, and comes back on pin 6 to be routed to an encoder.
void EncoderCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (packet->kind == Packet::SyncPacketKind) {
        delete packet;
        return;
    }
    if (inputPin == kVideoPin) {
        auto* frame = dynamic_cast<VideoFrame*>(packet);
        if (!frame) {
            DebugLog("EncoderCommander::ReceivePacket: Error packet is not video");
            delete packet;
            return;
        }
        // Done while the frame is still owned here; after SendPacket it must not be read.
        if (m_debugSaving)
            SaveDebugImage(*frame);
        // A single stream ignores the frame's profile: whatever arrives goes to the first encoder.
        if (!m_perProfile) {
            SendPacket(frame, firstVideoPin());
            return;
        }
        const int index = GetEncoderIndex(frame);
        if (index < 0) {
            // Could otherwise repeat for each frame of an unserved profile, hence the rate-limited
            // log.
            m_noEncoderLog.log("EncoderCommander::ReceivePacket ERROR encoders index = -1");
            delete frame;
            return;
        }
        SendPacket(frame, m_videoEncoders[size_t(index)]->outputPin);
        return;
    }
    if (inputPin == kAudioIn) {
        if (packet->kind != Packet::AudioFrameKind) {
            DebugLog("EncoderCommander::ReceivePacket: Error packet is not audio");
            delete packet;
            return;
        }
        SendToAllAudioEncoders(packet);
        return;
    }
    if (inputPin == 5) {
        delete packet;
        return;
    }
    // Pins without a rule of their own keep their number, so pin 0 leads to output 0 and into the
    // loop.
    SendPacket(packet, inputPin);
}

// Runs the start or stop hook first and forwards the packet second. A video start shows up on pin
// 0 and again on pin 6, and audio brings its own on pin 2; takeStartHook decides which of them
// runs the hook.
void EncoderCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (packet->kind == Packet::CommandPacketKind) {
        const int code = static_cast<CommandPacket*>(packet)->code;
        if (code == CommandPacket::Start) {
            DebugLog("%s:: Start Packet (%d)", name(), startCounter());
            if (takeStartHook())
                OnStartCommandPacket(packet);
        } else if (code == CommandPacket::Stop) {
            DebugLog("%s:: Stop Packet (%d)", name(), startCounter());
            if (takeStopHook())
                OnStopCommandPacket();
        }
    }
    if (inputPin == 5) {
        delete packet;
    } else if (inputPin == kVideoPin && m_perProfile && packet->kind == Packet::CommandPacketKind) {
        SendToAllEncoders(static_cast<CommandPacket*>(packet));
    } else if (inputPin == kAudioIn) {
        SendToAllAudioEncoders(packet);
    } else if (inputPin == kVideoPin) {
        SendPacket(packet, firstVideoPin());
    } else {
        SendPacket(packet, inputPin);
    }
}

// The original goes out last, to the first target, because the copies are read from it and it is
// no longer ours once sent.
void EncoderCommander::SendToAllEncoders(CommandPacket* packet) {
    std::vector<VideoEncoders*> targets;
    for (auto& record : m_videoEncoders) {
        if (record->enabled && record->outputPin > 0)
            targets.push_back(record.get());
    }
    if (targets.empty()) {
        delete packet;
        return;
    }
    for (size_t i = 1; i < targets.size(); ++i)
        SendPacket(copyOf(*packet), targets[i]->outputPin);
    SendPacket(packet, targets.front()->outputPin);
}

// With n encoders, n - 1 copies are made and the last encoder gets the original: for three, copies
// go to pins 20 and 21 and the original to 22. With no encoder connected the packet is deleted.
void EncoderCommander::SendToAllAudioEncoders(Packet* packet) {
    const int n = std::min(m_connectedAudio, int(m_audioEncoders.size()));
    if (n == 0) {
        delete packet;
        return;
    }
    for (int i = 0; i < n - 1; ++i) {
        Packet* copy = nullptr;
        if (packet->kind == Packet::AudioFrameKind)
            copy = copyOf(*static_cast<AudioFrame*>(packet));
        else if (packet->kind == Packet::CommandPacketKind)
            copy = copyOf(*static_cast<CommandPacket*>(packet));
        // A packet that is neither an audio frame nor a command has no copy here and reaches only
        // the last encoder.
        if (!copy)
            continue;
        copy->profileId = m_audioEncoders[size_t(i)]->profileId;
        SendPacket(copy, m_audioEncoders[size_t(i)]->outputPin);
    }
    AudioEncoder& last = *m_audioEncoders[size_t(n - 1)];
    // Stamped only after the loop, since the copies are taken from this packet.
    packet->profileId = last.profileId;
    SendPacket(packet, last.outputPin);
}

// An empty folder setting turns picture saving off. Runs at each start, so each broadcast gets a
// folder named by its start time and may log one write failure again.
void EncoderCommander::startDebugImages() {
    settings::QuorvinSettings* root = settingsRoot();
    m_debugFolder = root ? root->GetGlobal()->GetItemContent("image_debug_folder") : std::string();
    m_debugSaving = !m_debugFolder.empty();
    m_debugFailureLogged = false;
    if (!m_debugSaving)
        return;
    m_debugFolder += "/";
    DebugLog("EncoderCommander::OnStartCommandPacket Debug image saving Enable to (%s)", m_debugFolder);
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = now.toString("'jpeg_'yyyyMMdd-hhmmss");
    const std::string sub = m_debugFolder + name.toStdString();
    // If the folder cannot be made, for instance because it already exists, pictures go straight
    // into the configured folder. The path ends in a slash either way.
    if (::mkdir(sub.c_str(), 0700) == 0)
        m_debugFolder = sub + "/";
}

void EncoderCommander::SaveDebugImage(const VideoFrame& frame) {
    if (frame.format != VideoFrame::YUV12 || frame.width <= 0 || frame.height <= 0 || !frame.data)
        return;
    const int stride = frame.bytesPerLine > 0 ? frame.bytesPerLine : frame.width;
    // One full luma plane and two quarter-size chroma planes: 640x480 with stride 640 needs 307200
    // * 3 / 2 = 460800 bytes. A shorter frame is skipped, as the conversion would read past its
    // end.
    const size_t planes = size_t(stride) * frame.height * 3 / 2;
    if (frame.length < planes)
        return;
    const size_t need = size_t(frame.width) * frame.height * 4;
    // The buffer only grows and is reused between frames. Four bytes a pixel is more than the
    // three written: 1228800 against 921600 bytes for 640x480.
    if (m_debugImage.size() < need)
        m_debugImage.resize(need);
    const auto* y = reinterpret_cast<const uint8_t*>(frame.data);
    // The planes lie one after the other: for 640x480 U starts at 307200 and V at 384000.
    const uint8_t* u = y + size_t(stride) * frame.height;
    const uint8_t* v = u + size_t(stride) * frame.height / 4;
    ColordepthConvert_yuv12_bgr(y, u, v, stride, stride / 2, stride / 2, m_debugImage.data(), frame.width,
                                frame.height, frame.width * 3, 24);
    // QImage uses the buffer without copying it, so the picture must be saved before the next
    // frame overwrites it. The row length is given because rows are packed: a width of 641 makes
    // 1923 bytes, not the multiple of four QImage would otherwise assume.
    const QImage image(m_debugImage.data(), frame.width, frame.height, frame.width * 3,
                       QImage::Format_BGR888);
    const QDateTime now = QDateTime::currentDateTime();
    const QString file =
        QString::fromStdString(m_debugFolder) + QString("frame_%1_%2x%3_%4.jpg")
                                                    .arg(m_debugImageCounter, 5, 10, QChar('0'))
                                                    .arg(frame.width)
                                                    .arg(frame.height)
                                                    .arg(now.toString("yyyy.MM.dd_hh.mm.ss"));
    QFile out(file);
    // Permissions are narrowed to the owner after the file is created and before any picture data
    // is written; if that fails, no picture is saved.
    const bool saved = out.open(QIODevice::WriteOnly) &&
                       out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       image.save(&out, "JPG", 75);
    if (!saved && !m_debugFailureLogged) {
        m_debugFailureLogged = true;
        DebugLog("EncoderCommander: cannot write the debug picture %s", file.toStdString());
    }
    // Counts failed attempts too, so a gap in the file numbers shows where a write failed.
    ++m_debugImageCounter;
}
