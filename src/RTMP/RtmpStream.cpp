/*
 * Runs the client side of an RTMP session on top of a RtmpProto: transport connection, open,
 * handshake and "connect" command, in that order, with m_state refusing a step taken out of turn.
 * An outgoing message is written to the transport's output, closed with Complite and passed on by
 * Send. Incoming bytes arrive through Recieve and are cut into messages by the transport's reader.
 * Control messages are handled on the spot; others are returned by WaitResult or, in
 * drainIncoming, logged and dropped. Acknowledgements go out while messages are being read.
 */
#include "RTMP/RtmpStream.h"

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"
#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/FlashFieldBoolean.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpPacketObjectAcknowledgement.h"
#include "RTMP/RtmpPacketObjectAcknowledgementWindowSize.h"
#include "RTMP/RtmpPacketObjectChunkSize.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpPacketObjectPing.h"
#include "RTMP/RtmpProto.h"

#include <cstring>
#include <random>

namespace {
constexpr int kHandshakeBlock = 1536;
// The version byte S0 followed by S1 and S2: 1 + 2 * 1536 = 3073 bytes.
constexpr int kHandshakeReply = 1 + 2 * kHandshakeBlock;
constexpr char kC1Text[] = "This is Ostrivane, by Marendowle";
} // namespace

RtmpStream::RtmpStream() = default;

RtmpStream::~RtmpStream() = default;

// Takes ownership. Passing the transport already held must change nothing, because resetting the
// pointer to its own object would delete that object.
RtmpProto* RtmpStream::SetProto(RtmpProto* proto) {
    if (m_proto.get() != proto)
        m_proto.reset(proto);
    return proto;
}

// Both directions start at 128 bytes, RTMP's default chunk size. The wanted size is only
// remembered here; it takes effect when RtmpConnect announces it. The transport should be set
// before, since its buffers get their limits here.
bool RtmpStream::Init(int version, int chunkSize) {
    m_last_time.assign(kTableSize, 0);
    m_csid_started.assign(kTableSize, 0);
    m_version = version;
    m_chunk_size_wanted = chunkSize;
    m_out_chunk_size = 128;
    m_in_chunk_size = 128;
    if (m_proto) {
        m_proto->Input().SetCheckByteMax(128);
        m_proto->Output().SetCheckByteMax(128);
    }
    return true;
}

int RtmpStream::GetSocket() {
    return m_proto ? m_proto->GetSocket() : 0;
}

void RtmpStream::SetPlayerIdentity(const std::string& viewerId, const std::string& devKey) {
    m_viewer_id = viewerId;
    m_dev_key = devKey;
}

void RtmpStream::SetWaitLimits(double answerMs, double framesMs) {
    m_answer_wait_ms = answerMs;
    m_frames_wait_ms = framesMs;
}

// True tells the caller to give up, as the transport has already failed. Needs a transport,
// because m_proto is used without a test.
bool RtmpStream::failedSkip(const char* line) {
    if (!m_proto->Error())
        return false;
    DebugLog(line);
    return true;
}

bool RtmpStream::Connect() {
    if (m_state != RTMP_IDLE)
        return false;
    if (!m_proto) {
        DebugLog("RtmpStream: TCP/HTTP impossible to Connect");
        return false;
    }
    // The state advances before the attempt, so a failed connection can't be tried again on this
    // stream.
    m_state = RTMP_TRANSPORT;
    m_server_ip = 0;
    unsigned address = 0;
    const bool connected = m_proto->Connect(address);
    m_server_ip = address;
    // The address is in network byte order, so its bytes in memory are already in dotted order.
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&m_server_ip);
    if (connected)
        DebugLog("RtmpStream: TCP/HTTP Connect Successful (%d.%d.%d.%d)", int(ip[0]), int(ip[1]), int(ip[2]),
                 int(ip[3]));
    else
        DebugLog("RtmpStream: TCP/HTTP Connect ERROR");
    return connected;
}

bool RtmpStream::Open() {
    if (m_state != RTMP_TRANSPORT)
        return false;
    if (!m_proto) {
        DebugLog("RtmpStream: Open ERROR");
        return false;
    }
    m_state = RTMP_OPENED;
    return m_proto->Open();
}

