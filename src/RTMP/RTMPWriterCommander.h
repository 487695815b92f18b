#pragma once

#include "Control/CommandTarget.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AudioFrame;
class RtmpPacketObjectAudio;
class RtmpPacketObjectVideo;
class RtmpStream;
class VideoFrame;
namespace settings {
class QuorvinSettings;
}

// Publishes the encoded video and audio of one quality profile over RTMP: builds the connection
// URL, tries port 1935, then 80, then RTMPT on 80, turns every frame into an FLV tag body sent as
// an RTMP message, and reconnects in place after a lost connection when the monitor asks.
//
// A server that was reached but refused the stream (an error answer to the publish, the connection
// closed in place of an answer, or closed after the publish before it took a byte of the stream) is
// not tried on the other ports, which are for a server that cannot be reached. Refused at
// kRefusedTries tries in a row (at the start, tried again at once; later, at each reconnection),
// the writer reports ERROR_STREAM_REFUSED and tries no more.
//
// Threads: start, stop and packets arrive on the profile's queue thread, which also runs every
// connection attempt. The encoder thread hands over the avcC (guarded copy), the monitor thread
// asks for bit rate, ping and server address, the watchdog aborts a stuck attempt, and the GUI
// thread's stop request ends a connection attempt at once (the stop packet would wait behind it):
// the flags they touch are atomic, the transport is reached from those threads only under
// m_sessionLock, and only the queue thread replaces or deletes the session.
class RTMPWriterCommander : public CommandTarget {
public:
    static constexpr double RTMP_PUBLISH_DELAY = 8000.0;
    static constexpr int kCommanderId = 46;
    static constexpr int kBodyCapacity = 100000;
    static constexpr int kMaxMessageLength = 0xFFFFFF;
    static constexpr int kRefusedTries = 3;
    static constexpr int kRefusedRetryMs = 1000; // between the tries of a refused start

    RTMPWriterCommander(CommandTarget* parent, const char* name);
    ~RTMPWriterCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;

    // What the connection URL is made of.
    struct UrlParts {
        std::string server;
        std::string channel;
        std::string user;
        std::string password;
        bool autoLive = false;
        bool vod = false;
        bool autopilot = false;
        bool autorecord = false;
        bool iphone = false;
        int bitRate = 0; // kbit/s, video plus audio
        int aspectRatio = 0;
        int widgetWidth = 0;
        int widgetHeight = 0;
        std::string macId;
    };
    static std::string ConnectUrl(const UrlParts& parts);
    // The URL with the password (up to "/isAutoLive") shown as "***", whatever its length.
    static std::string MaskedUrl(const std::string& url);
    static std::string GetServerAddr(const std::string& url);
    static std::string GetServerApp(const std::string& url);
    // Percent-encoding of UTF-8 text: everything but A-Z a-z 0-9 - . _ ~ as %XX.
    static std::string PercentEncoded(const std::string& text);
    // The host and port of a server address "host[:port]"; false when the port does not parse.
    static bool SplitHostPort(const std::string& address, std::string& host, unsigned& port);
    static std::string int_to_string(int value);
    static std::string bool_to_string(bool value);
    // The hardware address of the first up-and-running interface that has a real one ("-" between
    // the bytes); loopback and all-zero addresses do not count.
    static bool GetMacAddress_QT(std::string& out);

    // FLV bodies, built into `body` (resized to the message length).
    static bool AvcSequenceHeader(const std::vector<uint8_t>& avcc, std::vector<uint8_t>& body);
    static void AacSequenceHeader(int sampleRate, int channels, std::vector<uint8_t>& body);
    static uint8_t AudioFlagByte(int format, int sampleRate, int channels);

    // How a connection attempt reaches a server; tests replace the session and the waits.
    struct Environment {
        std::function<std::unique_ptr<RtmpStream>()> makeSession;
        unsigned rtmpPort = 1935;
        unsigned httpPort = 80;
        double publishDelayMs = RTMP_PUBLISH_DELAY;
        double flushIntervalMs = -1; // negative: "rtmp_flush_interval"
        std::function<void(int ms)> sleep;
        std::function<double()> clock; // program milliseconds; empty: GetSystemTimeMillisec
    };
    void setEnvironment(Environment environment);

