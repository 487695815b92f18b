#pragma once

#include "RTMP/RtmpChunkReader.h"
#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketObject.h"

#include "WireBytes.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class FlashField;

// One accepted connection of the scripted server, seen from the server's side.
class FakePeer {
public:
    explicit FakePeer(int fd);
    ~FakePeer();

    bool read(size_t n, Bytes& out, int timeoutMs = 3000);
    bool write(const Bytes& bytes);
    void close();
    // Reads C0 + C1, answers S0 + S1 + S2 (S2 echoing C1) followed by `afterS2`, and reads C2.
    bool handshake(const Bytes& afterS2 = {});
    // The client's next complete message, read with the same chunk reader the client uses.
    std::unique_ptr<RtmpPacketObject> nextMessage(int timeoutMs = 3000);
    // Skips messages until a command (type 20 or 17) arrives; its name, or empty on time-out.
    std::unique_ptr<RtmpPacketObject> nextCommand(int timeoutMs = 3000);
    // From now on every byte received from the client is also appended to `bytes`.
    void recordInto(Bytes* bytes) { m_record = bytes; }

private:
    void received(const uint8_t* bytes, size_t n);

    int m_fd;
    Bytes* m_record = nullptr;
    RtmpIoStream m_input;
    RtmpChunkReader m_reader;
};

// A scripted RTMP server on a free loopback port: it accepts one connection and runs the script
// on its own thread; the destructor waits for the script to end.
class FakeRtmpServer {
public:
    using Script = std::function<void(FakePeer&)>;
    explicit FakeRtmpServer(Script script);
    ~FakeRtmpServer();

    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Server messages, chunked at 128 bytes on chunk stream 3 unless said otherwise.
Bytes commandMessage(const std::string& name, double transaction,
                     std::vector<std::unique_ptr<FlashField>> more = {}, int chunkStreamId = 3,
                     int messageStreamId = 0);
Bytes resultMessage(double transaction);
Bytes onStatusMessage(const std::string& level, const std::string& code);
Bytes controlMessage(int type, const Bytes& body, int chunkStreamId = 2);
Bytes be32(uint32_t value);