// Sends C0 and C1, then waits for the complete server reply and checks it. C2 is only prepared
// here; RtmpConnect sends it together with the first messages. The bool argument has no effect.
bool RtmpStream::Handshake(bool) {
    if (failedSkip("RtmpStream::Handshake Skip (Fail)"))
        return false;
    if (m_state != RTMP_OPENED) {
        DebugLog("RtmpStream: HandShake ERROR (Use Open before)");
        return false;
    }
    // Input is emptied as well, so that bytes left from opening the transport aren't read as the
    // start of the handshake reply.
    m_proto->Clean(RtmpProto::BothBuffers);
    m_proto->Prepare();

    std::memset(m_c1, 0, 42 - 1);
    // The text has 32 characters and a closing NUL, so it fills bytes 8 to 40 and the random bytes
    // start at 41. Changing its length means changing both the 42 - 1 above and the 41 below, or
    // random bytes overwrite its end.
    std::memcpy(m_c1 + 8, kC1Text, sizeof kC1Text);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int i = 41; i < kHandshakeBlock; ++i)
        m_c1[i] = uint8_t(random());
    // The write calls return true on failure, the opposite of Complite and Send.
    if (m_proto->WriteByte(uint8_t(m_version)) || m_proto->WriteBuffer(m_c1, kHandshakeBlock)) {
        DebugLog("RtmpStream: HandShake Write ERROR (Too small buffer)");
        return false;
    }
    if (!m_proto->Complite()) {
        DebugLog("RtmpStream: HandShake Complite ERROR (Too small buffer)");
        return false;
    }
    const double t0 = GetSystemTimeMillisec();
    if (!m_proto->Send(true)) {
        DebugLog("RtmpStream: HandShake Send ERROR");
        return false;
    }
    const double tSent = GetSystemTimeMillisec();
    if (!m_proto->Recieve()) {
        DebugLog("RtmpStream: HandShake receive ERROR");
        return false;
    }
    RtmpIoStream& input = m_proto->Input();
    double tNow = GetSystemTimeMillisec();
    double tLog = tNow;
    // The reply can arrive in pieces, and a successful Recieve may bring nothing, so the loop goes
    // by the bytes available. The 10 s limit is checked between receives; one that is still
    // waiting can overrun it.
    while (input.Availible() < kHandshakeReply && tNow - tSent < 10000) {
        if (m_proto->Error()) {
            DebugLog("RtmpStream: Handshake Fail");
            return false;
        }
        if (tNow - tLog > 2000) {
            DebugLog("RtmpStream: Handshake receive Once More");
            tLog = tNow;
        }
        if (!m_proto->Recieve()) {
            DebugLog("RtmpStream: HandShake receive ERROR");
            return false;
        }
        tNow = GetSystemTimeMillisec();
    }
    if (input.Availible() < kHandshakeReply) {
        DebugLog("RtmpStream: HandShake rejected: %d of %d reply bytes after %d ms", input.Availible(),
                 kHandshakeReply, int(tNow - tSent));
        return false;
    }
    const uint8_t* reply = input.Buffer() + input.Pos();
    if (reply[0] != m_version) {
        DebugLog("RtmpStream: HandShake rejected: server version %d, expected %d", int(reply[0]), m_version);
        return false;
    }
    // Counted from before the send until the whole reply is in, so it includes the time to
    // transmit both blocks.
    m_ping_time = int(GetSystemTimeMillisec() - t0);
    DebugLog("RtmpStream: Ping time (%d)", m_ping_time);
    const uint8_t* s2 = reply + 1 + kHandshakeBlock;
    // Compares the last 1528 bytes. The first 8 hold the time fields, so a server that puts its
    // own time there is still accepted.
    if (std::memcmp(s2 + 8, m_c1 + 8, kHandshakeBlock - 8) != 0) {
        DebugLog("RtmpStream: HandShake rejected: S2 does not echo C1");
        return false;
    }
    // C2 is S1 with bytes 4 to 7 set to zero. It has to be copied before clear_old_buf, since
    // reply points into the input buffer.
    std::memcpy(m_c2, reply + 1, kHandshakeBlock);
    std::memset(m_c2 + 4, 0, 4);
    // Whatever the server sent after S2 is the start of the chunk stream: keep it.
    input.SetPos(input.Pos() + kHandshakeReply);
    input.clear_old_buf();
    m_state = RTMP_HANDSHAKEN;
    DebugLog("RtmpStream: Handshake Successful");
    return true;
}

// Throws away whatever the output still holds, so it must come before the first write of a message
// and never between two parts of one.
void RtmpStream::beginOutgoingMessage() {
    m_proto->Output().StopCheckByte();
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
}