    bool ConnectTry(bool atStart);
    bool Connect(std::string url, std::string streamName, unsigned port, int transportKind);
    void Disconnect();
    void PrepareToConnect();

    bool isConnected() const { return m_connected.load(); }
    bool isConnectionLost() const { return m_connectionLost.load(); }
    int attemptCount() const { return m_attemptCount; }
    // The server refused the stream at kRefusedTries tries in a row, and the writer gave up.
    bool isStreamRefused() const { return m_streamRefused.load(); }
    const std::string& serverUrl() const { return m_serverUrl; }
    const std::string& streamName() const { return m_streamName; }
    int64_t timeBase() const { return m_timeBase; }

private:
    void onInitRTMPWriterCmd(Command* command);
    void onForceResetCommanderOnStuckCmd();
    void onRequestRtmpBitrateCmd(Command* command);
    void onStopBroadcastRequestCmd();
    void sleepBeforePublishing(int ms);
    bool connectAttempts(bool atStart);
    // Frames per second of the broadcast, by the rule every stage follows ("device_rate" included).
    double broadcastFrameRate(settings::QuorvinSettings& store);
    void readStartSettings();
    double clock() const;
    void post(std::unique_ptr<Command> command);
    void progress(const std::string& tail);
    std::string levelText();
    void reconnectInPlace(Packet* packet);
    void sendVideo(VideoFrame* frame, int64_t time);
    void sendAudio(AudioFrame* frame, int64_t time);
    bool sendBody(RtmpPacketObjectVideo* video, RtmpPacketObjectAudio* audio, int64_t time,
                  const char* csvTag);
    void connectionLost();
    // Counts one refusal; true once they came at every try: reported, and no more tries.
    bool refusalGivesUp();
    void logCsv(const char* tag, int length, int64_t time, int timestamp);
    void replaceSession(std::unique_ptr<RtmpStream> session);

    Environment m_env;
    std::unique_ptr<RtmpStream> m_pStream;
    std::unique_ptr<RtmpPacketObjectVideo> m_pVideoMessage;
    std::unique_ptr<RtmpPacketObjectAudio> m_pAudioMessage;
    std::vector<uint8_t> m_videoBody;
    std::vector<uint8_t> m_audioBody;
    bool m_avcHeaderSent = false;
    bool m_aacHeaderSent = false;
    std::mutex m_avccLock; // the encoder thread writes the copy, the queue thread reads it
    std::vector<uint8_t> m_pAvcc;
    std::atomic<bool> m_aborted{false};
    // A stop was asked (on the GUI thread) since the last start: attempts under way end at once and
    // report nothing, and no later wait outlasts the transport's stop grace.
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_connecting{false};
    std::atomic<bool> m_connected{false};
    bool m_videoHeld = true;    // video waits for a key frame (after each connection and each drop)
    bool m_heldForDrop = false; // the hold began with a dropped frame
    int m_heldFrames = 0;
    std::atomic<bool> m_connectionLost{false};
    std::atomic<bool> m_reconnectRequested{false};
    int m_attemptCount = 0;
    bool m_attemptRefused = false; // the last Connect reached a server that refused the publish
    int m_refusedInARow = 0;
    std::atomic<bool> m_streamRefused{false};
    std::atomic<uint32_t> m_serverIp{0};
    std::atomic<int> m_pingTime{0};
    std::mutex m_bandwidthLock;
    double m_bandwidth = 0;
    double m_lastFlushTime = 0;
    std::mutex m_sessionLock; // the abort reaches the transport only under it
    std::string m_channel;
    int m_profileLevel = 1;
    std::string m_streamName;
    std::string m_serverUrl;
    std::string m_serverDisplayName;
    std::string m_cdnKind;
    std::string m_cdnUser;
    std::string m_cdnPassword;
    uint32_t m_broadcastNumber = 0;
    double m_lastStopTime = -RTMP_PUBLISH_DELAY;
    bool m_useCdn = false;
    FILE* m_pRtmpLog = nullptr;
    int64_t m_timeBase = 0;
    bool m_ignore1935 = false;
    bool m_ignore80 = false;
    bool m_ignoreHttp = false;
    double m_bandwidthMeasureInterval = 2000;
    double m_flushInterval = 500;
};
