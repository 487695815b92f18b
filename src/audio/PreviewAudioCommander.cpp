/*
 * Plays audio frames as they pass through, while every non-null packet still goes on. Start reads
 * the mix format and the playback flag, each audio frame then makes, feeds or drops the player
 * according to that flag, and stop drops it again. The flag is the only state shared between the
 * command handler and the packet path.
 */
#include "audio/PreviewAudioCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "audio/AudioPlayBase.h"
#include "audio/MixFormat.h"

PreviewAudioCommander::PreviewAudioCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false), m_now(&GetSystemTimeMillisec) {
    m_commander_id = kCommanderId;
}

PreviewAudioCommander::~PreviewAudioCommander() {
    Clear();
}

void PreviewAudioCommander::execCommand(Command* command) {
    if (!command || command->type() != AudioPreviewSetCmd::kTypeId)
        return;
    logHandlerEnter(command);
    m_playback = static_cast<AudioPreviewSetCmd*>(command)->enabled;
    logHandlerLeave(command);
}

void PreviewAudioCommander::Clear() {
    if (!m_player)
        return;
    m_player->Destroy();
    m_player.reset();
}

void PreviewAudioCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("PreviewAudioCommander::StartBroadcast");
    Clear();
    RootServices* root = RootServices::of(this);
    const MixFormat format = MixFormat::fromSettings(root, "PreviewAudioCommander");
    m_sampleRate = format.rate;
    m_channels = format.channels;
    m_playback = root ? root->globalBoolSetting("preview_audio", false) : false;
    // Forgets an earlier failure, so the first frame after a start tries to make the player
    // without waiting out the retry interval.
    m_createFailed = false;
    CommandTarget::OnStartCommandPacket(startPacket);
}

void PreviewAudioCommander::OnStopCommandPacket() {
    DebugLog("PreviewAudioCommander::StopBroadcast");
    Clear();
    CommandTarget::OnStopCommandPacket();
}

void PreviewAudioCommander::play(Packet& frame) {
    if (!m_player) {
        const double now = m_now();
        // After a failure at 5000 ms, frames up to 5999 ms return here and the one at 6000 ms
        // tries again.
        if (m_createFailed && now - m_lastFailedCreate < kRetryIntervalMs)
            return;
        m_player = AudioPlayBase::AllocateAudioPlay();
        if (!m_player || !m_player->Create(m_sampleRate, m_channels, 16)) {
            Clear();
            m_createFailed = true;
            m_lastFailedCreate = now;
            return;
        }
        m_createFailed = false;
    }
    // Read again because the GUI thread may have switched playback off since ReceivePacket looked,
    // for instance while Create ran.
    if (!m_playback) {
        Clear();
        return;
    }
    m_player->PlayAudio(frame.data, int(frame.length), frame.time);
}

void PreviewAudioCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (packet->kind == Packet::AudioFrameKind) {
        if (m_playback)
            play(*packet);
        else
            Clear();
    }
    SendPacket(packet, inputPin);
}
