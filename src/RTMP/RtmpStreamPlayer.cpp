// RtmpStream: the calls of a player (viewer) of a live stream.
#include "RTMP/RtmpStream.h"

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"
#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/FlashFieldBoolean.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpArrayPacket.h"
#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketObjectAcknowledgementWindowSize.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpPacketObjectPing.h"
#include "RTMP/RtmpPacketObjectRaw.h"
#include "RTMP/RtmpProto.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Sends a viewer's requests to the server and collects what comes back. A request gives up early
// if the transport has already failed, then puts an AMF0 command, a raw body or a prebuilt block
// into the transport's output and sends it. Except for RtmpReceiveAudio and RtmpClosePlayStream,
// which only send, the requests then enter RtmpReciveFrames, the shared loop that reads messages,
// answers control messages and leaves the last batch in the caller's packet. RtmpConnectPlayer
// needs a finished handshake and moves the session state to connected.
void addString(FlashFieldArrayField& values, const std::string& text) {
    values.add(std::make_unique<FlashFieldString>(text));
}

void addNumber(FlashFieldArrayField& values, double number) {
    values.add(std::make_unique<FlashFieldNumber>(number));
}

void addNull(FlashFieldArrayField& values) {
    values.add(std::make_unique<FlashFieldNull>());
}

// A command whose body is one leading 0x00 byte and AMF0 values: message type 17.
class LeadingZeroCommand : public RtmpPacketObjectObjects {
public:
    explicit LeadingZeroCommand(bool leadingZero) : m_leading_zero(leadingZero) {
        m_type = RtmpMessageType::LeadingZeroCommand;
    }
    int write_body(RtmpIoStream* stream) override {
        // A nonzero result from a write means failure here, so 1 is passed up before any value has
        // been written.
        if (m_leading_zero && stream->WriteByte(0))
            return 1;
        return RtmpPacketObjectObjects::write_body(stream);
    }

private:
    bool m_leading_zero;
};

} // namespace

// Sends the end of the handshake together with the connect command, then waits for the first
// messages from the server. The state becomes RTMP_CONNECTED only after something has arrived; on
// an earlier failure it stays RTMP_HANDSHAKEN.
bool RtmpStream::RtmpConnectPlayer(RtmpArrayPacket& packet, const std::string& app,
                                   const std::string& flashVer, const std::string& swfUrl,
                                   const std::string& tcUrl, bool fpad, double capabilities,
                                   double audioCodecs, double videoCodecs, double videoFunction,
                                   const std::string& pageUrl, bool, bool shortForm) {
    if (failedSkip("RtmpStream::RtmpConnect Skip (Fail)"))
        return false;
    if (m_state != RTMP_HANDSHAKEN) {
        DebugLog("RtmpStream: CONNECTING error(Use handshake first)");
        return false;
    }
    RtmpIoStream& output = m_proto->Output();
    output.StopCheckByte();
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    // The C2 block of the handshake is queued in front of the connect command. It has to be
    // written after the Clean above, and beginOutgoingMessage must not be called past this point,
    // since emptying the output would drop these 1536 bytes and the server would read the command
    // as part of the handshake.
    if (m_proto->WriteBuffer(m_c2, 1536)) {
        DebugLog("RtmpStream: CONNECTING WriteBuffer error(Memory LEEK!!)");
        return false;
    }
    RtmpPacketObjectObjects command;
    command.m_chunk_stream_id = RtmpChunkStream::Connection;
    FlashFieldArrayField& values = command.Values();
    addString(values, "connect");
    addNumber(values, 1);
    auto object = std::make_unique<FlashFieldArrayNamedField>();
    object->add_sting_field("app", app);
    // Empty optional strings are left out of the object instead of being sent empty; app is the
    // one string sent in either case.
    if (!flashVer.empty())
        object->add_sting_field("flashVer", flashVer);
    if (!swfUrl.empty())
        object->add_sting_field("swfUrl", swfUrl);
    if (!tcUrl.empty())
        object->add_sting_field("tcUrl", tcUrl);
    object->add(
        std::make_unique<FlashFieldNamedField>("fpad", std::make_unique<FlashFieldBoolean>(fpad ? 1 : 0)));
    const std::pair<const char*, double> numbers[] = {{"capabilities", capabilities},
                                                      {"audioCodecs", audioCodecs},
                                                      {"videoCodecs", videoCodecs},
                                                      {"videoFunction", videoFunction}};
    for (const auto& [name, value] : numbers)
        if (value != -1)
            object->add_number_field(name, value);
    if (!pageUrl.empty())
        object->add_sting_field("pageUrl", pageUrl);
    // Encoding 0 asks for AMF0, the format in which the commands of this class are built.
    object->add_number_field("objectEncoding", 0);
    values.add(std::move(object));
    // The long form adds positional arguments after the command object, so their order matters,
    // including the nulls and the empty string. The last one carries the values given to
    // SetPlayerIdentity, which therefore has to be called before connecting.
    if (!shortForm) {
        addString(values, "player");
        addNull(values);
        addString(values, "instance383");
        addString(values, "");
        addNull(values);
        auto identity = std::make_unique<FlashFieldArrayNamedField>();
        identity->add_sting_field("viewerId", m_viewer_id);
        identity->add_sting_field("devKey", m_dev_key);
        if (!tcUrl.empty())
            identity->add_sting_field("embedUrl", tcUrl);
        values.add(std::move(identity));
    }
    if (!writeAndSend(command, "RtmpStream: Error writing data", "RtmpStream: CONNECTING Complite error",
                      "RtmpStream: CONNECTING Send error"))
        return false;
    packet.clear();
    // With -1 the first batch of messages of any kind ends the wait. The content of the reply is
    // not examined here; it stays in packet for the caller.
    if (!RtmpReciveFrames(packet, true, true, -1)) {
        DebugLog("RtmpStream: CONNECTING WaitObject error");
        return false;
    }
    m_state = RTMP_CONNECTED;
    DebugLog("RtmpStream: Connect Successful");
    return true;
}