// WriteFull returns true on failure, whereas Complite and Send return false. The three texts tell
// the log which stage failed. The caller must have emptied the output beforehand.
bool RtmpStream::writeAndSend(RtmpPacketObject& message, const char* writeError, const char* compliteError,
                              const char* sendError) {
    if (message.WriteFull(&m_proto->Output())) {
        DebugLog(writeError);
        return false;
    }
    if (!m_proto->Complite()) {
        DebugLog(compliteError);
        return false;
    }
    if (!m_proto->Send(true)) {
        DebugLog(sendError);
        return false;
    }
    return true;
}

// One send carries C2, the chunk size message and the "connect" command. The state moves to
// RTMP_CONNECTED only after the server has accepted and, for the "AKAMAI" kind, the login has
// succeeded as well.
bool RtmpStream::RtmpConnect(const std::string& app, const std::string& flashVer, const std::string& swfUrl,
                             const std::string& tcUrl, bool fpad, double capabilities, double audioCodecs,
                             double videoCodecs, double videoFunction, const std::string& pageUrl,
                             const std::string& type, const std::string& serverKind, const std::string& user,
                             const std::string& password) {
    if (failedSkip("RtmpStream::RtmpConnect Skip (Fail)"))
        return false;
    if (m_state != RTMP_HANDSHAKEN) {
        DebugLog("RtmpStream: Connect error(Use handshake first)");
        return false;
    }
    RtmpIoStream& output = m_proto->Output();
    output.StopCheckByte();
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    // C2 ends the handshake and isn't part of the chunk stream, so it must precede the first
    // message.
    if (m_proto->WriteBuffer(m_c2, kHandshakeBlock)) {
        DebugLog("RtmpStream: Connect WriteBuffer error(Memory LEEK!!)");
        return false;
    }
    // The new size can apply to the output at once, because the message that announces it stands
    // before the command in the same buffer and the server reads them in order.
    output.SetCheckByteMax(m_chunk_size_wanted);
    m_out_chunk_size = m_chunk_size_wanted;

    RtmpPacketObjectChunkSize chunkSize{uint32_t(m_chunk_size_wanted)};
    chunkSize.m_chunk_stream_id = RtmpChunkStream::Control;
    chunkSize.m_type = RtmpMessageType::ChunkSize;

    // Changes two things below: three more values follow the command object, and a challenge and
    // login follow the server's answer.
    const bool cdn = serverKind == "AKAMAI";
    RtmpPacketObjectObjects command;
    command.m_chunk_stream_id = RtmpChunkStream::Connection;
    FlashFieldArrayField& values = command.Values();
    values.add(std::make_unique<FlashFieldString>("connect"));
    // The number of this command; the check of the answer below passes the same 1 to IsAnswer.
    values.add(std::make_unique<FlashFieldNumber>(1));
    auto object = std::make_unique<FlashFieldArrayNamedField>();
    object->add_sting_field("app", app);
    if (!tcUrl.empty())
        object->add_sting_field("tcUrl", tcUrl);
    if (!flashVer.empty())
        object->add_sting_field("flashVer", flashVer);
    if (!swfUrl.empty())
        object->add_sting_field("swfUrl", swfUrl);
    object->add(
        std::make_unique<FlashFieldNamedField>("fpad", std::make_unique<FlashFieldBoolean>(fpad ? 1 : 0)));
    const std::pair<const char*, double> numbers[] = {{"capabilities", capabilities},
                                                      {"audioCodecs", audioCodecs},
                                                      {"videoCodecs", videoCodecs},
                                                      {"videoFunction", videoFunction}};
    // A value of -1 leaves the field out, while 0 is sent as a real value.
    for (const auto& [name, value] : numbers)
        if (value > -1)
            object->add_number_field(name, value);
    if (!pageUrl.empty())
        object->add_sting_field("pageUrl", pageUrl);
    object->add_sting_field("broadcasting_app", BroadcastingApp());
    object->add_sting_field("operation_system", OperationSystem());
    if (!type.empty())
        object->add_sting_field("type", type);
    values.add(std::move(object));
    if (cdn) {
        values.add(std::make_unique<FlashFieldString>("encoder:1.2.3.4:" + user));
        values.add(std::make_unique<FlashFieldString>("EntryPoint"));
        values.add(std::make_unique<FlashFieldNull>());
    }
    // The order matters: the server has to learn the chunk size before it reads the command. If
    // the first write fails, the second isn't tried.
    if (chunkSize.WriteFull(&output) || command.WriteFull(&output)) {
        DebugLog("RtmpStream: Error writing data");
        return false;
    }
    if (!m_proto->Complite()) {
        DebugLog("RtmpStream: CONNECTING Complite error(Memory LEEK!!)");
        return false;
    }
    if (!m_proto->Send(true)) {
        DebugLog("RtmpStream: CONNECTING Send error");
        return false;
    }

    std::unique_ptr<RtmpPacketObject> answer = WaitResult();
    // The kind is tested before the cast, because only a Command message may be treated as
    // RtmpPacketObjectObjects. A missing answer counts as a refusal.
    const bool accepted = answer && answer->m_kind == RtmpMessageType::Command &&
                          static_cast<RtmpPacketObjectObjects&>(*answer).IsAnswer("_result", 1, 2);
    if (!accepted) {
        if (answer && answer->m_kind == RtmpMessageType::Command)
            DebugLog("RtmpStream: Connect refused with \"%s\"",
                     static_cast<RtmpPacketObjectObjects&>(*answer).CommandName());
        DebugLog("RtmpStream: Connect Fail");
        return false;
    }
    if (cdn) {
        // A missing challenge is only logged; the result of ClientLogin decides whether the
        // session goes on.
        std::unique_ptr<RtmpPacketObject> challenge = WaitResult();
        if (challenge && ParseAkamaiSetChallenge(challenge.get()))
            DebugLog("Akamai: SessionId(%.2f) Challenge(%s)", m_session_id, m_challenge);
        else
            DebugLog("Akamai: error getting SessionId and Challenge");
        if (!ClientLogin(user, password)) {
            DebugLog("RtmpStream: ClientLogin Failed");
            return false;
        }
    }
    m_state = RTMP_CONNECTED;
    DebugLog("RtmpStream: Connect Successful");
    return true;
}

