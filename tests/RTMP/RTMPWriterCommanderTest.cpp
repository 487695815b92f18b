/*
 * Checks RTMPWriterCommander's URLs, message bodies, reconnections, port choice, flushing,
 * commands and threading. Tests built on Writer install a session factory in the environment, so
 * the messages the commander sends end up in the Writer's `sent` list, and the shared controls can
 * make sends or connects fail. Packets enter through ReceivePacket and control through
 * execCommand; a test feeds some of each and then reads back what was recorded. The last test uses
 * no fake session: it runs the real transport against a loopback server that accepts and never
 * answers.
 */
#include "RTMP/RTMPWriterCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/VideoFrame.h"
#include "RTMP/RtmpPacketObjectRaw.h"
#include "RTMP/RtmpStream.h"

#include "FakeRtmpServer.h"
#include "LogCapture.h"
#include "QtApplication.h"
#include "WriterRoot.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A session that publishes at once and records every message body the writer hands it.
struct Recorded {
    int csid;
    int64_t time;
    Bytes body;
};

// Overrides the steps that would need a network, so no socket is opened. The session keeps
// references to the list and controls it is given, so both must outlive it.
class RecordingSession : public RtmpStream {
public:
    // `failSends` and `failConnects` are read at each call; every flush is counted in `flushes`.
    struct Controls {
        bool failSends = false;
        bool failConnects = false;
        int flushes = 0;
        // The metadata of the last connection.
        int sampleRate = -1;
        // The initial -1 means no metadata has arrived, which keeps that case apart from the 0 an
        // empty setting gives.
        int videoCodec = -1;
        double frameRate = -1;
        double keyFrameInterval = -1;
    };
    RecordingSession(std::vector<Recorded>& sent, Controls& controls, double bandwidth)
        : m_sent(sent), m_controls(controls), m_bandwidth(bandwidth) {}

    bool Connect() override { return !m_controls.failConnects; }
    bool Open() override { return true; }
    bool Handshake(bool) override { return true; }
    bool RtmpConnect(const std::string&, const std::string&, const std::string&, const std::string&, bool,
                     double, double, double, double, const std::string&, const std::string&,
                     const std::string&, const std::string&, const std::string&) override {
        return true;
    }
    bool RtmpCreateStream(double) override { return true; }
    bool RtmpPublish(const std::string&) override { return true; }
    bool RtmpSendMetaData(int, int sampleRate, int, int, const std::string&, int videoCodec, int, int, int,
                          int, double, double frameRate, double keyFrameInterval, const std::string&,
                          const std::string&, uint32_t, const std::string&) override {
        m_controls.sampleRate = sampleRate;
        m_controls.videoCodec = videoCodec;
        m_controls.frameRate = frameRate;
        m_controls.keyFrameInterval = keyFrameInterval;
        return true;
    }
    bool RtmpCloseStream() override { return true; }
    bool RtmpDeleteStream() override { return true; }
    bool FlushSendBuffer() override {
        ++m_controls.flushes;
        return true;
    }
    // Average and current are the same fixed figure, so a test can predict the sum of several
    // writers' bit rates.
    void BindWidthAnalize(int, double& average, double& current) override { average = current = m_bandwidth; }
    bool RtmpSendObject(RtmpPacketObject* message) override {
        if (m_controls.failSends)
            return false;
        // The cast relies on the message being an RtmpPacketObjectRaw; another subclass would make
        // the reads below undefined.
        auto& raw = static_cast<RtmpPacketObjectRaw&>(*message);
        // The body is copied, so the record stays valid whatever happens to the message's buffer
        // after this call.
        m_sent.push_back(
            {raw.m_chunk_stream_id, raw.m_absolute_time, Bytes(raw.Body(), raw.Body() + raw.BodySize())});
        return true;
    }

private:
    std::vector<Recorded>& m_sent;
    RecordingSession::Controls& m_controls;
    double m_bandwidth;
};