// The reply is read into a local packet and dropped, so the caller learns only that messages
// arrived. m_stream_id is not changed by this call.
bool RtmpStream::RtmpCreateStreamPlayer(double transaction) {
    if (failedSkip("RtmpStream::RtmpCreateStreamPlayer Skip (Fail)"))
        return false;
    beginOutgoingMessage();
    RtmpPacketObjectObjects command;
    command.m_chunk_stream_id = RtmpChunkStream::Connection;
    addString(command.Values(), "createStream");
    addNumber(command.Values(), transaction);
    addNull(command.Values());
    if (!writeAndSend(command, "RtmpStream: Error writing data", "RtmpStream: CreateStream Complite error",
                      "RtmpStream: CreateStream send error"))
        return false;
    RtmpArrayPacket own;
    return RtmpReciveFrames(own, true, true, -1);
}

// Starts playback of streamName and, if receiveAudio is set, asks for audio as well. Both commands
// are written into the output first and leave in one send; the same flag also decides whether the
// play body starts with a zero byte.
bool RtmpStream::RtmpReceiveAudioPlayer(RtmpArrayPacket& packet, const std::string& streamName,
                                        bool receiveAudio) {
    if (failedSkip("RtmpStream::RtmpReceiveAudioPlayer Skip (Fail)"))
        return false;
    RtmpIoStream& output = m_proto->Output();
    output.StopCheckByte();
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    LeadingZeroCommand play(receiveAudio);
    play.m_chunk_stream_id = RtmpChunkStream::Play;
    play.m_timestamp = 1;
    play.m_stream_id = 1;
    // The message stream id is the one little-endian field in an RTMP chunk header, which is why
    // its bytes are swapped while the timestamp is left alone.
    RtmpIoStream::buffer_swap(&play.m_stream_id, 4);
    addString(play.Values(), "play");
    addNumber(play.Values(), 0);
    addNull(play.Values());
    addString(play.Values(), streamName);
    if (play.WriteFull(&output)) {
        DebugLog("RtmpStream: Error writing data");
        return false;
    }
    if (receiveAudio) {
        LeadingZeroCommand audio(true);
        audio.m_chunk_stream_id = RtmpChunkStream::Play;
        // A type 1 chunk header carries no message stream id and takes over that of the preceding
        // message on the same chunk stream. This command therefore has to follow play, from which
        // it inherits stream 1, and its timestamp counts as a delta.
        audio.m_header_form = 1;
        audio.m_timestamp = 1;
        addString(audio.Values(), "receiveAudio");
        addNumber(audio.Values(), 0);
        addNull(audio.Values());
        audio.Values().add(std::make_unique<FlashFieldBoolean>(1));
        if (audio.WriteFull(&output)) {
            DebugLog("RtmpStream: Error writing data");
            return false;
        }
    }
    if (!m_proto->Complite() || !m_proto->Send(true)) {
        DebugLog("RtmpStream: Play Send error");
        return false;
    }
    output.SetCheckByteCode(0xC3);
    packet.clear();
    return RtmpReciveFrames(packet, true, true, -1);
}

