/*
 * Runs RtmpStream and its TCP and HTTP transports against scripted servers in the same process. A
 * script plays the server's side step by step and records what the client sent; the test drives
 * the client and compares both views. Most cases go through connect, which repeats the usual
 * opening: transport, handshake, then the connect command. The scripts run beside the test, so the
 * values they record are read after the scope that holds the server has closed.
 */
#include "RTMP/RtmpStream.h"

#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/RtmpChunkReader.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpPacketObjectAcknowledgement.h"
#include "RTMP/RtmpPacketObjectChunkSize.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpPacketObjectRaw.h"
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpProtoHttp.h"
#include "RTMP/RtmpProtoTcp.h"

#include "CommandOutput.h"
#include "FakeRtmpServer.h"
#include "LogCapture.h"
#include "QtApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <thread>

namespace {

// Builds a client with short limits, so that a failing case ends in seconds. The transport is
// passed to the session through SetProto and not deleted here.
std::unique_ptr<RtmpStream> client(int port) {
    auto session = std::make_unique<RtmpStream>();
    auto* tcp = new RtmpProtoTcp();
    tcp->Initialize("127.0.0.1", unsigned(port), 1000, 524288);
    session->SetProto(tcp);
    session->Init(3, 4096);
    session->SetWaitLimits(2000, 2000);
    return session;
}

// The steps run strictly in this order, and the first failure skips the rest. The result alone
// doesn't tell which step failed, which is why the fault cases also look at the log.
bool connect(RtmpStream& s, const std::string& serverKind = "", const std::string& user = "",
             const std::string& password = "") {
    return s.Connect() && s.Open() && s.Handshake(false) &&
           s.RtmpConnect("live", "FMLE/3.0", "", "rtmp://127.0.0.1/live", false, -1, -1, -1, -1, "", "",
                         serverKind, user, password);
}

// Holds the connection open until the client goes away, so that the client's own failure is what
// ends the session.
void waitForClose(FakePeer& peer) {
    Bytes ignored;
    while (peer.read(1, ignored, 5000)) {
    }
}

// Builds a "_result" command by hand, with transaction number 1 and then objects nested to the
// given depth. Each level costs four bytes: the object marker, a two-byte name length and the
// name. A null closes the innermost one and no end markers follow, so a depth of 1000 gives a body
// of 4020 bytes.
Bytes nestedCommand(int depth) {
    Bytes body =
        bytesOf({0x02, 0x00, 0x07}) + textBytes("_result") + bytesOf({0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < depth; ++i)
        body = body + bytesOf({0x03, 0x00, 0x01, 'a'});
    body.push_back(0x05);
    RtmpPacketObjectRaw message;
    message.m_chunk_stream_id = 3;
    message.m_type = 20;
    message.SetBody(body.data(), int(body.size()));
    return serialize(message);
}

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Yields an empty string when the value is absent or not a string, so a comparison fails without a
// bad cast. Index 0 is the command's name, 1 its transaction number, and the arguments follow.
std::string stringValue(const RtmpPacketObject& message, int index) {
    const FlashField* value = static_cast<const RtmpPacketObjectObjects&>(message).Values().At(index);
    return value && value->Type() == FlashField::kString
               ? static_cast<const FlashFieldString*>(value)->Value()
               : std::string();
}

// The server's side up to publish: handshake, connect's result, stream 1 created, publish answered.
void answerUpToPublish(FakePeer& p, const std::string& level, const std::string& code) {
    p.handshake();
    p.nextCommand();
    p.write(resultMessage(1));
    p.nextCommand();
    // The answer to createStream carries a null where a command object could stand, then the new
    // stream's id. Transaction number 2 matches the one the tests pass to RtmpCreateStream.
    std::vector<std::unique_ptr<FlashField>> more;
    more.push_back(std::make_unique<FlashFieldNull>());
    more.push_back(std::make_unique<FlashFieldNumber>(1));
    p.write(commandMessage("_result", 2, std::move(more)));
    p.nextCommand();
    p.write(onStatusMessage(level, code));
}

} // namespace

TEST(RtmpStreamFaults, HostileServersEndInACleanLoggedFailure) {
    struct Case {
        const char* name;
        FakeRtmpServer::Script script;
        const char* line;
    };
    const Bytes result = resultMessage(1);
    // The 400 characters push this command past the default chunk of 128 bytes, so that it needs
    // the continuation chunk one of the cases tampers with.
    const Bytes longCommand = commandMessage("_result", 1, [] {
        std::vector<std::unique_ptr<FlashField>> more;
        more.push_back(std::make_unique<FlashFieldString>(std::string(400, 'x')));
        return more;
    }());
    const Case cases[] = {
        {"close during the handshake",
         [](FakePeer& p) {
             Bytes c0c1;
             p.read(1537, c0c1);
             // A full S0 and S1 would take 1 + 1536 bytes, so after these 100 the client is still
             // waiting when the connection closes.
             p.write(Bytes(100, 3));
             p.close();
         },
         "the server closed the connection"},
        {"close in the middle of a chunk",
         [&](FakePeer& p) {
             p.handshake();
             p.nextCommand();
             // Only the first 20 bytes go out, which leaves the client waiting for the rest of the
             // message when the close arrives.
             p.write(Bytes(result.begin(), result.begin() + 20));
             p.close();
         },
         "the server closed the connection"},
        {"chunk size 0",
         [](FakePeer& p) {
             p.handshake();
             p.nextCommand();
             p.write(controlMessage(1, be32(0)));
             waitForClose(p);
         },
         "Set Chunk Size 0 refused"},
        {"message length beyond the limit",
         [](FakePeer& p) {
             p.handshake();
             p.nextCommand();
             // The header announces 0xFFFFFF = 16777215 bytes, but only 128 follow. The refusal
             // has to come from the announced length, before the body is collected.
             p.write(bytesOf({0x03, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x14, 0, 0, 0, 0}) + Bytes(128, 0));
             waitForClose(p);
         },
         "message length 16777215 exceeds limit"},
        {"deeply nested AMF0",
         [](FakePeer& p) {
             p.handshake();
             p.nextCommand();
             p.write(nestedCommand(1000));
             waitForClose(p);
         },
         "nested deeper than 32"},
        {"length change on a continuation chunk",
         [&](FakePeer& p) {
             p.handshake();
             p.nextCommand();
             // The first chunk is complete: 12 header bytes and 128 of body. The next starts with
             // 0x43, form 1 on chunk stream 3, whose header states a length again, now 16, while
             // the first message is still unfinished.
             p.write(Bytes(longCommand.begin(), longCommand.begin() + 12 + 128) +
                     bytesOf({0x43, 0, 0, 0, 0, 0, 0x10, 0x14}) + Bytes(16, 0));
             waitForClose(p);
         },
         "message length changes from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeRtmpServer server(c.script);
        auto session = client(server.port());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(connect(*session));
        // Stays below the 2000 ms wait limits set in client, so the failure has to be noticed and
        // not merely timed out.
        EXPECT_LT(elapsedMs(start), 1500);
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_TRUE(session->GetProto()->Error());
        // Once the transport is in error, later commands are skipped with a log line of their own
        // instead of waiting for an answer.
        EXPECT_FALSE(session->RtmpCreateStream(2));
        EXPECT_TRUE(log.contains("RtmpStream::RtmpCreateStream Skip (Fail)"));
    }
}

TEST(RtmpStream, InputAfterS2IsKeptAndChunkSizeFollowsTheServer) {
    std::vector<std::string> names;
    uint32_t announcedChunkSize = 0;
    {
        FakeRtmpServer server([&](FakePeer& p) {
            // The chunk size and the connect result are passed to the handshake helper, to follow
            // its last part directly. A client that threw away whatever it had read beyond the
            // handshake would lose both and wait in vain.
            p.handshake(controlMessage(1, be32(4096)) + resultMessage(1));
            auto size = p.nextMessage();
            if (size && size->m_type == 1)
                announcedChunkSize = static_cast<RtmpPacketObjectChunkSize&>(*size).m_chunk_size;
            auto connect = p.nextCommand();
            if (connect) {
                // The third value is the connect command's object, and its property names are kept
                // in the order they were sent.
                auto* object = static_cast<RtmpPacketObjectObjects&>(*connect).Values().At(2);
                if (object && object->Type() == FlashField::kObject)
                    for (const auto& property : static_cast<FlashFieldArrayNamedField*>(object)->Properties())
                        names.push_back(property->Name());
            }
            waitForClose(p);
        });
        // The session is declared after the server and so is destroyed first. That closes the
        // connection, which lets waitForClose return and the script finish.
        auto session = client(server.port());
        EXPECT_TRUE(connect(*session));
        EXPECT_EQ(session->State(), RTMP_CONNECTED);
        EXPECT_EQ(session->InChunkSize(), 4096);
        EXPECT_EQ(session->OutChunkSize(), 4096);
    }
    EXPECT_EQ(announcedChunkSize, 4096u);
    // Order matters here as well as the names. The numeric arguments that connect passes as -1
    // leave no property behind.
    const std::vector<std::string> expected = {
        "app", "tcUrl", "flashVer", "fpad", "broadcasting_app", "operation_system"};
    EXPECT_EQ(names, expected);
}

TEST(RtmpStream, PingsAreAnsweredAndAcknowledgementsFollowTheWindow) {
    Bytes pingAnswer, windowEcho;
    uint32_t acknowledged = 0;
    {
        FakeRtmpServer server([&](FakePeer& p) {
            p.handshake();
            p.nextCommand();
            std::vector<std::unique_ptr<FlashField>> filler;
            filler.push_back(std::make_unique<FlashFieldString>(std::string(3000, 'f')));
            // One write sets an acknowledgement window of 1000 bytes, sends a ping carrying
            // 0x1234, then a command with 3000 characters to exceed the window. The connect result
            // comes last, so the client has to deal with everything before it to succeed.
            p.write(controlMessage(5, be32(1000)) + controlMessage(4, bytesOf({0, 6, 0, 0, 0x12, 0x34})) +
                    commandMessage("onBWDone", 0, std::move(filler)) + resultMessage(1));
            // Three replies are due: the pong, the window size and an acknowledgement. They are
            // told apart by type, so their order is left open.
            for (int i = 0; i < 3; ++i) {
                auto message = p.nextMessage();
                if (!message)
                    break;
                auto* raw = dynamic_cast<RtmpPacketObjectRaw*>(message.get());
                if (message->m_type == 4 && raw)
                    pingAnswer.assign(raw->Body(), raw->Body() + raw->BodySize());
                // Only the arrival of this message is noted; the stored bytes are not taken from
                // it.
                if (message->m_type == 5)
                    windowEcho = be32(1000);
                if (message->m_type == 3)
                    acknowledged = static_cast<RtmpPacketObjectAcknowledgement&>(*message).m_sequence_number;
            }
            waitForClose(p);
        });
        auto session = client(server.port());
        EXPECT_TRUE(connect(*session));
    }
    // The reply has event type 7 in place of 6 and returns the ping's four bytes unchanged.
    EXPECT_EQ(pingAnswer, bytesOf({0, 7, 0, 0, 0x12, 0x34}));
    EXPECT_FALSE(windowEcho.empty());
    EXPECT_GE(acknowledged, 1000u);
}

TEST(RtmpStream, PublishFollowsTheServersVerdict) {
    struct Case {
        const char* level;
        bool published;
    };
    for (const Case& c : {Case{"status", true}, Case{"error", false}}) {
        SCOPED_TRACE(c.level);
        LogCapture log;
        FakeRtmpServer server([&](FakePeer& p) {
            answerUpToPublish(p, c.level,
                              c.published ? "NetStream.Publish.Start" : "NetStream.Publish.BadName");
            waitForClose(p);
        });
        auto session = client(server.port());
        ASSERT_TRUE(connect(*session));
        ASSERT_TRUE(session->RtmpCreateStream(2));
        EXPECT_EQ(session->StreamId(), 1);
        EXPECT_EQ(session->RtmpPublish("name"), c.published);
        // A refusal leaves the session where it was before: the stream still exists, it just isn't
        // publishing.
        EXPECT_EQ(session->State(), c.published ? RTMP_PUBLISHING : RTMP_STREAM_CREATED);
        if (!c.published) {
            EXPECT_TRUE(log.contains("Publish refused by the server: NetStream.Publish.BadName"));
        }
    }
}

// The digest covers the session number as text, so a decimal comma in the user's locale would make
// every CDN refuse the login.
TEST(RtmpStream, CdnLoginSendsTheDigestAndNeverThePasswordInEveryLocale) {
  for (const char* localeName : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(localeName);
    const locale_t numeric = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, localeName, locale_t(0));
    ASSERT_NE(numeric, locale_t(0)) << "the locale " << localeName
                                    << " is missing: scripts/setup generates it";
    // uselocale changes the calling thread alone, which is enough because the client runs on it.
    // The previous locale is kept so that it can be put back.
    const locale_t previous = uselocale(numeric);
    char probe[16];
    // Proves that the locale is in force before anything relies on it: 0.5 must print with a comma
    // in the German one. Otherwise the test could pass without ever meeting the case it is for.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_EQ(probe[1], localeName[0] == 'C' ? '.' : ',') << "the locale does not take effect";
    LogCapture log;
    std::string encoderInConnect, encoderId, response;
    {
        FakeRtmpServer server([&](FakePeer& p) {
            p.handshake();
            auto connect = p.nextCommand();
            if (connect)
                encoderInConnect = stringValue(*connect, 3);
            std::vector<std::unique_ptr<FlashField>> challenge;
            challenge.push_back(std::make_unique<FlashFieldNull>());
            challenge.push_back(std::make_unique<FlashFieldNumber>(1234567));
            challenge.push_back(std::make_unique<FlashFieldString>("Chal-42"));
            // The challenge follows the connect result, with another command in between that the
            // client has to read past. Its number becomes the session id and its text the
            // challenge.
            p.write(resultMessage(1) + commandMessage("onBWDone", 0) +
                    commandMessage("setChallenge", 0, std::move(challenge)));
            auto login = p.nextCommand();
            if (login) {
                encoderId = stringValue(*login, 3);
                response = stringValue(*login, 4);
            }
            p.write(commandMessage("onClientLogin", 0));
            waitForClose(p);
        });
        auto session = client(server.port());
        EXPECT_TRUE(connect(*session, "AKAMAI", "enc7", "s3cr3t-pass"));
        EXPECT_EQ(session->SessionId(), 1234567);
        EXPECT_EQ(session->Challenge(), "Chal-42");
    }
    EXPECT_EQ(encoderInConnect, "encoder:1.2.3.4:enc7");
    EXPECT_EQ(encoderId, "encoder:1.2.3.4:enc7:1234567.0");

    // The same digests from an independent MD5.
    std::string h1, expected;
    // The first digest covers the encoder id, the challenge and the password, joined by colons.
    // The second covers the challenge, a colon, the password and then the first digest, with no
    // separator before it.
    runCommand("printf '%s' 'encoder:1.2.3.4:enc7:1234567.0:Chal-42:s3cr3t-pass' | md5sum | cut -c1-32", h1);
    // Keeps the 32 hexadecimal digits and drops the line break after them.
    h1.resize(32);
    runCommand("printf '%s' 'Chal-42:s3cr3t-pass" + h1 + "' | md5sum | cut -c1-32", expected);
    expected.resize(32);
    EXPECT_EQ(response, expected);
    // Despite the method's name the digest comes out in hexadecimal, the same form md5sum prints.
    EXPECT_EQ(RtmpStream::Md5Base64(""), "d41d8cd98f00b204e9800998ecf8427e");

    const std::string text = log.text();
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_NE(text.find("RtmpStream: ClientLogin Successful"), std::string::npos);
    // The old locale goes back into use first, because a locale must not be freed while a thread
    // still uses it.
    uselocale(previous);
    freelocale(numeric);
  }
}

TEST(RtmpStreamTimestamps, EveryChunkStreamHasItsOwnTimeLine) {
    // The time is what the caller asks for. Field is the value that goes into the chunk header,
    // and line is how far that chunk stream's own clock stands afterwards.
    struct Step {
        int chunkStreamId;
        int64_t time;
        int form;
        int field;
        int64_t line;
    };
    // The first message on a chunk stream uses form 0 with its absolute time, later ones form 1
    // with the difference: 5040 - 5000 = 40. A step back to 5030 gives 0 and leaves the line at
    // 5040, so 5080 again gives 40. Too large a jump is cut to kMaxTimestamp, and the line
    // advances by just that much. A negative time becomes 0.
    const Step steps[] = {
        {6, 5000, 0, 5000, 5000},
        {6, 5040, 1, 40, 5040},
        {6, 5030, 1, 0, 5040},
        {6, 5080, 1, 40, 5080},
        {5, 5010, 0, 5010, 5010},
        {6, 5080 + 20000000, 1, int(RtmpStream::kMaxTimestamp), 5080 + RtmpStream::kMaxTimestamp},
        {7, 20000000, 0, int(RtmpStream::kMaxTimestamp), RtmpStream::kMaxTimestamp},
        {8, -5, 0, 0, 0},
    };
    RtmpStream session;
    session.Init(3, 4096);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        RtmpPacketObjectVideo message;
        message.m_chunk_stream_id = s.chunkStreamId;
        message.m_absolute_time = s.time;
        session.RtmpCalculatePacketTimestamp(&message);
        EXPECT_EQ(message.m_header_form, s.form);
        EXPECT_EQ(message.m_timestamp, s.field);
        EXPECT_EQ(session.LastTime(s.chunkStreamId), s.line);
    }
    // A second Init forgets the time lines, so chunk stream 6 starts again with an absolute time.
    session.Init(3, 4096);
    RtmpPacketObjectVideo again;
    again.m_chunk_stream_id = 6;
    again.m_absolute_time = 9000;
    session.RtmpCalculatePacketTimestamp(&again);
    EXPECT_EQ(again.m_header_form, 0);
}