// This process's open descriptors and what each names ("socket:[…]", a path…).
std::map<int, std::string> openDescriptors() {
    std::map<int, std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor can be closed between the listing and the link read. The error_code form
        // lets that entry be skipped instead of throwing.
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind("/proc/", 0) != 0) // not the listing's own
            result[std::stoi(entry.path().filename().string())] = target.string();
    }
    return result;
}

const Bytes kAvcc = {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x00};

// Wraps a commander and its fake environment, with short calls that feed it one packet or command.
// Times are in milliseconds.
class Writer {
public:
    explicit Writer(double bandwidth = 0, CommandTarget* root = nullptr)
        : writer(root, "RTMPWriterCommander") {
        // The count goes up whenever the writer asks for a session, so it counts ports tried,
        // including those where Connect() fails.
        env.makeSession = [this, bandwidth] {
            ++sessions;
            return std::make_unique<RecordingSession>(sent, controls, bandwidth);
        };
        // Waits return at once, so the tests spend no real time on the writer's delays.
        env.sleep = [](int) {};
        // With an interval of 0, a flush needs only that the clock has moved since the last one.
        env.flushIntervalMs = 0;
        writer.setEnvironment(env);
    }
    // The session count after one more reconnection in place.
    int reconnect(double time) {
        // The command alone does not reconnect. The audio packet that follows triggers the
        // attempt, and on success its time becomes the new time base.
        ConnectionLostReconnectCmd answer;
        writer.execCommand(&answer);
        audio(time, int(AudioPayloadFormat::Aac), 44100, 2);
        return sessions;
    }
    void start() { writer.OnStartCommandPacket(nullptr); }
    void avcc() {
        InitRTMPWriterCmd init;
        // kAvcc has static storage, so this pointer stays valid for the whole run.
        init.avcc = kAvcc.data();
        init.avccSize = int(kAvcc.size());
        writer.execCommand(&init);
    }
    void video(double time, int size, bool key, bool dropped = false) {
        auto* frame = new VideoFrame();
        frame->allocate(unsigned(size), nullptr);
        // The fill value differs from the bytes of the body prefix, so a test can see where the
        // payload begins.
        std::memset(frame->data, 0x55, size_t(size));
        frame->format = VideoFrame::H264VSOFTS;
        frame->qtKeyFrame = key;
        frame->time = time;
        frame->dropped = dropped;
        writer.ReceivePacket(frame, 0);
    }
    void audio(double time, int format, int rate, int channels, int size = 10) {
        auto* frame = new AudioFrame();
        // A size of 0 skips the allocation and gives the writer an empty packet.
        if (size > 0 && frame->allocate(unsigned(size), nullptr))
            std::memset(frame->data, 0x33, size_t(size));
        frame->format = AudioPayloadFormat(format);
        frame->sampleRate = rate;
        frame->channels = channels;
        frame->time = time;
        writer.ReceivePacket(frame, 1);
    }
    // Returns at most n bytes, fewer when the body is shorter. at() throws if message i was never
    // recorded, so a missing message fails the test instead of reading past the list.
    Bytes head(size_t i, size_t n) const {
        const Bytes& b = sent.at(i).body;
        return Bytes(b.begin(), b.begin() + long(std::min(n, b.size())));
    }

    std::vector<Recorded> sent;
    RecordingSession::Controls controls;
    // An alias into `controls`, so a change also reaches a session that is already open.
    bool& failSends = controls.failSends;
    int sessions = 0;
    RTMPWriterCommander::Environment env;
    // Declared last and therefore destroyed first, while the list and controls its session refers
    // to still exist.
    RTMPWriterCommander writer;
};

} // namespace