// Any first batch ends the wait, so true does not mean the cluster answer is in packet; the caller
// has to look for it there.
bool RtmpStream::RtmpGetClusterPlayer(RtmpArrayPacket& packet, const std::string& name) {
    if (failedSkip("RtmpStream::RtmpGetClusterPlayer Skip (Fail)"))
        return false;
    beginOutgoingMessage();
    RtmpPacketObjectObjects command;
    command.m_chunk_stream_id = RtmpChunkStream::Connection;
    command.m_timestamp = 182;
    addString(command.Values(), "getCluster3");
    addNumber(command.Values(), 3);
    addNull(command.Values());
    addString(command.Values(), name);
    if (!writeAndSend(command, "RtmpStream: Error writing data", "RtmpStream: GetCluster Complite error",
                      "RtmpStream: GetCluster Send error"))
        return false;
    packet.clear();
    return RtmpReciveFrames(packet, true, true, -1);
}

// Sends closeStream without waiting for a reply. The state goes back to RTMP_STREAM_CREATED only
// once the send has succeeded; a failure leaves it at RTMP_PUBLISHING.
bool RtmpStream::RtmpClosePlayStream() {
    DebugLog("RtmpStream: ClosePlayStream (stream_id=%d)", m_stream_id);
    if (failedSkip("RtmpStream::RtmpClosePlayStream Skip (Fail)"))
        return false;
    beginOutgoingMessage();
    if (m_state != RTMP_PUBLISHING) {
        DebugLog("RtmpStream: CloseStream (Use Play first)");
        return false;
    }
    RtmpPacketObjectObjects command;
    command.m_chunk_stream_id = RtmpChunkStream::StreamCalls;
    command.m_header_form = 1;
    addString(command.Values(), "closeStream");
    addNumber(command.Values(), 0);
    addNull(command.Values());
    // Set after beginOutgoingMessage, which switches the continuation-byte checks off and would
    // undo this.
    m_proto->Output().SetCheckByteCode(0xC4);
    if (!writeAndSend(command, "RtmpStream: Error writing data", "RtmpStream: CloseStream Complite error",
                      "RtmpStream: CloseStream Send error"))
        return false;
    m_state = RTMP_STREAM_CREATED;
    return true;
}

