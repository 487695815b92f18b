// The writer against a real server: a connection cut mid-stream and republished in place, and the
// fallbacks from the first port to the second and to the HTTP tunnel.
#include "RTMP/RTMPWriterCommander.h"

#include "Control/CommandCatalogue.h"

#include "ClipFeed.h"
#include "CommandOutput.h"
#include "LogCapture.h"
#include "QtApplication.h"
#include "WriterRoot.h"
#include "support/media/MediaClip.h"
#include "support/peers/DropProxy.h"
#include "support/peers/FreeLoopbackPort.h"
#include "support/peers/NginxRtmpServer.h"
#include "support/peers/RtmptBridge.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

std::string probe(const std::string& arguments, const std::string& path) {
    std::string out;
    runCommand("ffprobe -v error " + arguments + " '" + path + "'", out);
    return out;
}

std::string decodeErrors(const std::string& path) {
    std::string out;
    runCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null -", out);
    return out;
}

// The flags of the first video packet ("K" for a key frame) and the time of the first packet.
void expectStartsCleanly(const std::string& path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(probe("-select_streams v -show_entries packet=flags -of csv=p=0 -read_intervals %+#1", path)
                  .substr(0, 1),
              "K");
    const std::string firstTime =
        probe("-show_entries packet=dts_time -of csv=p=0 -read_intervals %+#1", path);
    EXPECT_LT(std::stod(firstTime.empty() ? "99" : firstTime), 0.1) << firstTime;
    EXPECT_EQ(decodeErrors(path), "");
}