TEST(RTMPWriterUrl, ConnectUrlRows) {
    RTMPWriterCommander::UrlParts base;
    base.server = "rtmp://host/live";
    base.channel = "news";
    base.user = "ann";
    base.password = "secret7";
    base.macId = "00-00-00-00-00-00";
    const std::string common =
        "rtmp://host/live/news/username=ann/password=secret7/isAutoLive=false/autoVOD=false"
        "/autoAutopilot=false/autoRecord=false/iphone=false";
    struct Case {
        int bitRate, aspect, width, height;
        std::string tail;
    };
    // A bit rate of 0 drops the bitRate entry but still shows as 0Kbps in the title. Aspect 2
    // gives 16 by 9 whatever the widget size; aspect 3 takes the widget's width and height, except
    // that the 4 by 3 row adds no aspect entries.
    for (const Case& c : {
             Case{1328, 0, 0, 0, "/bitRate=1328/title=news%201328Kbps/macId=00-00-00-00-00-00"},
             Case{0, 0, 0, 0, "/title=news%200Kbps/macId=00-00-00-00-00-00"},
             Case{500, 2, 0, 0,
                  "/bitRate=500/title=news%20500Kbps/aspectWidth=16/aspectHeight=9/macId=00-00-00-00-00-00"},
             Case{500, 3, 4, 3, "/bitRate=500/title=news%20500Kbps/macId=00-00-00-00-00-00"},
             Case{500, 3, 1280, 720,
                  "/bitRate=500/title=news%20500Kbps/aspectWidth=1280/aspectHeight=720/"
                  "macId=00-00-00-00-00-00"},
         }) {
        RTMPWriterCommander::UrlParts p = base;
        p.bitRate = c.bitRate;
        p.aspectRatio = c.aspect;
        p.widgetWidth = c.width;
        p.widgetHeight = c.height;
        EXPECT_EQ(RTMPWriterCommander::ConnectUrl(p), common + c.tail);
    }
    // Encoding works byte by byte: the accented letter is two bytes in UTF-8 and becomes two
    // escapes, the space becomes %20, and the tilde stays as it is.
    EXPECT_EQ(RTMPWriterCommander::PercentEncoded("caf\xC3\xA9 a~b"), "caf%C3%A9%20a~b");
}

