// RtmpStream: the challenge and login of a CDN entry point.
#include "RTMP/RtmpStream.h"

#include "Control/DebugLog.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpProto.h"

#include <QCryptographicHash>

#include <charconv>
#include <cstdio>
#include <cstring>

// Answers a login challenge from a CDN entry point in two steps. ParseAkamaiSetChallenge takes the
// session number and challenge text out of a server command into members, and ClientLogin mixes
// them with the user name and password into a digest and waits for the verdict. The challenge has
// to be parsed first, because ClientLogin reads both members as they stand.
bool RtmpStream::ParseAkamaiSetChallenge(RtmpPacketObject* message) {
    if (!message || message->m_kind != 20)
        return false;
    const auto& command = static_cast<RtmpPacketObjectObjects&>(*message);
    if (!command.IsAnswer("setChallenge", 0, 5))
        return false;
    const FlashField* null = command.Values().At(2);
    const FlashField* session = command.Values().At(3);
    const FlashField* challenge = command.Values().At(4);
    // The casts below check nothing themselves, so the types are tested first; a mismatch leaves
    // the earlier session and challenge untouched.
    if (null->Type() != FlashField::kNull || session->Type() != FlashField::kNumber ||
        challenge->Type() != FlashField::kString)
        return false;
    m_session_id = static_cast<const FlashFieldNumber*>(session)->Value();
    m_challenge = static_cast<const FlashFieldString*>(challenge)->Value();
    return true;
}

std::string RtmpStream::Md5Base64(const std::string& text) {
    // Hashing stops at the first zero byte, and the result is 32 lowercase hex digits.
    const QByteArray bytes(text.data(), qsizetype(strnlen(text.data(), text.size())));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

// The password itself never leaves this function: only the digest is sent, and nothing of it is
// logged.
bool RtmpStream::ClientLogin(const std::string& user, const std::string& password) {
    if (failedSkip("RtmpStream::ClientLogin Skip (Fail)"))
        return false;
    DebugLog("RtmpStream::ClientLogin ...");
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();

    // The digest covers this text, so it is the same in every locale: a "." before the one decimal.
    char session[400] = {':'}; // room for the largest double written in full
    const auto written = std::to_chars(session + 1, session + sizeof session - 1, m_session_id,
                                       std::chars_format::fixed, 1);
    *written.ptr = '\0';
    const std::string encoderId = "encoder:1.2.3.4:" + user + session;
    const std::string h1 = Md5Base64(encoderId + ":" + m_challenge + ":" + password);
    // No colon stands between password and h1, unlike the other joins; changing a separator
    // changes the digest.
    const std::string response = Md5Base64(m_challenge + ":" + password + h1);

    RtmpPacketObjectObjects command;
    command.m_chunk_stream_id = RtmpChunkStream::Connection;
    command.Values().add(std::make_unique<FlashFieldString>("ClientLogin"));
    command.Values().add(std::make_unique<FlashFieldNumber>(0));
    command.Values().add(std::make_unique<FlashFieldNull>());
    command.Values().add(std::make_unique<FlashFieldString>(encoderId));
    command.Values().add(std::make_unique<FlashFieldString>(response));
    if (!writeAndSend(command, "RtmpStream: Error writing data",
                      "RtmpStream: ClientLogin Complite error(Memory LEEK!!)",
                      "RtmpStream: ClientLogin Send error"))
        return false;
    // WaitResult can give null, so the pointer is tested before the kind, and the kind before the
    // cast.
    std::unique_ptr<RtmpPacketObject> answer = WaitResult();
    if (answer && answer->m_kind == RtmpMessageType::Command &&
        static_cast<RtmpPacketObjectObjects&>(*answer).IsAnswer("onClientLogin", 0, 2)) {
        DebugLog("RtmpStream: ClientLogin Successful");
        return true;
    }
    DebugLog("RtmpStream: ClientLogin Cant find answer object");
    return false;
}