TEST(RtmpProtoHttp, ARequestThatNeverAnswersTimesOutOrIsAborted) {
    ensureQtApplication();
    struct Case {
        const char* name;
        int timeoutMs;
        int abortAfterMs;
        const char* line;
    };
    // In the abort case the time-out is 20 s, far beyond the 2 s allowed below, so only the abort
    // can end the request in time.
    const Case cases[] = {{"time-out", 500, 0, "got no answer within 500 ms"},
                          {"abort", 20000, 300, "connection failed: aborted"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The script reads whatever arrives and never answers, which leaves the opening request
        // hanging.
        FakeRtmpServer server(waitForClose);
        RtmpStream session;
        auto* http = new RtmpProtoHttp();
        http->Initialize("127.0.0.1:" + std::to_string(server.port()), 80, c.timeoutMs, 524288);
        session.SetProto(http);
        session.Init(3, 4096);
        std::thread aborter;
        if (c.abortAfterMs > 0)
            aborter = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.abortAfterMs));
                http->Abort();
            });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(session.Connect());
        EXPECT_LT(elapsedMs(start), 2000);
        if (aborter.joinable())
            aborter.join();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_FALSE(session.Open() && session.Handshake(false));
    }
}

namespace {

// Reads one HTTP request from the peer: its path and body.
bool readRequest(FakePeer& peer, std::string& path, Bytes& body) {
    std::string head;
    Bytes byte;
    // Reading the head byte by byte stops exactly at the blank line, so the body stays on the
    // connection for the read by length below.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!peer.read(1, byte, 5000))
            return false;
        head.push_back(char(byte[0]));
    }
    // The path lies between the first two spaces of the request line, as in "POST /open/1/
    // HTTP/1.1".
    path = head.substr(head.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    size_t length = 0;
    const size_t at = head.find("Content-Length: ");
    // A request without this header counts as having an empty body.
    if (at != std::string::npos)
        length = std::stoul(head.substr(at + 16));
    return peer.read(length, body, 5000);
}

// The stated length tells the client where the reply ends, since the connection stays open for the
// next request.
bool reply(FakePeer& peer, const Bytes& body) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: keep-alive\r\n\r\n";
    return peer.write(textBytes(head) + body);
}

} // namespace