namespace {

// The three blocks below are sent byte for byte, with nothing recalculated, so an edit has to keep
// their contents consistent by hand. The explicit array sizes matter too: an initializer that is
// too short is silently padded with zeros, and one that is too long does not compile.
const uint8_t kReceiveAudioBlock[40] = {0x08, 0x00, 0x03, 0xFA, 0x00, 0x00, 0x1C, 0x11, 0x01, 0x00,
                                        0x00, 0x00, 0x00, 0x02, 0x00, 0x0C, 'r',  'e',  'c',  'e',
                                        'i',  'v',  'e',  'A',  'u',  'd',  'i',  'o',  0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x01};

const uint8_t kCreateStreamBlock[38] = {0x03, 0x00, 0x04, 0x63, 0x00, 0x00, 0x1A, 0x11, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x02, 0x00, 0x0C, 'c',  'r',  'e',  'a',
                                        't',  'e',  'S',  't',  'r',  'e',  'a',  'm',  0x00, 0x40,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05};

const uint8_t kEchoDataBlock[43] = {0x83, 0x00, 0x00, 0xBD, 0x02, 0x00, 0x08, 'e',  'c',  'h',  'o',
                                    'D',  'a',  't',  'a',  0x00, 0x40, 0x28, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

} // namespace

// Returns as soon as the block is sent; a reply stays unread until the next call that receives.
bool RtmpStream::RtmpReceiveAudio() {
    if (failedSkip("RtmpStream::RtmpReceiveAudio Skip (Fail)"))
        return false;
    beginOutgoingMessage();
    return RtmpSendBuffer(kReceiveAudioBlock, sizeof kReceiveAudioBlock);
}

// Sends a fixed block where RtmpCreateStreamPlayer builds its command from a transaction number.
// The reply is again read into a local packet and dropped.
bool RtmpStream::RtmpCreateStreamPlay() {
    if (failedSkip("RtmpStream::RtmpCreateStreamPlay Skip (Fail)"))
        return false;
    if (!RtmpSendBuffer(kCreateStreamBlock, sizeof kCreateStreamBlock))
        return false;
    RtmpArrayPacket own;
    return RtmpReciveFrames(own, true, true, -1);
}

bool RtmpStream::RtmpGetEchoDataPlayer(RtmpArrayPacket& packet) {
    if (failedSkip("RtmpStream::RtmpGetEchoDataPlayer Skip (Fail)"))
        return false;
    if (!RtmpSendBuffer(kEchoDataBlock, sizeof kEchoDataBlock))
        return false;
    packet.clear();
    // Waits for a message of kind 19; batches without one are processed for their control messages
    // and then discarded.
    return RtmpReciveFrames(packet, true, true, 19);
}

bool RtmpStream::RtmpGetSoLivePlayer(RtmpArrayPacket& packet, const std::string& trackId) {
    if (failedSkip("RtmpStream::RtmpGetSoLivePlayer Skip (Fail)"))
        return false;
    const std::string name = trackId.empty() ? "soLive" : "soLiveTrack" + trackId;
    const uint8_t rest[] = {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    // The body is a two-byte big-endian length, the name and 17 fixed bytes. Track "7" gives
    // "soLiveTrack7", 12 characters, so the length bytes are 0 and 12 and the body has 2 + 12 + 17
    // = 31 bytes; an empty track gives "soLive" and 25 bytes.
    std::vector<uint8_t> body(2 + name.size() + sizeof rest);
    body[0] = uint8_t(name.size() >> 8);
    body[1] = uint8_t(name.size());
    std::copy(name.begin(), name.end(), body.begin() + 2);
    std::copy(std::begin(rest), std::end(rest), body.begin() + 2 + std::ptrdiff_t(name.size()));

    return sendCommandAndAwaitReply(body, trackId.empty() ? 325 : 194, 19,
                                    "RtmpStream: SoLive Complite error", "RtmpStream: SoLive Send error",
                                    packet);
}

// The type parameter sets only what is sent. The wait is for kind 19 in either case, so
// RtmpGetRecDataPlayer sends type 20 and still returns on a 19.
bool RtmpStream::sendCommandAndAwaitReply(const std::vector<uint8_t>& body, int timestamp, int type,
                                          const char* compliteError, const char* sendError,
                                          RtmpArrayPacket& packet) {
    RtmpPacketObjectRaw message;
    message.m_chunk_stream_id = RtmpChunkStream::Connection;
    // A type 1 header leaves out the message stream id, so this relies on an earlier message
    // having gone out on the same chunk stream, as the connect command does.
    message.m_header_form = 1;
    message.m_timestamp = timestamp;
    message.m_type = type;
    message.SetBody(body.data(), int(body.size()));
    beginOutgoingMessage();
    if (!writeAndSend(message, "RtmpStream: Error writing data", compliteError, sendError))
        return false;
    packet.clear();
    return RtmpReciveFrames(packet, true, true, 19);
}

// The recData body is chunked at the output chunk size like every other message, so that the
// server can parse it.
bool RtmpStream::RtmpGetRecDataPlayer(RtmpArrayPacket& packet) {
    if (failedSkip("RtmpStream::RtmpGetRecDataPlayer Skip (Fail)"))
        return false;
    std::vector<uint8_t> body = {0x02, 0x00, 0x07, 'r', 'e', 'c', 'D', 'a',  't',  'a',  0x00,
                                 0x40, 0x2A, 0,    0,   0,   0,   0,   0,    0x05, 0x00, 0,
                                 0,    0,    0,    0,   0,   0,   0,   0x02, 0x3E, 0x80};
    // Appends 4000 * 4 = 16000 bytes. That is 0x3E80, the two bytes that end the initializer
    // above, so the loop count and those bytes have to change together.
    for (int i = 0; i < 4000; ++i)
        body.insert(body.end(), {'C', '-', '>', 'S'});
    return sendCommandAndAwaitReply(body, 3, 20, "RtmpStream: RecData Complite error",
                                    "RtmpStream: RecData Send error", packet);
}

// Hands over one batch: the complete messages already waiting, or else the first ones to arrive.
// Whatever packet held before is discarded.
bool RtmpStream::RtmpGetAudioVideoFrame(RtmpArrayPacket& packet) {
    return RtmpReciveFrames(packet, true, true, -1);
}

// Reads batches until one satisfies awaitedKind: -1 accepts any message, another value needs a
// message of that kind. Only the final batch is left in packet. If 19 is awaited and the first
// batch holds kinds 5 and 4, both are handled and then cleared; a second batch with a 19 is
// returned along with whatever else came in it.
bool RtmpStream::RtmpReciveFrames(RtmpArrayPacket& packet, bool answerPings, bool, int awaitedKind) {
    if (failedSkip("RtmpStream:: RtmpGetAudioVideoFrames Skip (Fail)"))
        return false;
    const double start = GetSystemTimeMillisec();
    for (;;) {
        packet.clear();
        // Messages that are already complete are taken before waiting for more.
        if (packet.read(&m_proto->Input(), m_proto->Reader()) != 0)
            return readFailed();
        if (packet.Count() == 0) {
            if (!m_proto->Recieve()) {
                DebugLog("RtmpStream::RtmpReciveFrames receive error!!!!!!!");
                return false;
            }
            // This batch may still be empty when only part of a message has arrived; the loop then
            // goes on to the time check and receives again.
            if (packet.read(&m_proto->Input(), m_proto->Reader()) != 0) {
                DebugLog("RtmpStream::RtmpReciveFrames object parsing error");
                return readFailed();
            }
        }
        bool found = false;
        for (const auto& message : packet.Messages()) {
            switch (message->m_kind) {
            case 1:
                // The reader already works with the new size by now; the member only mirrors it
                // for InChunkSize().
                m_in_chunk_size = m_proto->Reader().ChunkSize();
                break;
            case 5:
                DebugLog("RtmpStream::RtmpReciveFrames RTMP_ACK_WINDOW_SIZE");
                // Stored before the echo is sent, so that sendAcknowledgementIfDue after the loop
                // already works with the new window.
                m_ack_window =
                    static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(*message).m_window_size;
                if (!ResponseAckWindowSize(
                        static_cast<RtmpPacketObjectAcknowledgementWindowSize*>(message.get()))) {
                    DebugLog("RtmpStream: RTMP_ResponseProcess error");
                    return false;
                }
                break;
            case 6:
                DebugLog("RtmpStream::RtmpReciveFrames RTMP_PEER_BANDWIDTH");
                break;
            case 4:
                DebugLog("RtmpStream::RtmpReciveFrames RTMP_USER_CONTROL_MESSAGE");
                // The result is ignored because RtmpPingProcess also returns false for user
                // control events that are not ping requests, which must not end the wait.
                if (answerPings)
                    RtmpPingProcess(static_cast<RtmpPacketObjectPing*>(message.get()));
                break;
            default:
                break;
            }
            // Tested after the switch, so an awaited control message is still processed before the
            // batch is returned.
            if (message->m_kind == awaitedKind)
                found = true;
        }
        sendAcknowledgementIfDue();
        if ((awaitedKind == -1 && packet.Count() > 0) || found)
            return true;
        const double elapsed = GetSystemTimeMillisec() - start;
        // The limit covers the whole call: start is not reset by unrelated messages. It is checked
        // only after a full pass, so the time spent in Recieve can carry the call past it.
        if (elapsed > m_frames_wait_ms) {
            DebugLog("RtmpStream: Receive RtmpReciveFrames wait (type: %d) fail in %.2fms", awaitedKind,
                     elapsed);
            return false;
        }
    }
}

// Turns a ping request into its response in place and sends it, so the message left in the batch
// afterwards is the response. The event type is in the first two bytes, big-endian, 6 for a
// request and 7 for a response, and the four timestamp bytes go back unchanged: 00 06 00 00 03 E8
// is answered with 00 07 00 00 03 E8.
bool RtmpStream::RtmpPingProcess(RtmpPacketObjectPing* message) {
    if (message->m_kind != 4 || message->BodySize() != 6)
        return false;
    const uint8_t* body = message->Body();
    if (((body[0] << 8) | body[1]) != 6)
        return false;
    uint8_t answer[6];
    // Copied to a local array first, because body points at the data that SetBody is about to
    // replace.
    std::memcpy(answer, body, 6);
    answer[0] = 0;
    answer[1] = 7;
    message->SetBody(answer, 6);
    message->m_header_form = 1;
    message->m_type = RtmpMessageType::UserControl;
    message->m_stream_id = 0;
    m_proto->Output().StopCheckByte();
    // Empties the output, so a ping must not be handled while another message is still being
    // assembled there.
    m_proto->Clean(RtmpProto::OutputBuffer);
    RtmpIoStream& output = m_proto->Output();
    // Six bytes fit into a single chunk at the default size of 128, so one header followed by the
    // body is enough.
    if (message->write_header(&output) || message->write_body(&output)) {
        DebugLog("RtmpStream: Ping write error");
        return false;
    }
    if (!m_proto->Complite() || !m_proto->Send(true)) {
        DebugLog("RtmpStream: Ping send error");
        return false;
    }
    DebugLog("RtmpStream: Ping sent");
    return true;
}
