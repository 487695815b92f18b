// RTMPWriterCommander: the commands it takes and the reconnection in place.
#include "RTMP/RTMPWriterCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "RTMP/RtmpProto.h"
#include "RTMP/RtmpStream.h"

// Bit rate, start and stop requests are answered first and without the handler log. The first
// switch lets through only the types the writer handles, so that the enter and leave log lines
// appear for those alone.
void RTMPWriterCommander::execCommand(Command* command) {
    const int type = command->type();
    if (type == RequestRtmpBitrateCmd::kTypeId) {
        onRequestRtmpBitrateCmd(command);
        return;
    }
    // The broadcast's start and stop requests pass the whole tree on the GUI thread, ahead of the
    // packets: the stop reaches a writer that waits on a silent server long before its stop packet.
    if (type == StartBroadcastCmd::kTypeId) {
        // Withdraws the stop of the previous broadcast; left set, it would go on ending the
        // attempts of the new one.
        m_stopRequested = false;
        return;
    }
    if (type == StopBroadcastRequestCmd::kTypeId) {
        onStopBroadcastRequestCmd();
        return;
    }
    // This list and the switch below must name the same types: one added only below would be
    // dropped here.
    switch (type) {
    case InitRTMPWriterCmd::kTypeId:
    case ForceResetCommanderOnStuckCmd::kTypeId:
    case ConnectionLostReconnectCmd::kTypeId:
    case GetServerIpCmd::kTypeId:
    case GetPingTimeCmd::kTypeId:
    case RtmpWriterUseAkamaiCmd::kTypeId:
    case SetQuorvinChannelCmd::kTypeId:
    case SetProfileLevelTypeCmd::kTypeId:
    case SetStreamNameCmd::kTypeId:
        break;
    default:
        return; // nothing else concerns the writer, and it has no children
    }
    logHandlerEnter(command);
    switch (type) {
    case InitRTMPWriterCmd::kTypeId:
        onInitRTMPWriterCmd(command);
        break;
    case ForceResetCommanderOnStuckCmd::kTypeId:
        onForceResetCommanderOnStuckCmd();
        break;
    case ConnectionLostReconnectCmd::kTypeId:
        // Only leaves a request; the reconnection itself is done by reconnectInPlace. Ignored
        // while the connection is not lost, and once the server's refusals have made the writer
        // give up.
        if (m_connectionLost && !m_streamRefused)
            m_reconnectRequested = true;
        break;
    case GetServerIpCmd::kTypeId:
        // While not connected, the command's field keeps the value the sender put in it.
        if (m_connected) {
            static_cast<GetServerIpCmd*>(command)->serverIp = m_serverIp;
            if (m_serverIp == 0)
                DebugLog("Server ip is 0, this is bad!!");
        }
        break;
    case GetPingTimeCmd::kTypeId:
        if (m_connected)
            static_cast<GetPingTimeCmd*>(command)->pingTime = m_pingTime;
        break;
    case RtmpWriterUseAkamaiCmd::kTypeId:
        m_useCdn = static_cast<RtmpWriterUseAkamaiCmd*>(command)->enabled;
        break;
    case SetQuorvinChannelCmd::kTypeId: {
        auto* channel = static_cast<SetQuorvinChannelCmd*>(command);
        m_channel = channel->channelName;
        m_broadcastNumber = channel->broadcastNumber;
        break;
    }
    case SetProfileLevelTypeCmd::kTypeId:
        m_profileLevel = static_cast<SetProfileLevelTypeCmd*>(command)->level;
        break;
    case SetStreamNameCmd::kTypeId:
        m_streamName = static_cast<SetStreamNameCmd*>(command)->streamName;
        break;
    default:
        break;
    }
    logHandlerLeave(command);
}

// Replaces the stored avcC with a copy of the command's bytes. A null pointer counts as length 0
// and a negative size is raised to 0, so both leave the copy empty.
void RTMPWriterCommander::onInitRTMPWriterCmd(Command* command) {
    auto* init = static_cast<InitRTMPWriterCmd*>(command);
    const int length = init->avcc ? init->avccSize : 0;
    {
        std::lock_guard<std::mutex> lock(m_avccLock);
        m_pAvcc.assign(init->avcc, init->avcc + (length > 0 ? length : 0));
    }
    DebugLog("RTMPWriterCommander: Recieve avcc [%d]", length);
}

void RTMPWriterCommander::onForceResetCommanderOnStuckCmd() {
    // Set before waiting for the lock, so the abort is already visible while another thread holds
    // the session.
    m_aborted = true;
    // Only the queue thread closes the transport; from here it is woken, never closed.
    std::lock_guard<std::mutex> lock(m_sessionLock);
    // The lock stays held through the abort below, so the session cannot be replaced or deleted
    // while its transport is in use. There may be no session at all, hence the null tests.
    RtmpProto* transport = m_pStream ? m_pStream->GetProto() : nullptr;
    DebugLog("RTMPWriterCommander: Force close socket %i", transport ? transport->GetSocket() : 0);
    if (transport)
        transport->Abort();
}

void RTMPWriterCommander::onStopBroadcastRequestCmd() {
    // Raised before the transport is looked up, so the stop is recorded even when there is no
    // session to wake.
    m_stopRequested = true;
    std::lock_guard<std::mutex> lock(m_sessionLock);
    RtmpProto* transport = m_pStream ? m_pStream->GetProto() : nullptr;
    if (!transport)
        return;
    // An attempt under way is cut off with Abort; otherwise the transport gets the milder
    // RequestStop, which does not abort it.
    if (m_connecting) {
        DebugLog("RTMPWriterCommander: stop asked while connecting: the attempt ends");
        transport->Abort();
        return;
    }
    transport->RequestStop();
}

void RTMPWriterCommander::onRequestRtmpBitrateCmd(Command* command) {
    if (!m_connected || m_connectionLost)
        return;
    std::lock_guard<std::mutex> lock(m_bandwidthLock);
    // Added rather than assigned, so one command passed to several writers collects their sum:
    // 1200 and then 800 leave 2000 on a command that began at 0.
    static_cast<RequestRtmpBitrateCmd*>(command)->bitrate += m_bandwidth;
}

// Asks for a stream name, tries to connect, and marks the connection as restored only after
// success.
void RTMPWriterCommander::reconnectInPlace(Packet* packet) {
    // Both flags are cleared before the attempt, not after it, so an abort or a new request that
    // arrives meanwhile is not wiped out.
    m_aborted = false;
    m_reconnectRequested = false;
    RequestStreamNameCmd request;
    request.level = m_profileLevel;
    request.attempt = m_attemptCount;
    // Sent from the top of the tree so that whichever node knows the name can fill it in; the
    // answer is read from the same object right after the call.
    RootServices::topOf(this)->execCommand(&request);
    m_streamName = RTMPWriterCommander::PercentEncoded(request.streamName);
    // On failure m_connectionLost stays true, so a later reconnect command is still accepted
    // unless the stream was refused for good.
    if (!ConnectTry(false))
        return;
    m_connectionLost = false;
    m_connected = true;
    // Times are counted anew from the packet at hand, not from the start of the broadcast.
    m_timeBase = int64_t(packet->time);
    auto success = std::make_unique<NotifyConnectionLostReconnectSuccessfullCmd>();
    success->level = m_profileLevel;
    post(std::move(success));
}
