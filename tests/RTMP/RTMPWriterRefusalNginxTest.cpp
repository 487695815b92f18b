// The writer against nginx-rtmp servers that refuse the stream, beside one that cannot be reached and
// one whose connections are cut after publishing: a refusal is told as such and tried three times in
// all, never on the fallback ports; the others keep their fallbacks and their reconnection in place.
#include "RTMP/RTMPWriterCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"

#include "ClipFeed.h"
#include "LogCapture.h"
#include "QtApplication.h"
#include "WriterRoot.h"
#include "support/media/MediaClip.h"
#include "support/peers/DropProxy.h"
#include "support/peers/FreeLoopbackPort.h"
#include "support/peers/NginxRtmpServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

namespace {

enum class Peer {
    DenyPublish,     // "deny publish all;": nginx accepts the publish, then closes the connection
    HookAnswers403,  // "on_publish" to a URL answering 403: nginx closes in place of an answer
    NothingListens,  // no server on either port
    CutAfterPublish, // a proxy cuts the connection three times while the stream flows
};

struct Case {
    const char* name;
    Peer peer;
    int errorCode;      // the one error the writer reports; 0: none
    int publishes;      // the publish lines in nginx's access log; -1: no nginx
    bool fallbackTried; // the progress shows the second port
};

const Case kCases[] = {
    {"deny publish", Peer::DenyPublish, ERROR_STREAM_REFUSED, 3, false},
    {"publish hook answering 403", Peer::HookAnswers403, ERROR_STREAM_REFUSED, 3, false},
    {"nothing listening", Peer::NothingListens, ERROR_SERVER_CONNECTION, -1, true},
    {"connection cut after publishing", Peer::CutAfterPublish, 0, 4, false},
};

int countOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Whether nginx's access log holds `publishes` publish lines within 5 s (it writes a session's line
// once it has seen the connection end).
bool accessLogCounts(const NginxRtmpServer& nginx, int publishes) {
    for (int i = 0; i < 500; ++i) {
        if (countOf(nginx.accessLog(), "PUBLISH \"live\"") >= publishes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The writer's and the session's lines of the log, for a failure's message.
std::string writerLines(const std::string& text) {
    std::string lines;
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos;
         from = end + 1, end = text.find('\n', from)) {
        const std::string line = text.substr(from, end - from);
        if (line.find("RTMPWriterCommander:") != std::string::npos ||
            line.find("RtmpStream: Publish") != std::string::npos)
            lines += line + "\n";
    }
    return lines;
}

} // namespace

class RTMPWriterRefusal : public ::testing::TestWithParam<Case> {};

TEST_P(RTMPWriterRefusal, TellsARefusedStreamAndKeepsRetryingOtherFailures) {
    const Case& c = GetParam();
    ensureQtApplication();
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 8.0);
    ASSERT_TRUE(clip.ok()) << clip.error;

    NginxRtmpServer nginx;
    if (c.peer == Peer::DenyPublish)
        nginx.setApplicationDirectives("deny publish all;");
    if (c.peer == Peer::HookAnswers403) {
        nginx.answerHttpWith(403);
        nginx.setApplicationDirectives("on_publish " + nginx.httpUrl() + ";");
    }
    if (c.peer != Peer::NothingListens) {
        ASSERT_TRUE(nginx.start()) << nginx.error();
    }
    DropProxy proxy("127.0.0.1", nginx.port());
    if (c.peer == Peer::CutAfterPublish) {
        ASSERT_TRUE(proxy.start());
    }

    int serverPort = nginx.port();
    if (c.peer == Peer::CutAfterPublish)
        serverPort = proxy.port();
    if (c.peer == Peer::NothingListens)
        serverPort = freeLoopbackPort();

    LogCapture log;
    QTemporaryDir dir;
    WriterRoot root(dir.path().toStdString());
    root.settings.GetGlobal()->SetItemContent("rtmp_server_url",
                                              "rtmp://127.0.0.1:" + std::to_string(serverPort) + "/live?");
    root.settings.GetGlobal()->User_name("tester");
    root.settings.GetGlobal()->Password("pw");
    RTMPWriterCommander writer(&root, "RTMPWriterCommander");
    RTMPWriterCommander::Environment env;
    env.httpPort = unsigned(freeLoopbackPort());
    env.publishDelayMs = 0;
    env.flushIntervalMs = 0;
    env.sleep = [](int) {};
    writer.setEnvironment(env);
    SetStreamNameCmd name;
    name.streamName = "writer";
    writer.execCommand(&name);
    InitRTMPWriterCmd init;
    init.avcc = clip.avcc.data();
    init.avccSize = int(clip.avcc.size());
    writer.execCommand(&init);

    // A scripted monitor: each lost connection is answered a few packets later.
    std::atomic<int> lost{0};
    root.onPosted = [&](Command& command) {
        if (command.type() == NotifyConnectionLostCmd::kTypeId)
            ++lost;
    };
    writer.OnStartCommandPacket(nullptr);
    int answered = 0;
    int sinceLoss = 0;
    int cuts = 0;
    int closesSeen = 0;
    const size_t packets = clip.video.size() + clip.audio.size();
    feedClip(writer, clip, [&](Packet&, size_t index) {
        // The clip goes faster than the network: the media waits until nginx has dropped the
        // connection, as it would be in a broadcast.
        if (c.peer == Peer::DenyPublish && writer.isConnected() && closesSeen < answered + 1)
            closesSeen = accessLogCounts(nginx, answered + 1) ? answered + 1 : closesSeen + 1;
        if (c.peer == Peer::CutAfterPublish && cuts < 3 && writer.isConnected() &&
            index == (packets / 4) * size_t(cuts + 1)) {
            proxy.dropAll();
            ++cuts;
        }
        if (lost > answered && ++sinceLoss == 5) {
            ConnectionLostReconnectCmd answer;
            writer.execCommand(&answer);
            ++answered;
            sinceLoss = 0;
        }
    });
    writer.OnStopCommandPacket();
    SCOPED_TRACE(writerLines(log.text()));

    std::vector<int> expected;
    if (c.errorCode != 0)
        expected.push_back(c.errorCode);
    EXPECT_EQ(root.errorCodes, expected);
    EXPECT_EQ(writer.isStreamRefused(), c.errorCode == ERROR_STREAM_REFUSED);
    const bool fallback =
        std::any_of(root.progress.begin(), root.progress.end(),
                    [](const std::string& text) { return text.find("] port 80") != std::string::npos; });
    EXPECT_EQ(fallback, c.fallbackTried);
    if (c.publishes >= 0) {
        EXPECT_TRUE(accessLogCounts(nginx, c.publishes)) << nginx.accessLog();
        // No further try after the refusal was reported.
        EXPECT_EQ(countOf(nginx.accessLog(), "PUBLISH \"live\""), c.publishes) << nginx.accessLog();
    }
    if (c.peer == Peer::CutAfterPublish) {
        EXPECT_EQ(cuts, 3);
        EXPECT_EQ(answered, 3);
    }
    if (c.errorCode == ERROR_STREAM_REFUSED) {
        EXPECT_TRUE(log.contains("at every try: no more tries"));
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, RTMPWriterRefusal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });
