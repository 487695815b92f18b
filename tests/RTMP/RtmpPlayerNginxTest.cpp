/*
 * Plays a live stream from a real nginx server while a second connection publishes to it, and
 * compares the bodies that arrive with those that were sent. The player connects and asks for the
 * stream first, then a background task publishes the fixture's tags in real time while the test's
 * own thread collects audio and video messages. Both sides share only the server, the list of sent
 * tags and the stream name.
 */
#include "RTMP/RtmpArrayPacket.h"
#include "RTMP/RtmpPacketObjectRaw.h"
#include "RTMP/RtmpProtoTcp.h"
#include "RTMP/RtmpStream.h"

#include "FlvFixture.h"
#include "Publisher.h"
#include "support/peers/NginxRtmpServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

// Strictly below the limit: with 3000 a tag at 2999 stays and one at 3000 is dropped.
std::vector<FlvTag> firstSeconds(const std::vector<FlvTag>& tags, int64_t ms) {
    std::vector<FlvTag> out;
    for (const FlvTag& tag : tags)
        if (tag.timestamp < ms)
            out.push_back(tag);
    return out;
}

std::vector<std::vector<uint8_t>> bodiesOfType(const std::vector<FlvTag>& tags, int type) {
    std::vector<std::vector<uint8_t>> out;
    for (const FlvTag& tag : tags)
        if (tag.type == type)
            out.push_back(tag.body);
    return out;
}

} // namespace

// A viewer plays from nginx what our publisher sends: connect, createStream, play, then every
// audio and video message as the publisher sent it.
TEST(RtmpPlayerNginx, PlayerReceivesTheFramesThePublisherSent) {
    QTemporaryDir dir;
    NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error();
    FlvFixture fixture;
    ASSERT_TRUE(fixture.make(dir.path().toStdString(), 3.0)) << fixture.error();
    const std::vector<FlvTag> sent = firstSeconds(fixture.tags(), 3000);
    const std::string tcUrl = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";

    RtmpStream player;
    // The transport is handed over to the player through SetProto and is not deleted here.
    auto* tcp = new RtmpProtoTcp();
    tcp->Initialize("127.0.0.1", unsigned(nginx.port()), 5000, 524288);
    player.SetProto(tcp);
    player.Init(3, 4096);
    RtmpArrayPacket packet;
    ASSERT_TRUE(player.Connect() && player.Open() && player.Handshake(false));
    ASSERT_TRUE(player.RtmpConnectPlayer(packet, "live", "LNX 11,1,102,55", "", tcUrl, false, 15, 4071, 252,
                                         1, "", false, true));
    EXPECT_EQ(player.State(), RTMP_CONNECTED);
    ASSERT_TRUE(player.RtmpCreateStreamPlayer(2));
    // The play request goes out before the publisher starts, so the viewer is already waiting when
    // the first message arrives. Joining later could miss the opening frames and break the
    // one-to-one comparison below.
    ASSERT_TRUE(player.RtmpReceiveAudioPlayer(packet, "shared", true));

    // Publishing in real time blocks for the length of the clip, so it runs on its own thread and
    // leaves this one free to read.
    auto publishing = std::async(std::launch::async, [&] {
        auto* transport = new RtmpProtoTcp();
        transport->Initialize("127.0.0.1", unsigned(nginx.port()), 5000, 524288);
        Publisher publisher(transport);
        return publisher.start("live", tcUrl, "shared") &&
               publisher.send(sent, Publisher::Pacing::RealTime) && publisher.stop();
    });

    const auto expectedVideo = bodiesOfType(sent, 9), expectedAudio = bodiesOfType(sent, 8);
    std::vector<std::vector<uint8_t>> video, audio;
    // Normally the loop ends once both counts are reached. The deadline turns a lost frame into a
    // failed size check instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((video.size() < expectedVideo.size() || audio.size() < expectedAudio.size()) &&
           std::chrono::steady_clock::now() < deadline) {
        if (!player.RtmpGetAudioVideoFrame(packet))
            continue;
        for (const auto& message : packet.Messages()) {
            if (message->m_kind != 8 && message->m_kind != 9)
                continue;
            auto* raw = static_cast<RtmpPacketObjectRaw*>(message.get());
            // Messages without a body have no frame to compare and would shift the indexes.
            if (raw->BodySize() == 0)
                continue;
            (message->m_kind == 9 ? video : audio).emplace_back(raw->Body(), raw->Body() + raw->BodySize());
        }
    }
    EXPECT_TRUE(publishing.get());
    ASSERT_EQ(video.size(), expectedVideo.size());
    ASSERT_EQ(audio.size(), expectedAudio.size());
    for (size_t i = 0; i < video.size(); ++i)
        ASSERT_EQ(video[i], expectedVideo[i]) << "video frame " << i;
    for (size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ(audio[i], expectedAudio[i]) << "audio frame " << i;
}
