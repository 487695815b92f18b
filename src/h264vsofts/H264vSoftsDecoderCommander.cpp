/*
 * Runs an H264vSoftsDecoder between the start and stop commands of a stream and feeds it the video
 * frames from pin 0. Parameter sets arrive separately through execCommand, are stored per profile
 * and wait there until ReceivePacket meets a frame of that profile. m_mutex guards both the
 * decoder and the stored sets, because commands and packets may come from different threads.
 * Whatever happens to the decoder, the received packet is passed on.
 */
#include "h264vsofts/H264vSoftsDecoderCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/CommandPacketCopy.h"
#include "h264vsofts/EncoderRoot.h"
#include "h264vsofts/H264vSoftsDecoder.h"

#include <mutex>

H264vSoftsDecoderCommander::H264vSoftsDecoderCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {}

H264vSoftsDecoderCommander::~H264vSoftsDecoderCommander() {
    std::lock_guard<Mutex> lock(m_mutex);
    destroyDecoder();
}

void H264vSoftsDecoderCommander::initialize() {}

void H264vSoftsDecoderCommander::execCommand(Command* command) {
    if (!command || command->type() != SendSpsPpsCmd::kTypeId)
        return;
    const auto* sets = static_cast<SendSpsPpsCmd*>(command);
    if (!sets->sps || !sets->pps || sets->spsSize <= 0 || sets->ppsSize <= 0)
        return;
    std::lock_guard<Mutex> lock(m_mutex);
    ParameterSets& kept = m_parameterSets[sets->profileId];
    // The bytes are copied, so they outlive the command. Resetting the flag sends the new sets
    // even if the decoder already had older ones for this profile.
    kept.sps.assign(sets->sps, sets->sps + sets->spsSize);
    kept.pps.assign(sets->pps, sets->pps + sets->ppsSize);
    kept.given = false;
}

bool H264vSoftsDecoderCommander::hasDecoder() {
    std::lock_guard<Mutex> lock(m_mutex);
    return m_decoder != nullptr;
}

void H264vSoftsDecoderCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (inputPin == 0 && packet->data && packet->kind == Packet::VideoFrameKind) {
        auto* frame = static_cast<VideoFrame*>(packet);
        std::lock_guard<Mutex> lock(m_mutex);
        if (m_decoder) {
            const auto found = m_parameterSets.find(frame->profileId);
            // Sets go out when they are new or when the profile changes. Giving one profile's sets
            // marks all others as not given, so frames of profiles 1, 2, 1 hand over sets three
            // times.
            if (found != m_parameterSets.end() && (!found->second.given || m_profileGiven != found->first)) {
                const ParameterSets& sets = found->second;
                m_decoder->SetParameterSets(sets.sps.data(), int(sets.sps.size()), sets.pps.data(),
                                            int(sets.pps.size()));
                for (auto& [profile, other] : m_parameterSets)
                    other.given = profile == found->first;
                m_profileGiven = found->first;
            }
            m_decoder->DecodeFrame(frame, this);
        }
    }
    // Sent after the lock is released, and also when there is no decoder.
    SendPacket(packet, 2);
}

void H264vSoftsDecoderCommander::ReceiveCommandPacket(Packet* packet, int) {
    if (!packet)
        return;
    if (packet->kind == Packet::CommandPacketKind) {
        const auto* command = static_cast<CommandPacket*>(packet);
        if (command->code == CommandPacket::Start) {
            DebugLog("%s:: Start Packet (%d)", name(), startCounter());
            if (takeStartHook())
                OnStartCommandPacket(packet);
        } else if (command->code == CommandPacket::Stop) {
            DebugLog("%s:: Stop Packet (%d)", name(), startCounter());
            if (takeStopHook())
                OnStopCommandPacket();
        }
        // The hook has already run here: the decoder exists before a start goes on, and the
        // pictures flushed by a stop leave pin 1 ahead of the stop itself. Pin 1 gets a copy
        // because the original goes to pin 2.
        SendPacket(copyOf(*command), 1);
    }
    SendPacket(packet, 2);
}

void H264vSoftsDecoderCommander::OnStartCommandPacket(Packet*) {
    std::lock_guard<Mutex> lock(m_mutex);
    destroyDecoder();
    m_decoder = std::make_unique<H264vSoftsDecoder>();
    // The new decoder knows no sets yet, so all stored ones count as not given.
    for (auto& [profile, sets] : m_parameterSets)
        sets.given = false;
    m_profileGiven = -1;
    // After a failure the unopened decoder object stays: hasDecoder answers true, its DecodeFrame
    // does nothing, and the input still passes on pin 2.
    if (!m_decoder->Initialize()) {
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = ERROR_H264_ENCODER;
        encoderroot::post(this, std::move(error));
    }
}

void H264vSoftsDecoderCommander::OnStopCommandPacket() {
    DebugLog("H264vSoftsDecoderCommander::OnStopCommandPacket() enter");
    {
        std::lock_guard<Mutex> lock(m_mutex);
        if (m_decoder)
            m_decoder->Flush(this);
        destroyDecoder();
    }
    DebugLog("H264vSoftsDecoderCommander::OnStopCommandPacket() leave");
}

// Callers hold m_mutex.
void H264vSoftsDecoderCommander::destroyDecoder() {
    if (!m_decoder)
        return;
    m_decoder->Destroy();
    m_decoder.reset();
}