TEST(RtmpProtoHttp, RequestPathsAndReplyBytes) {
    ensureQtApplication();
    std::vector<std::string> paths;
    std::vector<Bytes> bodies;
    const Bytes message = bytesOf({9, 8, 7});
    {
        FakeRtmpServer server([&](FakePeer& p) {
            // One answer for each request expected. The first is the session id with a line break,
            // which must not end up in the id or in the later paths.
            const Bytes replies[] = {textBytes("A1B2C3\n"), bytesOf({1}) + Bytes(20, 0x20),
                                     bytesOf({5}) + Bytes(20, 0x21)};
            for (const Bytes& answer : replies) {
                std::string path;
                Bytes body;
                if (!readRequest(p, path, body))
                    return;
                paths.push_back(path);
                bodies.push_back(body);
                reply(p, answer);
            }
            waitForClose(p);
        });
        RtmpProtoHttp http;
        http.Initialize("127.0.0.1:" + std::to_string(server.port()), 80, 3000, 65536);
        unsigned address = 1;
        ASSERT_TRUE(http.Connect(address));
        EXPECT_EQ(address, 0u);
        EXPECT_EQ(http.SessionId().toStdString(), "A1B2C3");

        http.Clean(0);
        http.WriteBuffer(message.data(), 3);
        ASSERT_TRUE(http.Send(true));
        // The reply to the send had 21 bytes, but its first belongs to the tunnel and not to the
        // RTMP data, so 20 reach the input.
        EXPECT_EQ(http.Input().Used(), 20);
        EXPECT_TRUE(http.Recieve()); // the send reply's data, without a new request
        EXPECT_TRUE(http.Recieve()); // an idle request
        EXPECT_EQ(http.Input().Used(), 41);
        EXPECT_EQ(http.SendBufferFill(), 0);
    }

    // Two calls of Recieve lead to a single idle request, because the first is served from what
    // the send reply had already brought.
    const std::vector<std::string> expectedPaths = {"/open/1/", "/send/A1B2C3/0/", "/idle/A1B2C3/0/"};
    EXPECT_EQ(paths, expectedPaths);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], bytesOf({0}));
    EXPECT_EQ(bodies[1], message);
    EXPECT_EQ(bodies[2], bytesOf({0}));
}

// closeStream defines no answer; a server that sends none must not hold up a stop, and the stream
// is deleted on it all the same.
TEST(RtmpStream, StopSendsCloseAndDeleteWithoutWaitingForAnswers) {
    // With a silent server the case shows that nothing waits for an answer; with an answering one,
    // that replies nobody waits for do no harm.
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "server answers" : "server stays silent");
        LogCapture log;
        std::vector<std::unique_ptr<RtmpPacketObject>> tail;
        {
            FakeRtmpServer server([&](FakePeer& p) {
                answerUpToPublish(p, "status", "NetStream.Publish.Start");
                for (int i = 0; i < 2; ++i) {
                    tail.push_back(p.nextCommand());
                    if (answers && tail.back())
                        p.write(onStatusMessage("status", "NetStream.Unpublish.Success"));
                }
                waitForClose(p);
            });
            auto session = client(server.port());
            ASSERT_TRUE(connect(*session));
            ASSERT_TRUE(session->RtmpCreateStream(2));
            ASSERT_TRUE(session->RtmpPublish("name"));

            const auto since = std::chrono::steady_clock::now();
            EXPECT_TRUE(session->RtmpCloseStream());
            EXPECT_TRUE(session->RtmpDeleteStream());
            // Destroying the session is part of the measured time, so a wait hidden in its cleanup
            // would be noticed too.
            session.reset();
            EXPECT_LT(elapsedMs(since), 500);
            EXPECT_FALSE(log.contains("Fail"));
            EXPECT_TRUE(log.contains("RtmpStream: DeleteStream request send"));
        } // the script has ended: what it read is complete

        // Both on chunk stream 4 in the form without a message stream id.
        const char* names[] = {"closeStream", "deleteStream"};
        ASSERT_EQ(tail.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(tail[i]) << names[i];
            EXPECT_EQ(stringValue(*tail[i], 0), names[i]);
            EXPECT_EQ(tail[i]->m_chunk_stream_id, 4);
            EXPECT_EQ(tail[i]->m_header_form, 1);
        }
        // The arguments are a null and then the stream id, which puts the id at index 3. It has to
        // be the 1 that the script handed out on creation.
        const FlashField* streamId = static_cast<const RtmpPacketObjectObjects&>(*tail[1]).Values().At(3);
        ASSERT_TRUE(streamId && streamId->Type() == FlashField::kNumber);
        EXPECT_EQ(static_cast<const FlashFieldNumber*>(streamId)->Value(), 1);
    }
}

