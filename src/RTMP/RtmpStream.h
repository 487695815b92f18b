#pragma once

#include "RTMP/RtmpSessionState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RtmpArrayPacket;
class RtmpPacketObject;
class RtmpPacketObjectAcknowledgementWindowSize;
class RtmpPacketObjectObjects;
class RtmpPacketObjectPing;
class RtmpProto;

// The client end of one RTMP connection: handshake, connect, the stream commands of a publisher,
// the metadata message, media sending with one time line per chunk stream, the CDN login and the
// calls of a player. It owns its transport (TCP or the HTTP tunnel).
//
// Lives entirely on its owner's thread (the RTMP writer's), without locks. Failures are a false or
// null result and one log line; the transport's error flag is sticky, so after a failure every
// further call logs "Skip (Fail)" and gives up. Received data goes through the transport's chunk
// reader and is never dropped; control messages are answered where they arrive: the window
// acknowledgement size is echoed and then acknowledged per window, ping requests get a response.
class RtmpStream {
public:
    static constexpr int kTableSize = 65536;
    static constexpr int64_t kMaxTimestamp = 0xFFFFFE;

    RtmpStream();
    virtual ~RtmpStream();
    RtmpStream(const RtmpStream&) = delete;
    RtmpStream& operator=(const RtmpStream&) = delete;

    virtual void Set_RTMP_Logs(bool on) { m_rtmp_logs = on; }
    virtual bool Init(int version, int chunkSize);
    virtual int StreamId() { return m_stream_id; }
    virtual RtmpProto* SetProto(RtmpProto* proto);
    virtual RtmpProto* GetProto() { return m_proto.get(); }
    [[nodiscard]] virtual bool Connect();
    virtual int GetSocket();
    [[nodiscard]] virtual bool Open();
    virtual bool RtmpConnect(const std::string& app, const std::string& flashVer, const std::string& swfUrl,
                             const std::string& tcUrl, bool fpad, double capabilities, double audioCodecs,
                             double videoCodecs, double videoFunction, const std::string& pageUrl,
                             const std::string& type, const std::string& serverKind, const std::string& user,
                             const std::string& password);

    // Player side.
    virtual bool RtmpConnectPlayer(RtmpArrayPacket& packet, const std::string& app,
                                   const std::string& flashVer, const std::string& swfUrl,
                                   const std::string& tcUrl, bool fpad, double capabilities,
                                   double audioCodecs, double videoCodecs, double videoFunction,
                                   const std::string& pageUrl, bool unused, bool shortForm);
    virtual bool RtmpReceiveAudioPlayer(RtmpArrayPacket& packet, const std::string& streamName,
                                        bool receiveAudio);
    virtual bool RtmpCreateStreamPlayer(double transaction);
    virtual bool RtmpReceiveAudio();
    virtual bool RtmpGetSoLivePlayer(RtmpArrayPacket& packet, const std::string& trackId);
    virtual bool RtmpGetClusterPlayer(RtmpArrayPacket& packet, const std::string& name);
    virtual bool RtmpGetEchoDataPlayer(RtmpArrayPacket& packet);
    virtual bool RtmpGetRecDataPlayer(RtmpArrayPacket& packet);
    virtual bool RtmpCreateStreamPlay();

    // Publishing commands.
    virtual bool RtmpCreateStream(double transaction);
    virtual bool RtmpPublish(const std::string& name);
    // After a failed RtmpPublish: the server refused the stream (an error status or an "_error"
    // answer to the publish, or the connection closed in place of an answer).
    virtual bool PublishRefused() const { return m_publish_refused; }
    // How many of the bytes sent after the accepted publish the server has acknowledged; -1 before
    // a publish or where the transport cannot tell. A server that closes the connection with none
    // taken accepted the publish only to drop the stream (nginx-rtmp's "deny publish").
    virtual int64_t BytesTakenAfterPublish() const;
    virtual bool RtmpFcPublish(const std::string& name);
    virtual bool RtmpReleaseStream(const std::string& name);
    virtual bool RtmpGetAudioVideoFrame(RtmpArrayPacket& packet);
    virtual bool RtmpSendObject(RtmpPacketObject* message);
    virtual bool FlushSendBuffer();
    virtual bool RtmpReciveObject(RtmpPacketObject*) { return false; }
    virtual void BindWidthAnalize(int now, double& average, double& current);

    virtual bool Handshake(bool unused);
    std::unique_ptr<RtmpPacketObject> WaitResult();
    bool ProcessControlMessage(RtmpPacketObject* message);
    bool ResponseAckWindowSize(RtmpPacketObjectAcknowledgementWindowSize* message);
    virtual unsigned GetServerIp() const { return m_server_ip; }
    virtual int GetPingTime() const { return m_ping_time; }
    bool CheckServerRequest();