// After a chunk error the reader no longer knows where the next message starts, so the whole
// transport is marked as failed. The constant false lets drainIncoming return this call directly.
bool RtmpStream::readFailed() {
    m_proto->Fail("the server broke the RTMP chunk stream");
    return false;
}

// Returns the next message that is neither a control message nor "onBWDone", and the caller owns
// it. Null stands for a failed transport, a broken chunk stream or no answer within
// m_answer_wait_ms.
std::unique_ptr<RtmpPacketObject> RtmpStream::WaitResult() {
    if (failedSkip("RtmpStream::WaitResult Skip (Fail)"))
        return nullptr;
    const double start = GetSystemTimeMillisec();
    for (;;) {
        std::unique_ptr<RtmpPacketObject> message;
        // The buffer is tried before the transport, since one receive can bring several messages
        // and waiting for more bytes would hold up those already here.
        const RtmpChunkReader::Result result = m_proto->Reader().ReadObject(&m_proto->Input(), message);
        if (result == RtmpChunkReader::Result::Error) {
            readFailed();
            DebugLog("RtmpStream: WaitResult protocol error");
            return nullptr;
        }
        if (result == RtmpChunkReader::Result::Message) {
            // Runs before the message is processed, so a window size announced by this message
            // counts only from the next one.
            sendAcknowledgementIfDue();
            if (ProcessControlMessage(message.get())) {
                // A control message counts as handled even when the reply to it couldn't be sent,
                // so the failure has to be looked for here.
                if (m_proto->Error())
                    return nullptr;
                continue;
            }
            // The server sends this on its own; returned to the caller, it would be taken for the
            // answer to the pending command.
            if (message->m_kind == RtmpMessageType::Command &&
                static_cast<RtmpPacketObjectObjects&>(*message).CommandName() == "onBWDone")
                continue;
            return message;
        }
        if (!m_proto->Recieve()) {
            DebugLog("RtmpStream: WaitResult receive error");
            return nullptr;
        }
        // Checked only after a receive, so the wait can last longer than the limit by the duration
        // of one Recieve.
        const double elapsed = GetSystemTimeMillisec() - start;
        if (elapsed > m_answer_wait_ms) {
            DebugLog("RtmpStream: WaitResult fail TimeOut %.2fms", elapsed);
            return nullptr;
        }
    }
}

