/*
 * Runs each audio frame through a convertor kept for its source id and turns that convertor's
 * meter readings into level notices. A start packet reads the settings again and drops the
 * convertors, so the next frame of each source builds one with the new values; a stop packet drops
 * them too. In between, ReceivePacket picks the convertor, converts the frame, reports if the
 * update interval has passed, and sends the converted frame on.
 */
#include "audio/UvMeterCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "audio/AudioFrameConvertor.h"
#include "audio/AudioLevelNotice.h"

UvMeterCommander::UvMeterCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false), m_now(&GetSystemTimeMillisec) {
    m_commander_id = kCommanderId;
}

UvMeterCommander::~UvMeterCommander() {
    DeleteAllAudioConvertor();
}

void UvMeterCommander::initialize() {
    DebugLog("UvMeterCommander::initialize ...");
}

void UvMeterCommander::execCommand(Command*) {}

void UvMeterCommander::DeleteAllAudioConvertor() {
    for (auto& convertor : m_convertors)
        convertor.reset();
}

void UvMeterCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("UvMeterCommander::OnStartCommandPacket");
    CommandTarget::OnStartCommandPacket(startPacket);
    if (RootServices* host = RootServices::of(this)) {
        m_minimum = host->globalIntSetting("uvmeter_minimum", -90);
        // The setting counts in thousandths: the default 140 gives 0.14.
        m_fall = host->globalIntSetting("uvmeter_fall", 140) / 1000.0;
        m_calibration = host->globalIntSetting("uvmeter_calibration", 18);
        m_overloadThreshold = host->globalIntSetting("uvmeter_ovr_treshold", 50);
        m_minimumUpdateInterval = host->globalIntSetting("uvmeter_minimum_update_interval", 66);
    }
    // convertorFor compares rate and channel count only, so a convertor left over from before
    // would go on metering with the old minimum, fall and calibration.
    DeleteAllAudioConvertor();
}

void UvMeterCommander::OnStopCommandPacket() {
    DebugLog("UvMeterCommander::OnStopCommandPacket");
    CommandTarget::OnStopCommandPacket();
    DeleteAllAudioConvertor();
}

// The returned reference holds until the slot is rebuilt or reset, so it is fetched again for each
// frame.
AudioFrameConvertor& UvMeterCommander::convertorFor(int sourceId, int rate, int channels) {
    std::unique_ptr<AudioFrameConvertor>& slot = m_convertors[size_t(sourceId)];
    // A change of format in mid-stream, say from 48000 Hz to 44100 Hz, replaces the convertor, and
    // its last update time is lost with it.
    if (slot && slot->DestSampleRate() == rate && slot->DestChannelCount() == channels)
        return *slot;
    if (slot)
        DebugLog("UvMeterCommander: Changed Source (%d) [%d %d] to [%d %d]", sourceId, slot->DestSampleRate(),
                 slot->DestChannelCount(), rate, channels);
    RootServices* root = RootServices::of(this);
    slot = std::make_unique<AudioFrameConvertor>(SampleFormat::Int16Le, rate, channels, MonoMode::Sum,
                                                 root ? root->packetMemory() : nullptr, true, m_minimum,
                                                 m_fall, m_calibration);
    return *slot;
}

void UvMeterCommander::report(int sourceId, const AudioFrameConvertor& convertor, int channels, bool mute) {
    if (RootServices* host = RootServices::of(this))
        host->execCommandInQtThread(makeAudioLevelNotice(convertor, sourceId, channels, mute, m_overloadThreshold));
}

void UvMeterCommander::ReceivePacket(Packet* packet, int) {
    if (!packet)
        return;
    if (packet->kind == Packet::SyncPacketKind) {
        SendPacket(packet, 0);
        return;
    }
    // A packet that claims the audio kind but is not an AudioFrame gives null here and is deleted
    // like the other kinds.
    auto* audio = packet->kind == Packet::AudioFrameKind ? dynamic_cast<AudioFrame*>(packet) : nullptr;
    if (!audio) {
        delete packet;
        return;
    }
    const int sourceId = audio->sourceId;
    // The id indexes m_convertors, so it must be checked before convertorFor sees it.
    if (sourceId < 0 || sourceId >= kSources) {
        SendPacket(packet, 0);
        return;
    }
    AudioFrameConvertor& convertor = convertorFor(sourceId, audio->sampleRate, audio->channels);
    // Read now because Convert takes ownership of the frame on the next line; `audio` must not be
    // touched after that.
    const bool mute = audio->mute;
    std::unique_ptr<AudioFrame> converted = convertor.Convert(std::unique_ptr<AudioFrame>(audio));
    if (!converted)
        return;
    const double now = m_now();
    // The time is kept in the convertor, so each source is held back on its own. With an interval
    // of 66 and a report at 1000, a frame at 1065 is converted and sent without a notice, and one
    // at 1066 reports again.
    if (now - convertor.UvLastUpdateTime() >= m_minimumUpdateInterval) {
        convertor.UvLastUpdateTime(now);
        report(sourceId, convertor, converted->channels, mute);
    }
    SendPacket(converted.release(), 0);
}
