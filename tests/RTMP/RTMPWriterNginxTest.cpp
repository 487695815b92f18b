/*
 * Streams a test clip through RTMPWriterCommander to a local nginx and checks both the recording
 * and the log it leaves. Channel, stream name and avcC header go in as commands before the start
 * packet, since the connection is made from them; then feedClip sends the media and the stop
 * packet ends the session. Only afterwards do ffprobe and ffmpeg read the recorded file.
 */
#include "RTMP/RTMPWriterCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "settings/QuorvinSettings.h"

#include "ClipFeed.h"
#include "CommandOutput.h"
#include "LogCapture.h"
#include "QtApplication.h"
#include "WriterRoot.h"
#include "support/media/MediaClip.h"
#include "support/peers/NginxRtmpServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>

TEST(RTMPWriterNginx, TheClipThroughTheFullConnectionUrlIsRecordedWhole) {
    ensureQtApplication();
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 10.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error();
    QTemporaryDir dir;
    LogCapture log;
    const std::string password = "pw4Kq9z";
    {
        // Root and writer live in this block, so both are destroyed before nginx stops and its
        // recording is read.
        WriterRoot root(dir.path().toStdString());
        auto global = root.settings.GetGlobal();
        global->SetItemContent("rtmp_server_url",
                               "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live?");
        global->User_name("tester");
        global->Password(password);
        RTMPWriterCommander writer(&root, "RTMPWriterCommander");
        SetQuorvinChannelCmd channel;
        channel.channelName = "chan";
        channel.broadcastNumber = 0x1A2B;
        writer.execCommand(&channel);
        SetStreamNameCmd name;
        name.streamName = "writer";
        writer.execCommand(&name);
        InitRTMPWriterCmd init;
        init.avcc = clip.avcc.data();
        init.avccSize = int(clip.avcc.size());
        writer.execCommand(&init);

        writer.OnStartCommandPacket(nullptr);
        ASSERT_TRUE(writer.isConnected()) << nginx.errorLog();
        feedClip(writer, clip);
        const auto since = std::chrono::steady_clock::now();
        writer.OnStopCommandPacket();
        EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(500));
        EXPECT_TRUE(root.progress.size() == 1) << "no port-80 attempt after a working first one";
    }
    nginx.stop();
    const std::string recording = nginx.recordingPath("writer");
    std::string streams;
    runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + recording + "'", streams);
    EXPECT_NE(streams.find("h264"), std::string::npos) << recording;
    EXPECT_NE(streams.find("aac"), std::string::npos);
    std::string first;
    // The interval %+#1 ends the probe after one packet. A flags field starting with K marks a
    // keyframe, which a recording needs first to decode from its start.
    runCommand(
        "ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 -read_intervals %+#1 '" +
            recording + "'",
        first);
    EXPECT_EQ(first.substr(0, 1), "K");
    std::cout << "ffprobe streams: " << streams << "first video packet flags: " << first;
    std::string decodeErrors;
    // At this log level ffmpeg prints errors alone, and the null output discards the decoded
    // frames, so empty text means the whole file decoded without a complaint.
    runCommand("ffmpeg -nostdin -v error -i '" + recording + "' -f null -", decodeErrors);
    EXPECT_EQ(decodeErrors, "");

    const std::string text = log.text();
    EXPECT_EQ(text.find(password), std::string::npos);
    // The masked form must be present too: a log that never mentioned the URL would pass the check
    // above.
    EXPECT_NE(text.find("/password=***/isAutoLive"), std::string::npos);
}
