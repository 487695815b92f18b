// RtmpStream: the stream commands of a publisher and the metadata message.
#include "RTMP/RtmpStream.h"

#include "Control/DebugLog.h"
#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpProto.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

// One log text for each step of commandWithAnswer. afterComplite may be null, which leaves that
// step unlogged; writeFailed, compliteFailed, sendFailed and refused are handed to DebugLog
// unchecked, so they must be set.
struct RtmpStream::CommandLines {
    const char* skip;
    const char* writeFailed;
    const char* compliteFailed;
    const char* afterComplite;
    const char* sendFailed;
    const char* refused;
};

namespace {

// Fills in the start that the stream commands share: the name, the transaction number 0 and a
// null. Arguments a caller adds afterwards therefore begin at index 3, and the number at index 1
// can still be replaced, as RtmpCreateStream does.
void buildCommand(RtmpPacketObjectObjects& command, const char* name, int chunkStreamId, int form,
                  int messageStreamId) {
    command.m_chunk_stream_id = chunkStreamId;
    command.m_header_form = form;
    command.m_stream_id = messageStreamId;
    // RTMP puts the message stream id in the header in little-endian order, unlike its other
    // multi-byte numbers, so its four bytes are swapped here in place. An id of 0 is unaffected.
    RtmpIoStream::buffer_swap(&command.m_stream_id, 4);
    command.Values().add(std::make_unique<FlashFieldString>(name));
    command.Values().add(std::make_unique<FlashFieldNumber>(0));
    command.Values().add(std::make_unique<FlashFieldNull>());
}

// Finds the info object of a server answer, which follows the name, the transaction number and the
// command object, hence index 3. Returns null if that value is missing or is neither an object nor
// an ECMA array. The pointer refers into the answer and must not outlive it.
const FlashFieldArrayNamedField* infoObject(const RtmpPacketObjectObjects& answer) {
    const FlashField* info = answer.Values().At(3);
    if (!info || (info->Type() != FlashField::kObject && info->Type() != FlashField::kEcmaArray))
        return nullptr;
    return static_cast<const FlashFieldArrayNamedField*>(info);
}

// Accepts a null object, so the result of infoObject can be passed straight in. A null object, a
// missing name and a value that is not a string give the same empty result as a property that is
// really empty.
std::string stringProperty(const FlashFieldArrayNamedField* object, const char* name) {
    const FlashField* value = object ? object->Find(name) : nullptr;
    if (!value || value->Type() != FlashField::kString)
        return {};
    return static_cast<const FlashFieldString*>(value)->Value();
}

// Server texts go into one log line: at most this many bytes of them.
constexpr size_t kLoggedTextLimit = 200;

// Shortens by bytes and appends the full size: a text of 250 bytes becomes its first 200 bytes
// followed by "... (250 bytes)", while one of exactly 200 bytes is returned whole.
std::string loggedText(const std::string& text) {
    if (text.empty())
        return "no description";
    if (text.size() <= kLoggedTextLimit)
        return text;
    return text.substr(0, kLoggedTextLimit) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace

// Logs why the server said no and sets m_publish_refused, which keeps RtmpPublish from reporting a
// closed connection as a second refusal. When the info object has no code, the command name, such
// as _error, is logged in its place.
void RtmpStream::logPublishRefusal(const RtmpPacketObjectObjects& answer) {
    m_publish_refused = true;
    const FlashFieldArrayNamedField* info = infoObject(answer);
    const std::string code = stringProperty(info, "code");
    DebugLog("RtmpStream: Publish refused by the server: %s (%s)",
             code.empty() ? answer.CommandName() : loggedText(code),
             loggedText(stringProperty(info, "description")));
}

// Tells how much of the data sent since the publish command was accepted has been acknowledged, or
// -1 when that is unknown: no connection object, no mark set by RtmpPublish, or no acknowledged
// count. With a mark of 5000, an acknowledged count of 8001 gives 3000. A count still below the
// mark gives 0, not a negative number that would read as unknown.
int64_t RtmpStream::BytesTakenAfterPublish() const {
    if (!m_proto || m_publish_mark < 0)
        return -1;
    const int64_t acknowledged = m_proto->BytesAcknowledged();
    if (acknowledged < 0)
        return -1;
    // One byte of slack: the kernel may count the connection's SYN.
    return std::max<int64_t>(0, acknowledged - m_publish_mark - 1);
}

// Carries a finished command through write, Complite, send and the wait for an answer, and stops
// at the first step that fails with that step's log line. The caller must have run Clean and
// Prepare on the output beforehand. It leaves m_state alone, so callers advance the state
// themselves after a true result.
bool RtmpStream::commandWithAnswer(RtmpPacketObjectObjects& command, const CommandLines& lines,
                                   const std::function<bool(const RtmpPacketObjectObjects&)>& accept) {
    // WriteFull returns true on failure, the opposite of Complite and Send below, so the missing
    // negation is intended.
    if (command.WriteFull(&m_proto->Output())) {
        DebugLog(lines.writeFailed);
        return false;
    }
    if (!m_proto->Complite()) {
        DebugLog(lines.compliteFailed);
        return false;
    }
    if (lines.afterComplite)
        DebugLog(lines.afterComplite);
    if (!m_proto->Send(true)) {
        DebugLog(lines.sendFailed);
        return false;
    }
    // WaitResult hands over one object, and accept judges that one alone. No answer, a message
    // that is not a command and an answer that accept turns down all end in the refused line. The
    // kind has to be tested before the cast, because other kinds of message are different classes.
    std::unique_ptr<RtmpPacketObject> answer = WaitResult();
    if (answer && answer->m_kind == RtmpMessageType::Command &&
        accept(static_cast<RtmpPacketObjectObjects&>(*answer)))
        return true;
    DebugLog(lines.refused);
    return false;
}

// Sends releaseStream with the stream name and takes onStatus as success. It neither checks nor
// changes m_state, unlike the other commands here.
bool RtmpStream::RtmpReleaseStream(const std::string& name) {
    DebugLog("RtmpStream: ReleaseStream (%s)", name);
    if (failedSkip("RtmpStream::ReleaseStream Skip (Fail)"))
        return false;
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    RtmpPacketObjectObjects command;
    buildCommand(command, "releaseStream", RtmpChunkStream::StreamCalls, 0, 0);
    command.Values().add(std::make_unique<FlashFieldString>(name));
    const CommandLines lines{nullptr,
                             "RtmpStream: Error writing data",
                             "RtmpStream: ReleaseStream Complite error (Memory LEEK!!!)",
                             "RtmpStream: ReleaseStream request send",
                             "RtmpStream: ReleaseStream Send error",
                             "RtmpStream: ReleaseStream Fail"};
    if (!commandWithAnswer(command, lines, [](const auto& a) { return a.IsAnswer("onStatus", 0, 4); }))
        return false;
    DebugLog("RtmpStream: ReleaseStream Successful");
    return true;
}

// Announces the stream name with FCPublish and waits for onFCPublish. It needs RTMP_CONNECTED, so
// it has to run before RtmpCreateStream, which moves the state on.
bool RtmpStream::RtmpFcPublish(const std::string& name) {
    DebugLog("RtmpStream: FCPublish (%s)", name);
    if (failedSkip("RtmpStream::FCPublish Skip (Fail)"))
        return false;
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    if (m_state != RTMP_CONNECTED) {
        DebugLog("RtmpStream: FCPublish error (Use CreateStream first)");
        return false;
    }
    // -1 stands for no stream. It becomes 0 here, and RtmpCreateStream later replaces it with the
    // number the server allots.
    if (m_stream_id == -1)
        m_stream_id = 0;
    RtmpPacketObjectObjects command;
    // Header form 1 leaves out the message stream id, and the receiver goes on using the id of the
    // previous message on the same chunk stream. A message with a full header, form 0, must
    // therefore have gone out on StreamCalls earlier; RtmpReleaseStream sends one with id 0.
    buildCommand(command, "FCPublish", RtmpChunkStream::StreamCalls, 1, 0);
    command.Values().add(std::make_unique<FlashFieldString>(name));
    const CommandLines lines{nullptr,
                             "RtmpStream: FCPublish Error writing data",
                             "RtmpStream: FCPublish Complite error (Memory LEEK!!!)",
                             "RtmpStream: FCPublish request send",
                             "RtmpStream: FCPublish Send error",
                             "RtmpStream: FCPublish no answer publish packet"};
    if (!commandWithAnswer(command, lines, [](const auto& a) { return a.IsAnswer("onFCPublish", 0, 4); }))
        return false;
    DebugLog("RtmpStream: FCPublish Successful");
    return true;
}

// Asks the server for a message stream and keeps the number it returns. This is the step from
// RTMP_CONNECTED to RTMP_STREAM_CREATED, which RtmpPublish requires. The transaction number is the
// caller's, and the answer has to carry the same one to be accepted.
bool RtmpStream::RtmpCreateStream(double transaction) {
    if (failedSkip("RtmpStream::RtmpCreateStream Skip (Fail)"))
        return false;
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    if (m_state != RTMP_CONNECTED)
        return false;
    RtmpPacketObjectObjects command;
    buildCommand(command, "createStream", RtmpChunkStream::Connection, 0, 0);
    // The cast relies on buildCommand having placed a FlashFieldNumber at index 1; a change to the
    // order there would break it.
    static_cast<FlashFieldNumber*>(command.Values().At(1))->SetValue(transaction);
    const CommandLines lines{nullptr,
                             "RtmpStream: Error writing data",
                             "RtmpStream: CreateStream write_body error(Memory leek!!!)",
                             nullptr,
                             "RtmpStream: CreateStream send error",
                             "RtmpStream: CreateStream can't find answer object"};
    double streamId = 0;
    const bool accepted = commandWithAnswer(command, lines, [&](const RtmpPacketObjectObjects& a) {
        // The order of the two tests matters: At(3) is dereferenced without a null check, which
        // relies on IsAnswer having asked for four values first.
        if (!a.IsAnswer("_result", transaction, 4) || a.Values().At(3)->Type() != FlashField::kNumber)
            return false;
        streamId = static_cast<const FlashFieldNumber*>(a.Values().At(3))->Value();
        return true;
    });
    if (!accepted)
        return false;
    // Numbers arrive as doubles, so a stream id of 1.0 is stored as 1. The id and the state are
    // set together, after the answer has been accepted; a refusal leaves this method before either
    // is touched.
    m_stream_id = int32_t(streamId);
    DebugLog("RtmpStream: CreateStream Successfull (stream_id=%d)", m_stream_id);
    m_state = RTMP_STREAM_CREATED;
    return true;
}

// Starts publishing on the stream made by RtmpCreateStream. Success sets the byte mark and the
// state RTMP_PUBLISHING, without which RtmpSendMetaData and RtmpCloseStream refuse to work. After
// a failure m_publish_refused tells a server's refusal from other errors.
bool RtmpStream::RtmpPublish(const std::string& name) {
    DebugLog("RtmpStream: Publish (%s)", name);
    if (failedSkip("RtmpStream::Publish Skip (Fail)"))
        return false;
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    if (m_state != RTMP_STREAM_CREATED) {
        DebugLog("RtmpStream: Publish error (Use CreateStream first)");
        return false;
    }
    if (m_stream_id == -1) {
        DebugLog("RtmpStream: Publish no stream (Use CreateStream first)");
        return false;
    }
    RtmpPacketObjectObjects command;
    // Form 0 is needed here because the message stream id changes from 0 to the allotted one, and
    // the shorter header could not carry the new id.
    buildCommand(command, "publish", RtmpChunkStream::StreamCalls, 0, m_stream_id);
    command.Values().add(std::make_unique<FlashFieldString>(name));
    const CommandLines lines{nullptr,
                             "RtmpStream: Publish WriteFull error (Memory LEEK!!!)",
                             "RtmpStream: Publish Complite error (Memory LEEK!!!)",
                             nullptr,
                             "RtmpStream: Publish Send error",
                             "RtmpStream: Publish no answer publish packet"};
    // Cleared before the command goes out, so that the flag describes this attempt and not an
    // earlier one.
    m_publish_refused = false;
    const bool accepted = commandWithAnswer(command, lines, [this](const RtmpPacketObjectObjects& a) {
        // An _error answer is not an onStatus and would fail the IsAnswer test below without a
        // word; catching it first gets the server's code and description into the log.
        if (a.CommandName() == "_error") {
            logPublishRefusal(a);
            return false;
        }
        if (!a.IsAnswer("onStatus", 0, 4))
            return false;
        // An onStatus also reports failures, told apart by its level. Anything other than "error"
        // counts as success, including an info object that is missing or has no level.
        if (stringProperty(infoObject(a), "level") != "error")
            return true;
        logPublishRefusal(a);
        return false;
    });
    if (!accepted) {
        // A server that closes the connection instead of answering has refused the stream too
        // (nginx-rtmp does so when its publish hook says no).
        if (!m_publish_refused && m_proto->ClosedByServer()) {
            DebugLog(
                "RtmpStream: Publish refused by the server: it closed the connection instead of answering");
            m_publish_refused = true;
        }
        return false;
    }
    // Taken after the answer was accepted, so the bytes of the handshake and of the commands up to
    // here are left out of BytesTakenAfterPublish.
    m_publish_mark = m_proto->BytesWritten();
    m_state = RTMP_PUBLISHING;
    return true;
}

// Describes the stream to the server in one onMetaData message, allowed once RtmpPublish has
// succeeded. A codec number of 99 is sent as a name, and other codec numbers are sent as they are.
// The log lines come before the state check, so a refused call is logged with its values too.
bool RtmpStream::RtmpSendMetaData(int audioCodec, int sampleRate, int channels, int audioDataRate,
                                  const std::string& audioDevice, int videoCodec, int profile, int level,
                                  int width, int height, double videoDataRate, double frameRate,
                                  double keyFrameInterval, const std::string& author,
                                  const std::string& copyright, uint32_t streamIdentifier,
                                  const std::string& videoDevice) {
    if (failedSkip("RtmpStream::RtmpSendMetaData Skip (Fail)"))
        return false;
    DebugLog("RtmpStream: SendMetaData Audio(%d %d %d %d) (%s)", sampleRate, channels, audioCodec,
             audioDataRate, audioDevice);
    DebugLog("                         Video(%d (%d %d) %dx%d %.2fkbts %.2fFps %.2fKeyFrameInt)", videoCodec,
             profile, level, width, height, videoDataRate, frameRate, keyFrameInterval);
    char identifier[16];
    // Pads to at least six hexadecimal digits: 0x1A2B gives 001A2B. A full 32-bit value takes
    // eight, which fits the array. The same text goes into the log and into the streamIdentifier
    // field.
    std::snprintf(identifier, sizeof identifier, "%.6X", streamIdentifier);
    DebugLog("                         (%s) (%s) Id(%s) Device(%s)", author, copyright, identifier,
             videoDevice);
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    if (m_state != RTMP_PUBLISHING) {
        DebugLog("RtmpStream: SendMetaData (Use Publish first)");
        return false;
    }

    auto meta = std::make_unique<FlashFieldArrayNamedField>();
    if (!author.empty())
        meta->add_sting_field("author", author);
    if (!copyright.empty())
        meta->add_sting_field("copyright", copyright);
    meta->add_sting_field("broadcasting_app", BroadcastingApp());
    meta->add_sting_field("operation_system", OperationSystem());
    meta->add_sting_field("presetname", "Custom");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct; plain localtime returns shared storage that
    // another thread could overwrite before it is printed.
    localtime_r(&now, &local);
    char date[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: a tm_mon of 2 prints as 03.
    std::snprintf(date, sizeof date, "%d.%02d.%02d-%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    meta->add_sting_field("creationdate", date);
    // The type of this field depends on the codec: 99 sends the text mp4a, while a value such as 2
    // is sent as the number 2.
    if (audioCodec == 99)
        meta->add_sting_field("audiocodecid", "mp4a");
    else
        meta->add_number_field("audiocodecid", audioCodec);
    meta->add_number_field("audiosamplerate", sampleRate);
    meta->add_number_field("audiochannels", channels);
    meta->add_number_field("audiodatarate", audioDataRate);
    // Profile and level are sent along with avc1 alone; for another codec number they appear in
    // the log but not in the message.
    if (videoCodec == 99) {
        meta->add_sting_field("videocodecid", "avc1");
        meta->add_number_field("avcprofile", profile);
        meta->add_number_field("avclevel", level);
    } else {
        meta->add_number_field("videocodecid", videoCodec);
    }
    meta->add_number_field("width", width);
    meta->add_number_field("height", height);
    meta->add_number_field("videodatarate", videoDataRate);
    meta->add_sting_field("keywords", "");
    meta->add_sting_field("rating", "");
    meta->add_sting_field("title", "Ostrivane stream");
    meta->add_sting_field("videodevice", videoDevice);
    meta->add_number_field("framerate", frameRate);
    meta->add_number_field("videokeyframe_frequency", keyFrameInterval);
    meta->add_sting_field("audiodevice", audioDevice);
    meta->add_number_field("audioinputvolume", 100);
    meta->add_sting_field("streamIdentifier", identifier);

    RtmpPacketObjectObjects message;
    // Notify marks a data message, which has no transaction number or null after its name, so
    // buildCommand is not used. The order of the three values is fixed: @setDataFrame asks the
    // server to keep what follows, onMetaData names it, and the array holds it.
    message.m_type = RtmpMessageType::Notify;
    message.m_chunk_stream_id = RtmpChunkStream::StreamCalls;
    // The swap is done on the message's copy, so m_stream_id itself keeps the plain number for
    // later commands.
    message.m_stream_id = m_stream_id;
    RtmpIoStream::buffer_swap(&message.m_stream_id, 4);
    message.Values().add(std::make_unique<FlashFieldString>("@setDataFrame"));
    message.Values().add(std::make_unique<FlashFieldString>("onMetaData"));
    message.Values().add(std::move(meta));
    // 0xC4 is the one-byte continuation header for chunk stream 4: the top two bits mark a
    // continuation and the rest is the stream, 0xC0 | 4. RtmpSendObject composes its code the same
    // way.
    m_proto->Output().SetCheckByteCode(0xC4);
    return writeAndSend(message, "RtmpStream: SendMetaData WriteFull error",
                        "RtmpStream: SendMetaData Complite error (Memory LEEK!!!)",
                        "RtmpStream: SendMetaData Send error");
}

// Ends publishing and returns to RTMP_STREAM_CREATED, the state RtmpDeleteStream needs. If writing
// or sending fails, the state stays RTMP_PUBLISHING.
bool RtmpStream::RtmpCloseStream() {
    if (failedSkip("RtmpStream::RtmpCloseStream Skip (Fail)"))
        return false;
    DebugLog("RtmpStream: CloseStream");
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    if (m_state != RTMP_PUBLISHING) {
        DebugLog("RtmpStream: CloseStream (Use Publish first)");
        return false;
    }
    RtmpPacketObjectObjects command;
    // With form 1 the id 0 given here is not transmitted; the receiver applies the id last used on
    // this chunk stream, which RtmpPublish set to the published stream.
    buildCommand(command, "closeStream", RtmpChunkStream::StreamCalls, 1, 0);
    if (command.WriteFull(&m_proto->Output())) {
        DebugLog("RtmpStream: Error writing data");
        return false;
    }
    if (!m_proto->Complite()) {
        DebugLog("RtmpStream: CloseStream Complite error (Memory LEEK!!!)");
        return false;
    }
    DebugLog("RtmpStream: CloseStream request send");
    if (!m_proto->Send(true)) {
        DebugLog("RtmpStream: CloseStream Send error");
        return false;
    }
    // closeStream defines no answer and many servers send none: what has already arrived is read,
    // nothing is awaited, and the stream counts as closed once the command is out.
    m_state = RTMP_STREAM_CREATED;
    // The result chooses the log line and nothing else: the method returns true with or without an
    // answer.
    const bool answered =
        readWaitingAnswer([](const RtmpPacketObjectObjects& a) { return a.IsAnswer("onStatus", 0, 2); });
    DebugLog(answered ? "RtmpStream: CloseStream answered"
                      : "RtmpStream: CloseStream sent (no answer awaited)");
    return true;
}

// Reads from the connection at most once, and only if data is waiting, then handles the complete
// messages in the input buffer. Returns whether accept approved at least one of them. It does not
// stop at the first match, so later messages are not left behind in the buffer.
bool RtmpStream::readWaitingAnswer(const std::function<bool(const RtmpPacketObjectObjects&)>& accept) {
    if (m_proto->CheckForRead())
        m_proto->Recieve();
    bool answered = false;
    for (;;) {
        std::unique_ptr<RtmpPacketObject> message;
        const RtmpChunkReader::Result result = m_proto->Reader().ReadObject(&m_proto->Input(), message);
        // Both an incomplete message and a reading error end the loop here, and an answer found
        // before that still counts.
        if (result != RtmpChunkReader::Result::Message)
            return answered;
        // Checked after each message, control messages included, because the continue below would
        // otherwise skip it.
        sendAcknowledgementIfDue();
        if (ProcessControlMessage(message.get()))
            continue;
        if (message->m_kind == RtmpMessageType::Command &&
            accept(static_cast<RtmpPacketObjectObjects&>(*message)))
            answered = true;
    }
}

// Gives the stream back to the server without waiting for an answer. It is refused while
// publishing, so RtmpCloseStream has to come first.
bool RtmpStream::RtmpDeleteStream() {
    if (failedSkip("RtmpStream::RtmpDeleteStream Skip (Fail)"))
        return false;
    DebugLog("RtmpStream: DeleteStream");
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    if (m_state != RTMP_STREAM_CREATED) {
        DebugLog("RtmpStream: DeleteStream (Use RTMP_CloseStream first)");
        return false;
    }
    RtmpPacketObjectObjects command;
    buildCommand(command, "deleteStream", RtmpChunkStream::StreamCalls, 1, 0);
    // The stream to delete is an ordinary command argument, so it is passed as a plain number
    // without the byte swap used for the header field.
    command.Values().add(std::make_unique<FlashFieldNumber>(m_stream_id));
    if (command.WriteFull(&m_proto->Output())) {
        DebugLog("RtmpStream: Error writing data");
        return false;
    }
    if (!m_proto->Complite()) {
        DebugLog("RtmpStream: DeleteStream Complite error (Memory LEEK!!!)");
        return false;
    }
    DebugLog("RtmpStream: DeleteStream request send");
    if (!m_proto->Send(true)) {
        DebugLog("RtmpStream: DeleteStream Send error");
        return false;
    }
    // The state becomes RTMP_IDLE rather than RTMP_CONNECTED, so RtmpFcPublish and
    // RtmpCreateStream refuse until the connected state is set again.
    m_stream_id = -1;
    m_state = RTMP_IDLE;
    return true;
}