TEST(RTMPWriterUrl, CuttingMaskingAndPorts) {
    using W = RTMPWriterCommander;
    EXPECT_EQ(W::GetServerAddr("rtmp://host:1935/live/news/username=u"), "host:1935");
    EXPECT_EQ(W::GetServerApp("rtmp://host:1935/live/news/username=u"), "live/news/username=u");
    // Without a slash after the host there is no application part, so the result is empty.
    EXPECT_EQ(W::GetServerAddr("rtmp://host"), "host");
    EXPECT_EQ(W::GetServerApp("rtmp://host"), "");
    // Backslashes separate the parts just as slashes do, and the text after the question mark
    // stays in the application.
    EXPECT_EQ(W::GetServerApp("rtmp:\\\\host\\live?x"), "live?x");

    // When isAutoLive follows the password, only the password is replaced and the rest survives.
    // The next row has no isAutoLive, and everything after "password=" is cut. A URL without a
    // password comes back unchanged.
    EXPECT_EQ(W::MaskedUrl("rtmp://h/a/c/username=u/password=secret7/isAutoLive=true/x"),
              "rtmp://h/a/c/username=u/password=***/isAutoLive=true/x");
    EXPECT_EQ(W::MaskedUrl("rtmp://h/a/password=secret7/title=t"), "rtmp://h/a/password=");
    EXPECT_EQ(W::MaskedUrl("rtmp://h/a/c"), "rtmp://h/a/c");

    std::string host;
    unsigned port = 1935;
    EXPECT_TRUE(W::SplitHostPort("127.0.0.1:8935", host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 8935u);
    // The caller puts the default in `port` before the call, and an address that names no port
    // leaves it alone.
    port = 1935;
    EXPECT_TRUE(W::SplitHostPort("host", host, port));
    EXPECT_EQ(port, 1935u);
    // Rejected are an empty port, one starting with a letter, one above 65535, and digits followed
    // by letters.
    for (const char* bad : {"host:", "host:x1", "host:70000", "host:12ab"})
        EXPECT_FALSE(W::SplitHostPort(bad, host, port)) << bad;

    std::string mac = "unchanged";
    // A machine may have no usable network adapter, so the format is checked only when an address
    // was found.
    if (W::GetMacAddress_QT(mac)) {
        EXPECT_NE(mac, "00-00-00-00-00-00");
        EXPECT_EQ(mac.find(':'), std::string::npos);
    }
}

TEST(RTMPWriterBodies, FlagBytesAndSequenceHeaders) {
    using W = RTMPWriterCommander;
    // The high four bits are the format, then come two bits of rate, one for 16-bit samples and
    // one for stereo. MP3 at 44100 stereo is 2, 3, 1, 1, which gives 0x2F; ADPCM at 22050 mono is
    // 1, 2, 1, 0, which gives 0x1A.
    EXPECT_EQ(W::AudioFlagByte(int(AudioPayloadFormat::Mp3), 44100, 2), 0x2F);
    EXPECT_EQ(W::AudioFlagByte(int(AudioPayloadFormat::SwfAdpcm), 22050, 1), 0x1A);
    EXPECT_EQ(W::AudioFlagByte(int(AudioPayloadFormat::Nellymoser), 11025, 1), 0x66);
    Bytes body;
    // The last two bytes pack five bits of object type, four of rate index and four of channel
    // count. Type 2, index 3 (48000) and one channel give 0x11 0x88. The second call reuses the
    // vector, so its contents must be replaced and not appended to.
    W::AacSequenceHeader(48000, 1, body);
    EXPECT_EQ(body, (Bytes{0xAF, 0x00, 0x11, 0x88}));
    W::AacSequenceHeader(44100, 2, body);
    EXPECT_EQ(body, (Bytes{0xAF, 0x00, 0x12, 0x10}));
}

TEST(RTMPWriterBodies, VideoWaitsForTheAvccAndAKeyFrame) {
    ensureQtApplication();
    LogCapture log;
    Writer w;
    w.start();
    ASSERT_TRUE(w.writer.isConnected());
    w.video(0, 100, true); // no avcC known yet: nothing goes out
    EXPECT_TRUE(w.sent.empty());
    w.avcc();
    w.video(40, 1000, false); // header, then held until a key frame
    w.video(80, 1000, true);
    w.video(120, 1000, false);
    // Four frames went in and three messages came out: the header, the key frame and the frame
    // after it. The frame at 40 triggered the header, which carries its time, but was itself
    // withheld.
    ASSERT_EQ(w.sent.size(), 3u);
    Bytes header = {0x17, 0, 0, 0, 0};
    header.insert(header.end(), kAvcc.begin(), kAvcc.end());
    EXPECT_EQ(w.sent[0].body, header);
    EXPECT_EQ(w.sent[0].csid, 6);
    EXPECT_EQ(w.sent[0].time, 40);
    // The first byte is 0x17 for a key frame and 0x27 for any other, with 7 standing for AVC. The
    // second byte is 0 for the sequence header and 1 for picture data.
    EXPECT_EQ(w.head(1, 5), (Bytes{0x17, 0x01, 0, 0, 0}));
    EXPECT_EQ(w.sent[1].time, 80);
    // 5 bytes of prefix plus 1000 of payload.
    EXPECT_EQ(w.sent[2].body.size(), 1005u);
    EXPECT_EQ(w.head(2, 6), (Bytes{0x27, 0x01, 0, 0, 0, 0x55}));

    // A drop holds video to the next key frame, with one line for the whole hold.
    w.video(160, 10, false, true);
    w.video(200, 10, false);
    w.video(240, 10, false);
    w.video(280, 10, true);
    // Of the last four frames only the key frame at 280 gets through.
    ASSERT_EQ(w.sent.size(), 4u);
    EXPECT_EQ(w.sent[3].body[0], 0x17);
    const std::string text = log.text();
    EXPECT_NE(text.find("Frame Drop Error: 2 frames"), std::string::npos);
    // Equal first and last positions mean that the line occurs exactly once.
    EXPECT_EQ(text.find("Frame Drop Error"), text.rfind("Frame Drop Error"));
    w.writer.OnStopCommandPacket();
}

TEST(RTMPWriterBodies, AudioHeaderOncePerConnectionAndLossStopsSending) {
    ensureQtApplication();
    Writer w;
    w.start();
    w.audio(0, int(AudioPayloadFormat::Aac), 48000, 1, 7);
    w.audio(23, int(AudioPayloadFormat::Aac), 48000, 1, 7);
    w.audio(46, int(AudioPayloadFormat::Mp3), 44100, 2, 0); // empty: not sent
    // One header and two frames; the second AAC frame brings no second header, and the empty
    // packet adds nothing.
    ASSERT_EQ(w.sent.size(), 3u);
    EXPECT_EQ(w.sent[0].body, (Bytes{0xAF, 0x00, 0x11, 0x88}));
    EXPECT_EQ(w.sent[0].csid, 5);
    EXPECT_EQ(w.head(1, 3), (Bytes{0xAF, 0x01, 0x33}));
    // 2 bytes of prefix plus 7 of payload.
    EXPECT_EQ(w.sent[1].body.size(), 9u);
    EXPECT_EQ(w.sent[2].body.size(), 9u);

    w.failSends = true;
    w.audio(69, int(AudioPayloadFormat::Aac), 48000, 1);
    EXPECT_TRUE(w.writer.isConnectionLost());
    EXPECT_FALSE(w.writer.isConnected());
    w.failSends = false;
    // Sends would succeed again here, but a lost connection stays lost until the reconnect command
    // arrives, so the packet is discarded.
    w.audio(92, int(AudioPayloadFormat::Aac), 48000, 1);
    EXPECT_EQ(w.sent.size(), 3u);

    // The monitor's answer makes the next packet reconnect: new session, headers again, times from 0.
    ConnectionLostReconnectCmd reconnect;
    w.writer.execCommand(&reconnect);
    w.audio(1000, int(AudioPayloadFormat::Aac), 48000, 1);
    EXPECT_TRUE(w.writer.isConnected());
    EXPECT_EQ(w.sessions, 2);
    EXPECT_EQ(w.writer.attemptCount(), 2);
    ASSERT_EQ(w.sent.size(), 5u);
    EXPECT_EQ(w.sent[3].body, (Bytes{0xAF, 0x00, 0x11, 0x88}));
    // The packet's time of 1000 becomes the new base, so the header and the frame both go out at
    // 0.
    EXPECT_EQ(w.sent[3].time, 0);
    EXPECT_EQ(w.sent[4].time, 0);
    w.writer.OnStopCommandPacket();
}

// Every tenth attempt goes through all three ports, the others through the first only; a lost
// connection is retried for as long as the monitor asks.
TEST(RTMPWriterAttempts, ReconnectionsOneToNineTryOnePortAndTheTenthAll) {
    ensureQtApplication();
    Writer w;
    w.start();
    ASSERT_EQ(w.sessions, 1);
    // The failing send loses the connection, and the failing connects make each reconnection use
    // up all the ports it may try. The growth in `sessions` is then the number of ports tried.
    w.controls.failSends = w.controls.failConnects = true;
    w.audio(0, int(AudioPayloadFormat::Aac), 44100, 2);
    ASSERT_TRUE(w.writer.isConnectionLost());
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const int before = w.sessions;
        EXPECT_EQ(w.reconnect(attempt * 100.0) - before, attempt == 10 ? 3 : 1) << "reconnection " << attempt;
        EXPECT_TRUE(w.writer.isConnectionLost());
    }
    w.controls.failSends = w.controls.failConnects = false;
    const int before = w.sessions;
    // The eleventh reconnection is back to a single port, and it succeeds because connects work
    // again.
    EXPECT_EQ(w.reconnect(2000) - before, 1);
    EXPECT_TRUE(w.writer.isConnected());
    EXPECT_EQ(w.writer.timeBase(), 2000);
    w.writer.OnStopCommandPacket();
}

TEST(RTMPWriterAttempts, AnIgnoredFirstPortIsSkippedForTheSecond) {
    ensureQtApplication();
    LogCapture log;
    QTemporaryDir dir;
    WriterRoot root(dir.path().toStdString());
    root.settings.GetGlobal()->SetItemContent("rtmp_ignore_1935", "true");
    Writer w(0, &root);
    w.start();
    EXPECT_TRUE(w.writer.isConnected());
    // The skipped port never asks for a session, so the one counted here belongs to the second
    // port.
    EXPECT_EQ(w.sessions, 1);
    EXPECT_TRUE(log.contains("RTMPWriterCommander: RTMP Connect Skip"));
    ASSERT_FALSE(root.progress.empty());
    const std::string& last = root.progress.back();
    // "] port 80" is nine characters long, so this compares the end of the last progress line.
    EXPECT_EQ(last.substr(last.size() - 9), "] port 80");
    w.writer.OnStopCommandPacket();
}

// The send buffer is flushed and the bandwidth sampled when more than the interval has passed
// since the last flush.
TEST(RTMPWriterBodies, FlushesFollowTheInterval) {
    ensureQtApplication();
    struct Case {
        double interval;
        std::vector<double> times;
        int flushes;
    };
    // With an interval of 500 the flushes come at 1000, 1501 and 2002. At 2001 exactly 500 ms have
    // passed since 1501, which is not more than the interval. With 0, each new time flushes, while
    // three packets at the same time flush once.
    for (const Case& c : {
             Case{500, {1000, 1400, 1501, 1600, 2001, 2002}, 3},
             Case{0, {1000, 1400, 1501, 1600, 2001, 2002}, 6},
             Case{0, {1000, 1000, 1000}, 1},
         }) {
        Writer w;
        double now = 1000;
        w.env.clock = [&now] { return now; };
        w.env.flushIntervalMs = c.interval;
        // The changed clock and interval are handed over before start(), so the first packet
        // already follows them.
        w.writer.setEnvironment(w.env);
        w.start();
        for (double t : c.times) {
            now = t;
            w.audio(t, int(AudioPayloadFormat::Aac), 44100, 2);
        }
        EXPECT_EQ(w.controls.flushes, c.flushes) << "interval " << c.interval;
        w.writer.OnStopCommandPacket();
    }
}