// A server that stops reading (a frozen ingest): the sockets' queues fill, then nothing moves. Once
// the server has acknowledged nothing for the stall limit the connection counts as lost, though the
// socket would wait on; and a stop asked meanwhile ends a send that waits within the stop's grace.
TEST(RtmpProtoTcp, AServerThatTakesNothingIsALossAndAStopEndsTheWait) {
    struct Case {
        const char* name;
        double stallLimitMs;
        bool stop;
        const char* line;
    };
    // The first case shortens the stall limit to 300 ms. The second keeps the regular one, and the
    // log line it expects shows that the stop ended the wait.
    const Case cases[] = {
        {"nothing acknowledged for the stall limit", 300, false, "the server has acknowledged nothing for"},
        {"a stop while the send waits", RtmpProto::kStallLimitMs, true, "the server takes nothing while stopping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::atomic<bool> done{false};
        // The script holds the connection and never reads from it, so what the client sends piles
        // up in the socket queues.
        FakeRtmpServer frozen([&done](FakePeer&) {
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        RtmpProtoTcp tcp;
        tcp.Initialize("127.0.0.1", unsigned(frozen.port()), 20000, 65536);
        tcp.SetStallLimit(c.stallLimitMs);
        unsigned address = 0;
        ASSERT_TRUE(tcp.Connect(address));
        // Atomic because the stopper thread sets it while this thread is sending and reads it
        // afterwards.
        std::atomic<std::chrono::steady_clock::time_point> stopAt{std::chrono::steady_clock::now()};
        std::thread stopper([&] {
            if (!c.stop)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stopAt = std::chrono::steady_clock::now();
            tcp.RequestStop();
        });
        const Bytes piece(65536, 0x5A);
        bool sent = true;
        // Up to 10000 rounds of 65536 bytes come to about 655 MB, meant to be far more than the
        // queues take. The bound also ends the loop if Send never fails.
        for (int round = 0; sent && round < 10000; ++round) {
            tcp.Clean(RtmpProto::OutputBuffer);
            tcp.Output().CheckFreeSpace(int(piece.size()));
            tcp.WriteBuffer(piece.data(), int(piece.size()));
            sent = tcp.Send(true);
        }
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        // Releases the server's script, which would otherwise keep looping when the server is
        // destroyed at the end of the round.
        done = true;
        EXPECT_FALSE(sent);
        EXPECT_TRUE(tcp.Error());
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        if (c.stop) {
            EXPECT_LT(ended - stopAt.load(), std::chrono::milliseconds(2500));
        }
    }
}

// Over RTMPT the server's messages come in the replies to our sends: while publishing they are read
// between sends as over TCP (pings answered, the acknowledgement window honoured), and what has
// been read leaves the input, so it does not grow for the length of a broadcast.
TEST(RtmpProtoHttp, PublishingReadsWhatTheSendRepliesCarry) {
    ensureQtApplication();
    // There are more pings than the 40 frames sent below. Each pong is a send of its own here, and
    // its reply carries the next ping, so the exchange goes on until all 120 have been answered.
    constexpr int kPings = 120;
    int pongs = 0, acknowledgements = 0;
    {
        FakeRtmpServer server([&](FakePeer& p) {
            RtmpChunkReader fromClient;
            RtmpIoStream sent;
            sent.Initialize(1 << 16);
            int pingsSent = 0;
            for (;;) {
                std::string path;
                Bytes body;
                if (!readRequest(p, path, body))
                    return;
                receive(sent, body);
                // One request may bring several messages or only part of one, so messages are
                // taken until no whole one is left.
                for (;;) {
                    std::unique_ptr<RtmpPacketObject> message;
                    if (fromClient.ReadObject(&sent, message) != RtmpChunkReader::Result::Message)
                        break;
                    auto* raw = dynamic_cast<RtmpPacketObjectRaw*>(message.get());
                    // The second body byte is the low half of the event type, and 7 marks the
                    // answer to a ping.
                    if (message->m_type == 4 && raw && raw->BodySize() >= 2 && raw->Body()[1] == 7)
                        ++pongs;
                    if (message->m_type == 3)
                        ++acknowledgements;
                }
                // Drops the bytes already parsed and keeps an unfinished message at the start,
                // ready for the next request to complete it.
                sent.clear_old_buf();
                Bytes answer = bytesOf({1});
                if (path.rfind("/open/", 0) == 0)
                    answer = textBytes("S1\n");
                else if (pingsSent == 0)
                    answer = answer + controlMessage(5, be32(1000));
                if (path.rfind("/send/", 0) == 0 && pingsSent < kPings) {
                    // The ping's number is split over the last two bytes, so each ping carries a
                    // different value.
                    answer = answer + controlMessage(4, bytesOf({0, 6, 0, 0, pingsSent >> 8, pingsSent & 0xFF}));
                    ++pingsSent;
                }
                reply(p, answer);
            }
        });
        RtmpStream session;
        auto* http = new RtmpProtoHttp();
        http->Initialize("127.0.0.1:" + std::to_string(server.port()), 80, 3000, 0); // a request per send
        session.SetProto(http);
        session.Init(3, 4096);
        unsigned address = 0;
        // Only the transport is opened, without an RTMP handshake, so the script can parse
        // messages from the first byte the client sends.
        ASSERT_TRUE(http->Connect(address));
        http->Clean(0);
        int largestInput = 0;
        const Bytes frame(100, 0x44);
        for (int i = 0; i < 40; ++i) {
            RtmpPacketObjectVideo video;
            video.m_chunk_stream_id = 6;
            video.m_type = 9;
            video.m_absolute_time = i * 40;
            video.SetBody(frame.data(), int(frame.size()));
            ASSERT_TRUE(session.RtmpSendObject(&video)) << "frame " << i;
            // The peak is followed rather than the final value, since growth in the middle of the
            // run would count as well. The 120 pings have 720 body bytes even without their
            // headers, so an input that kept them all would go past the limit of 200.
            largestInput = std::max(largestInput, http->Input().Used());
        }
        EXPECT_LT(largestInput, 200) << "the input keeps what was read";
    }
    EXPECT_EQ(pongs, kPings);
    EXPECT_GE(acknowledgements, 1);
}