    void RtmpCalculatePacketTimestamp(RtmpPacketObject* message);
    bool RtmpSendBuffer(const void* bytes, int n);

    virtual bool RtmpSendMetaData(int audioCodec, int sampleRate, int channels, int audioDataRate,
                                  const std::string& audioDevice, int videoCodec, int profile, int level,
                                  int width, int height, double videoDataRate, double frameRate,
                                  double keyFrameInterval, const std::string& author,
                                  const std::string& copyright, uint32_t streamIdentifier,
                                  const std::string& videoDevice);
    virtual bool RtmpCloseStream();
    virtual bool RtmpDeleteStream();

    bool ParseAkamaiSetChallenge(RtmpPacketObject* message);
    bool ClientLogin(const std::string& user, const std::string& password);
    static std::string Md5Base64(const std::string& text);

    bool RtmpClosePlayStream();
    bool RtmpReciveFrames(RtmpArrayPacket& packet, bool answerPings, bool unused, int awaitedKind);
    bool RtmpPingProcess(RtmpPacketObjectPing* message);

    // Identity of a viewer for the player's connect command; configured by the caller.
    void SetPlayerIdentity(const std::string& viewerId, const std::string& devKey);

    int State() const { return m_state; }
    int InChunkSize() const { return m_in_chunk_size; }
    int OutChunkSize() const { return m_out_chunk_size; }
    double SessionId() const { return m_session_id; }
    const std::string& Challenge() const { return m_challenge; }
    int64_t LastTime(int chunkStreamId) const {
        return m_last_time.empty() ? 0 : m_last_time[size_t(chunkStreamId)];
    }
    // Where the session waits: the 5000 ms answer wait and the 20000 ms receive loop (tests shorten them).
    void SetWaitLimits(double answerMs, double framesMs);

    static const char* BroadcastingApp() { return "Ostrivane 20.2.39"; }
    static const char* OperationSystem() { return "MacOSx"; }

private:
    struct CommandLines;
    bool failedSkip(const char* line);
    // Sends one command message on chunk stream 3 and reads frames until the server's answer.
    bool sendCommandAndAwaitReply(const std::vector<uint8_t>& body, int timestamp, int type,
                                  const char* compliteError, const char* sendError, RtmpArrayPacket& packet);
    // Readies the output for a new message: continuation-byte checks off, the output emptied (unread
    // input stays) and the transport prepared for a send.
    void beginOutgoingMessage();
    bool writeAndSend(RtmpPacketObject& message, const char* writeError, const char* compliteError,
                      const char* sendError);
    // Reads what the server has sent so far, without waiting, answering control messages; true when
    // a command among it was accepted.
    bool readWaitingAnswer(const std::function<bool(const RtmpPacketObjectObjects&)>& accept);
    bool commandWithAnswer(RtmpPacketObjectObjects& command, const CommandLines& lines,
                           const std::function<bool(const RtmpPacketObjectObjects&)>& accept);
    // Takes every complete message waiting in the input and answers the control messages among
    // them; false when the input broke the protocol.
    bool drainIncoming();
    void sendAcknowledgementIfDue();
    bool readFailed();
    void logPublishRefusal(const RtmpPacketObjectObjects& answer);

    bool m_rtmp_logs = false;
    int32_t m_stream_id = -1;
    int32_t m_state = RTMP_IDLE;
    int64_t m_video_time = 0;
    int64_t m_audio_time = 0;
    uint8_t m_c2[1536] = {};
    uint8_t m_c1[1536] = {};
    std::unique_ptr<RtmpProto> m_proto;
    uint32_t m_server_ip = 0;
    int32_t m_ping_time = 0;
    double m_session_id = 0;
    std::string m_challenge;
    std::vector<int64_t> m_last_time;
    std::vector<int32_t> m_csid_started;
    int32_t m_version = 3;
    int32_t m_chunk_size_wanted = 128;
    int32_t m_out_chunk_size = 128;
    int32_t m_in_chunk_size = 128;

    // Acknowledgements: the server's window and the byte count at the last one sent.
    uint32_t m_ack_window = 0;
    int64_t m_acked_bytes = 0;
    bool m_publish_refused = false;
    int64_t m_publish_mark = -1; // bytes written to the connection when the publish was accepted
    double m_answer_wait_ms = 5000;
    double m_frames_wait_ms = 20000;
    std::string m_viewer_id;
    std::string m_dev_key;
};