TEST(RTMPWriterCommands, BitRatesAddUpAndOnlyHandledCommandsLog) {
    ensureQtApplication();
    Writer a(800), b(600), lost(300);
    for (Writer* w : {&a, &b, &lost}) {
        w->start();
        w->audio(0, int(AudioPayloadFormat::Aac), 44100, 2); // the first packet takes a bandwidth sample
    }
    lost.failSends = true;
    lost.audio(20, int(AudioPayloadFormat::Aac), 44100, 2);
    ASSERT_TRUE(lost.writer.isConnectionLost());

    RequestRtmpBitrateCmd rate;
    // Starting from 5 shows that each writer adds to the value instead of overwriting it: 5 + 800
    // + 600 = 1405. The lost writer's 300 is left out.
    rate.bitrate = 5;
    for (Writer* w : {&a, &b, &lost})
        w->writer.execCommand(&rate);
    EXPECT_DOUBLE_EQ(rate.bitrate, 1405);

    GetPingTimeCmd ping;
    // A writer without a connection must leave the field alone, and -7 would reveal a write of 0.
    ping.pingTime = -7;
    lost.writer.execCommand(&ping);
    EXPECT_EQ(ping.pingTime, -7);

    // Capture starts after the earlier commands, so the check covers just the next two. Neither
    // the unhandled command nor the bit-rate query leaves an execCommand line, whereas setting the
    // stream name is logged.
    LogCapture log;
    StartBroadcastCmd unhandled;
    a.writer.execCommand(&unhandled);
    a.writer.execCommand(&rate);
    EXPECT_EQ(log.text().find("execCommand"), std::string::npos);
    SetStreamNameCmd name;
    name.streamName = "x";
    a.writer.execCommand(&name);
    EXPECT_NE(log.text().find("SetStreamNameCmd"), std::string::npos);
    for (Writer* w : {&a, &b, &lost})
        w->writer.OnStopCommandPacket();
}