// Until the recording holds a few key frames' worth (at most 10 s): the writer outruns the network.
void waitForRecording(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) > 40000 && !error)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Whether nginx's access log shows `text` within 5 s. nginx writes a session's line when it sees
// the connection end, and a stop (it runs without a master process) leaves at once: stopping it
// before it has read the end loses the line.
bool accessLogShows(const NginxRtmpServer& nginx, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
        if (nginx.accessLog().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A writer of a private tree publishing to `url`, on the ports given.
struct PublishingWriter {
    explicit PublishingWriter(const std::string& url, unsigned rtmpPort = 1935, unsigned httpPort = 80)
        : root(dir.path().toStdString()), writer(&root, "RTMPWriterCommander") {
        root.settings.GetGlobal()->SetItemContent("rtmp_server_url", url);
        root.settings.GetGlobal()->User_name("tester");
        root.settings.GetGlobal()->Password("pw");
        RTMPWriterCommander::Environment env;
        env.rtmpPort = rtmpPort;
        env.httpPort = httpPort;
        env.publishDelayMs = 0;
        env.flushIntervalMs = 0;
        writer.setEnvironment(env);
        SetStreamNameCmd name;
        name.streamName = "writer";
        writer.execCommand(&name);
    }
    void avcc(const testmedia::MediaClip& clip) {
        InitRTMPWriterCmd init;
        init.avcc = clip.avcc.data();
        init.avccSize = int(clip.avcc.size());
        writer.execCommand(&init);
    }

    QTemporaryDir dir;
    WriterRoot root;
    RTMPWriterCommander writer;
};

} // namespace

// The proxy cuts the connection in the middle of the clip, after a run of dropped frames. The
// scripted monitor answers the loss a few packets later; the next packet republishes under the
// stream name of attempt 1 with times from 0, and both recordings start on a key frame and decode.
TEST(RTMPWriterNginx, ACutConnectionIsRepublishedInPlaceUnderTheNextName) {
    ensureQtApplication();
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 6.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error();
    DropProxy proxy("127.0.0.1", nginx.port());
    ASSERT_TRUE(proxy.start());
    LogCapture log;
    {
        PublishingWriter s("rtmp://127.0.0.1:" + std::to_string(proxy.port()) + "/live?");
        std::atomic<bool> lost{false};
        s.root.onPosted = [&](Command& command) {
            if (command.type() == NotifyConnectionLostCmd::kTypeId)
                lost = true;
        };
        s.avcc(clip);
        s.writer.OnStartCommandPacket(nullptr);
        ASSERT_TRUE(s.writer.isConnected()) << nginx.errorLog();

        const size_t half = (clip.video.size() + clip.audio.size()) / 2;
        int sinceLoss = 0;
        bool answered = false;
        feedClip(s.writer, clip, [&](Packet& packet, size_t index) {
            if (index >= half - 40 && index < half - 20 && packet.kind == Packet::VideoFrameKind)
                packet.dropped = true;
            if (index == half) {
                // The cut comes once nginx has recorded some of the first stream.
                waitForRecording(nginx.recordingPath("writer"));
                proxy.dropAll();
            }
            if (lost && !answered && ++sinceLoss == 5) {
                ConnectionLostReconnectCmd answer;
                s.writer.execCommand(&answer);
                answered = true;
            }
        });
        EXPECT_TRUE(answered) << "the writer never noticed the cut";
        EXPECT_TRUE(s.writer.isConnected());
        EXPECT_GT(s.writer.timeBase(), 2000);
        EXPECT_EQ(s.writer.streamName(), "writer0001");
        s.writer.OnStopCommandPacket();
    }
    nginx.stop();
    EXPECT_EQ(proxy.accepted(), 2);
    std::string listing;
    runCommand("ls -l '" + nginx.folder() + "/rec'", listing);
    SCOPED_TRACE(listing + nginx.errorLog());
    EXPECT_TRUE(log.contains("Frame Drop Error"));
    for (const std::string name : {"writer", "writer0001"}) {
        const std::string path = nginx.recordingPath(name);
        const std::string streams = probe("-show_entries stream=codec_name -of csv=p=0", path);
        EXPECT_NE(streams.find("h264"), std::string::npos) << path;
        EXPECT_NE(streams.find("aac"), std::string::npos) << path;
        expectStartsCleanly(path);
    }
}

// Nothing listens on the first port: the second carries plain RTMP, and the progress says so.
TEST(RTMPWriterNginx, NothingOnTheFirstPortPublishesOnTheSecond) {
    ensureQtApplication();
    NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error();
    {
        PublishingWriter s("rtmp://127.0.0.1/live?", unsigned(freeLoopbackPort()), unsigned(nginx.port()));
        s.writer.OnStartCommandPacket(nullptr);
        EXPECT_TRUE(s.writer.isConnected()) << nginx.errorLog();
        ASSERT_EQ(s.root.progress.size(), 2u);
        EXPECT_NE(s.root.progress.back().rfind("] port 80"), std::string::npos) << s.root.progress.back();
        EXPECT_EQ(s.root.progress.back().substr(s.root.progress.back().size() - 9), "] port 80");
        s.writer.OnStopCommandPacket();
    }
    EXPECT_TRUE(accessLogShows(nginx, "\"rtmp://127.0.0.1/live?")) << nginx.accessLog();
    nginx.stop();
}

// The second port is a web server that cuts raw RTMP at once: the tunnel through it publishes,
// announcing an "rtmpt://" tcUrl.
TEST(RTMPWriterNginx, AWebServerOnTheSecondPortCarriesTheTunnel) {
    ensureQtApplication();
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 2.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error();
    RtmptBridge bridge("127.0.0.1", nginx.port());
    ASSERT_TRUE(bridge.start());
    LogCapture log;
    {
        PublishingWriter s("rtmp://127.0.0.1/live?", unsigned(freeLoopbackPort()), unsigned(bridge.port()));
        s.avcc(clip);
        s.writer.OnStartCommandPacket(nullptr);
        ASSERT_TRUE(s.writer.isConnected()) << nginx.errorLog();
        ASSERT_EQ(s.root.progress.size(), 3u);
        EXPECT_EQ(s.root.progress.back().substr(s.root.progress.back().size() - 9), "] http 80");
        feedClip(s.writer, clip);
        s.writer.OnStopCommandPacket();
    }
    bridge.stop();
    EXPECT_TRUE(accessLogShows(nginx, "\"rtmpt://127.0.0.1/live?")) << nginx.accessLog();
    nginx.stop();
    EXPECT_TRUE(log.contains("RTMP Connecting through port 80 Fail"));
    expectStartsCleanly(nginx.recordingPath("writer"));
}
