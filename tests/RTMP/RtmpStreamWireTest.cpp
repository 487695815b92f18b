// The bytes a publishing session puts on the wire, against a fixture written out by hand from the
// protocol: a server that tolerates anything (as nginx does) would not notice a wrong chunk stream,
// header form or message stream id.
#include "RTMP/RtmpStream.h"

#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/RtmpPacketObjectAudio.h"
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpProtoTcp.h"

#include "FakeRtmpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The fixture: hex bytes, "#" to the end of a line is a comment.
Bytes readFixture(const std::string& path) {
    std::ifstream in(path);
    Bytes bytes;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::string digits;
        for (char c : line)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                digits.push_back(c);
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string hexLines(const Bytes& bytes) {
    std::ostringstream out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out << digits << ((i + 1) % 32 == 0 ? "\n" : " ");
    }
    return out.str();
}

// The metadata's creation date is the time of the run: its 19 characters become "X".
void maskCreationDate(Bytes& wire) {
    const Bytes key = textBytes("creationdate");
    auto at = std::search(wire.begin(), wire.end(), key.begin(), key.end());
    if (at == wire.end() || wire.end() - at < long(key.size() + 3 + 19))
        return;
    std::fill(at + long(key.size()) + 3, at + long(key.size()) + 3 + 19, uint8_t('X'));
}

} // namespace

TEST(RtmpStreamWire, APublishingSessionSendsTheseBytes) {
    const int kHandshake = 1 + 1536;
    Bytes wire;
    {
        FakeRtmpServer server([&wire](FakePeer& p) {
            p.recordInto(&wire);
            p.handshake();
            p.nextCommand(); // connect
            p.write(resultMessage(1));
            // FCPublish opens chunk stream 4 with header form 1, which a strict reader refuses: its
            // 39 bytes are taken as they come.
            Bytes fcPublish;
            p.read(39, fcPublish);
            std::vector<std::unique_ptr<FlashField>> info;
            info.push_back(std::make_unique<FlashFieldNull>());
            info.push_back(std::make_unique<FlashFieldNumber>(0));
            p.write(commandMessage("onFCPublish", 0, std::move(info)));
            p.nextCommand(); // createStream
            std::vector<std::unique_ptr<FlashField>> created;
            created.push_back(std::make_unique<FlashFieldNull>());
            created.push_back(std::make_unique<FlashFieldNumber>(1));
            p.write(commandMessage("_result", 2, std::move(created)));
            p.nextCommand(); // publish
            p.write(onStatusMessage("status", "NetStream.Publish.Start"));
            Bytes rest;
            while (p.read(1, rest, 3000)) {
            }
        });
        RtmpStream s;
        auto* tcp = new RtmpProtoTcp();
        tcp->Initialize("127.0.0.1", unsigned(server.port()), 3000, 524288);
        s.SetProto(tcp);
        s.Init(3, 4096);
        s.SetWaitLimits(2000, 2000);
        ASSERT_TRUE(s.Connect() && s.Open() && s.Handshake(false));
        ASSERT_TRUE(s.RtmpConnect("live", "FMS/3,5,4,1003", "Ostrivane", "rtmp://127.0.0.1/live", false, -1, -1,
                                  -1, -1, "", "", "", "", ""));
        ASSERT_TRUE(s.RtmpFcPublish("jo0000"));
        ASSERT_TRUE(s.RtmpCreateStream(2.0));
        ASSERT_TRUE(s.RtmpPublish("jo0000"));
        ASSERT_TRUE(s.RtmpSendMetaData(99, 44100, 2, 64, "Ostrivane Audio", 99, 66, 0, 640, 360, 500, 25, 2,
                                       "jo", "Ostrivane 20.2.39", 0x2D9915, "Ostrivane Video"));
        // Two audio and two video messages, the second video past one chunk of 4096 bytes.
        const Bytes audioBody = {0xAF, 0x01, 0x21, 0x22};
        const Bytes smallVideo = {0x17, 0x01, 0x00, 0x00, 0x00, 0x65, 0x88};
        Bytes largeVideo(4100, 0x41);
        largeVideo[0] = 0x27;
        for (int i = 0; i < 2; ++i) {
            RtmpPacketObjectAudio audio;
            audio.m_chunk_stream_id = 5;
            audio.m_type = 8;
            audio.m_stream_id = s.StreamId();
            audio.m_absolute_time = 23 * i;
            audio.SetBorrowedBody(audioBody.data(), int(audioBody.size()));
            ASSERT_TRUE(s.RtmpSendObject(&audio));
            RtmpPacketObjectVideo video;
            video.m_chunk_stream_id = 6;
            video.m_type = 9;
            video.m_stream_id = s.StreamId();
            video.m_absolute_time = 40 * i;
            const Bytes& body = i == 0 ? smallVideo : largeVideo;
            video.SetBorrowedBody(body.data(), int(body.size()));
            ASSERT_TRUE(s.RtmpSendObject(&video));
        }
        ASSERT_TRUE(s.FlushSendBuffer());
        EXPECT_TRUE(s.RtmpCloseStream());
        EXPECT_TRUE(s.RtmpDeleteStream());
    }
    ASSERT_GT(wire.size(), size_t(kHandshake + 1536));

    // C0 and C1: version 3, time 0, zeros, the text; the rest of C1 is random.
    const Bytes c1Head = bytesOf({3, 0, 0, 0, 0, 0, 0, 0, 0}) + textBytes("This is Ostrivane, by Marendowle");
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + long(c1Head.size())), c1Head);
    // C2 echoes S1 (the fake server's 1536 bytes of 0x5A) with its bytes 4 to 7 zeroed.
    Bytes c2(1536, 0x5A);
    std::fill(c2.begin() + 4, c2.begin() + 8, 0);
    EXPECT_EQ(Bytes(wire.begin() + kHandshake, wire.begin() + kHandshake + 1536), c2);

    Bytes messages(wire.begin() + kHandshake + 1536, wire.end());
    maskCreationDate(messages);
    const std::string fixture = std::string(OSTRIVANE_SOURCE_DIR) + "/tests/RTMP/fixtures/publish_session.hex";
    EXPECT_EQ(messages, readFixture(fixture)) << "against " << fixture << ", the session sent:\n"
                                              << hexLines(messages);
}