// The metadata's frame rate is the broadcast's, by the rule every stage follows ("device_rate": the
// capture device's rate, 30 per second when no device answers); empty items read 0.
TEST(RTMPWriterConnection, MetadataFollowsTheBroadcastFrameRate) {
    ensureQtApplication();
    struct Case {
        const char* name;
        const char* deviceRate;
        double frameRate;
    };
    for (const Case& c : {Case{"the level's rate", "false", 25}, Case{"the device's rate", "true", 30}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriterRoot root(dir.path().toStdString());
        root.settings.GetGlobal()->SetItemContent("device_rate", c.deviceRate);
        root.settings.SetCurrentSettingsLevel(3);
        auto general = root.settings.GetGeneralLevel(3);
        general->Frames_per_second(25);
        general->SetItemContent("keyFramesEvery", "50");
        // Confirms that the codec item is empty, so the 0 expected below comes from an empty item
        // and not from a stored value.
        ASSERT_EQ(general->GetItemContent("rtmp_video_codec"), "");
        Writer w(0, &root);
        // The level has to reach the writer before start(), because the metadata goes out while
        // connecting.
        SetProfileLevelTypeCmd level;
        level.level = 3;
        w.writer.execCommand(&level);
        w.start();
        ASSERT_TRUE(w.writer.isConnected());
        EXPECT_DOUBLE_EQ(w.controls.frameRate, c.frameRate);
        // keyFramesEvery counts frames and the metadata carries seconds: 50 frames are 2 s at 25
        // per second and about 1.67 s at 30.
        EXPECT_DOUBLE_EQ(w.controls.keyFrameInterval, 50 / c.frameRate);
        EXPECT_EQ(w.controls.videoCodec, 0);
        EXPECT_EQ(w.controls.sampleRate, 0);
        w.writer.OnStopCommandPacket();
    }
}

// The encoder, the monitor and the watchdog reach a writer from their own threads while the chain
// thread publishes (run under the tsan preset).
TEST(RTMPWriterThreads, CommandsFromOtherThreadsMeetAPublishingChainThread) {
    ensureQtApplication();
    Writer w(500);
    w.start();
    w.avcc();
    std::atomic<bool> done{false};
    std::thread encoder([&] {
        while (!done)
            w.avcc();
    });
    std::thread monitor([&] {
        while (!done) {
            RequestRtmpBitrateCmd rate;
            GetServerIpCmd ip;
            GetPingTimeCmd ping;
            w.writer.execCommand(&rate);
            w.writer.execCommand(&ip);
            w.writer.execCommand(&ping);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Every thirtieth frame is a key frame, so video held back for any reason can resume
        // within 30 iterations.
        w.video(i * 33.0, 200, i % 30 == 0);
        w.audio(i * 23.0, int(AudioPayloadFormat::Aac), 44100, 2);
        if (i == 150) {
            ForceResetCommanderOnStuckCmd reset;
            // The reset runs on its own thread but is joined at once, so it overlaps with the
            // encoder and monitor threads and not with this thread's packets.
            std::thread watchdog([&] { w.writer.execCommand(&reset); });
            watchdog.join();
        }
    }
    // Must be set before the joins, since both loops run until they see it.
    done = true;
    encoder.join();
    monitor.join();
    w.writer.OnStopCommandPacket();
    // Iterations 0 to 150 feed 302 packets before the reset, so the bound can be met even if
    // nothing is sent after it.
    EXPECT_GT(w.sent.size(), 300u);
}

// A watchdog reset, or the user's stop, during the start's attempt on a server that never answers
// the handshake: the attempt ends at once and nothing further is tried; the reset reports the
// failure, the stop (the user's own wish) reports nothing.
TEST(RTMPWriterThreads, AResetOrAStopDuringTheStartsAttemptEndsItAtOnce) {
    ensureQtApplication();
    struct Case {
        const char* name;
        std::function<void(RTMPWriterCommander&)> interrupt;
        std::vector<int> errorCodes;
    };
    const Case cases[] = {
        {"watchdog reset",
         [](RTMPWriterCommander& writer) {
             ForceResetCommanderOnStuckCmd reset;
             writer.execCommand(&reset);
         },
         {1}},
        {"stop request",
         [](RTMPWriterCommander& writer) {
             StopBroadcastRequestCmd stop;
             writer.execCommand(&stop);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::atomic<bool> accepted{false};
        // Reads and discards whatever arrives and never writes, so the client's handshake stays
        // pending while the connection is open.
        FakeRtmpServer silent([&accepted](FakePeer& p) {
            accepted = true;
            Bytes ignored;
            while (p.read(1, ignored, 5000)) {
            }
        });
        QTemporaryDir dir;
        WriterRoot root(dir.path().toStdString());
        root.settings.GetGlobal()->SetItemContent("rtmp_server_url", "rtmp://127.0.0.1/live");
        // Far above the one-second limit checked below, so a quick return cannot be the timeout
        // running out.
        root.settings.GetGlobal()->SetItemContent("tcp_time_out", "20000");
        RTMPWriterCommander writer(&root, "RTMPWriterCommander");
        RTMPWriterCommander::Environment env;
        // Both ports lead to the silent server, so going on to the second port would hang as well
        // instead of failing quickly.
        env.rtmpPort = unsigned(silent.port());
        env.httpPort = unsigned(silent.port());
        writer.setEnvironment(env);

        // A file the program opens while the attempt hangs must outlive the abort; by the stop
        // only the transport's own socket is gone.
        std::map<int, std::string> during;
        QTemporaryFile file;
        // Atomic because the other thread sets it while this one is inside the start call.
        std::atomic<std::chrono::steady_clock::time_point> interruptAt{std::chrono::steady_clock::now()};
        std::thread other([&] {
            while (!accepted)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the handshake is under way
            ASSERT_TRUE(file.open());
            // Taken before the interrupt, so it holds both the transport's socket and the
            // temporary file.
            during = openDescriptors();
            interruptAt = std::chrono::steady_clock::now();
            c.interrupt(writer);
        });
        writer.OnStartCommandPacket(nullptr);
        const auto took = std::chrono::steady_clock::now() - interruptAt.load();
        // `during` is a plain map filled by the other thread, so it may be read only after this
        // join.
        other.join();
        EXPECT_LT(took, std::chrono::milliseconds(1000));
        EXPECT_FALSE(writer.isConnected());
        EXPECT_EQ(root.errorCodes, c.errorCodes);
        EXPECT_TRUE(log.contains("RTMPWriterCommander: Connection Aborted"));
        EXPECT_FALSE(log.contains("RTMP Connecting through port 80..."));
        writer.OnStopCommandPacket();
        const std::map<int, std::string> after = openDescriptors();
        std::vector<std::string> gone;
        // Descriptor numbers are reused, so one counts as gone also when its number now names
        // something else.
        for (const auto& [fd, target] : during)
            if (!after.count(fd) || after.at(fd) != target)
                gone.push_back(target);
        // The transport's socket, and the fake server's end of it once it sees the close.
        EXPECT_GE(gone.size(), 1u);
        EXPECT_LE(gone.size(), 2u);
        for (const std::string& target : gone)
            EXPECT_EQ(target.rfind("socket:", 0), 0u) << target;
        for (const auto& [fd, target] : after)
            EXPECT_TRUE(during.count(fd) && during.at(fd) == target) << "opened since: " << target;
        EXPECT_EQ(file.write("still open", 10), 10);
        // write() may only fill Qt's buffer. The flush pushes the data to the descriptor, which
        // would fail if the abort had closed it.
        EXPECT_TRUE(file.flush());
    }
}