// True means that the message is dealt with and the caller should drop it. The casts rely on
// m_kind matching the object's real type.
bool RtmpStream::ProcessControlMessage(RtmpPacketObject* message) {
    switch (message->m_kind) {
    case RtmpMessageType::ChunkSize: {
        // The reader already uses the new size at this point; it is copied from there to the input
        // buffer's limit and m_in_chunk_size.
        const int size = m_proto->Reader().ChunkSize();
        DebugLog("RtmpStream: Chunk size %d", size);
        m_proto->Input().SetCheckByteMax(size);
        m_in_chunk_size = size;
        return true;
    }
    case RtmpMessageType::Abort:
        DebugLog("RtmpStream: Abort (Not processed) +++");
        return true;
    case RtmpMessageType::Acknowledgement:
        return true;
    case RtmpMessageType::UserControl:
        RtmpPingProcess(static_cast<RtmpPacketObjectPing*>(message));
        return true;
    case RtmpMessageType::AckWindowSize: {
        auto* window = static_cast<RtmpPacketObjectAcknowledgementWindowSize*>(message);
        m_ack_window = window->m_window_size;
        if (!ResponseAckWindowSize(window))
            DebugLog("RtmpStream: Acknowledgment Window size response Error");
        return true;
    }
    case RtmpMessageType::PeerBandwidth:
        return true;
    default:
        return false;
    }
}

// Sends the server's own message back with its timestamp cleared. This empties the output buffer,
// so incoming messages must not be processed while an outgoing one is half written.
bool RtmpStream::ResponseAckWindowSize(RtmpPacketObjectAcknowledgementWindowSize* message) {
    m_proto->Clean(RtmpProto::OutputBuffer);
    message->m_timestamp = 0;
    RtmpIoStream& output = m_proto->Output();
    output.StopCheckByte();
    if (message->write_header(&output)) {
        DebugLog("RtmpStream: write_header error (MEMORY leak!!)");
        return false;
    }
    if (message->write_body(&output)) {
        DebugLog("RtmpStream: write_body error (MEMORY leak!!)");
        return false;
    }
    if (!m_proto->Complite()) {
        DebugLog("RtmpStream: Complite object error (MEMORY leak!!)");
        return false;
    }
    if (!m_proto->Send(true)) {
        DebugLog("RtmpStream: Send buffer error");
        return false;
    }
    return true;
}

// The server stops sending when it has no acknowledgement for a whole window.
void RtmpStream::sendAcknowledgementIfDue() {
    const int64_t received = m_proto->Reader().BytesRead();
    // A window of 0 means that none was announced and nothing is sent. With a window of 2500000
    // and the last acknowledgement at 2000000, the next one is due once 4500000 bytes have been
    // read.
    if (m_ack_window == 0 || received - m_acked_bytes < int64_t(m_ack_window))
        return;
    // Updated before the send, so a failed acknowledgement isn't repeated with the next message.
    m_acked_bytes = received;
    RtmpPacketObjectAcknowledgement ack;
    ack.m_chunk_stream_id = RtmpChunkStream::Control;
    ack.m_type = RtmpMessageType::Acknowledgement;
    // The field has 32 bits and wraps: after 4294967296 bytes it starts again at 0, while the
    // 64-bit count used for the comparison goes on.
    ack.m_sequence_number = uint32_t(received);
    m_proto->Output().StopCheckByte();
    m_proto->Clean(RtmpProto::OutputBuffer);
    writeAndSend(ack, "RtmpStream: Acknowledgement write error", "RtmpStream: Acknowledgement Complite error",
                 "RtmpStream: Acknowledgement Send error");
}

// Works through the messages already buffered and never waits for the network. Messages other than
// control ones are logged and lost, so it must not run while an answer is expected.
bool RtmpStream::drainIncoming() {
    for (;;) {
        std::unique_ptr<RtmpPacketObject> message;
        const RtmpChunkReader::Result result = m_proto->Reader().ReadObject(&m_proto->Input(), message);
        if (result == RtmpChunkReader::Result::Error)
            return readFailed();
        // An incomplete message is no error: its bytes wait for a later receive to complete them.
        if (result == RtmpChunkReader::Result::NeedMore)
            return true;
        sendAcknowledgementIfDue();
        if (!ProcessControlMessage(message.get())) {
            DebugLog("RtmpStream: Unhanded Rtmp packet *****");
            if (message->m_kind == RtmpMessageType::Command)
                DebugLog("RtmpStream: server command \"%s\"",
                         static_cast<RtmpPacketObjectObjects&>(*message).CommandName());
        }
    }
}

// False without a transport, and also over RtmpProtoTcp, whose TryFullpacketRecive returns false
// in every case.
bool RtmpStream::CheckServerRequest() {
    return m_proto && m_proto->TryFullpacketRecive();
}
