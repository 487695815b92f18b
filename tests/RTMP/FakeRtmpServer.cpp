/*
 * Plays the server side of an RTMP connection from a script, so that tests decide which bytes a
 * client gets and can see what it sends. The server's thread accepts one client, wraps the socket
 * in a FakePeer and runs the script on it; the free functions at the end build messages for the
 * script to write. handshake() and read() take bytes straight from the socket, while nextMessage()
 * collects them in m_input for parsing, so raw reads belong before the first nextMessage().
 */
#include "FakeRtmpServer.h"

#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/FlashFieldNull.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpPacketObjectRaw.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

FakePeer::FakePeer(int fd) : m_fd(fd) {
    m_input.Initialize(1 << 16);
}

FakePeer::~FakePeer() {
    close();
}

void FakePeer::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool FakePeer::write(const Bytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client into an error return; otherwise SIGPIPE could end the whole test
        // program.
        const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

bool FakePeer::read(size_t n, Bytes& out, int timeoutMs) {
    out.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        uint8_t buffer[4096];
        // Takes no more than was asked for: what follows C2 stays in the socket, where
        // nextMessage() will find it.
        const ssize_t got = ::recv(m_fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0)
            return false;
        out.insert(out.end(), buffer, buffer + got);
        received(buffer, size_t(got));
    }
    return true;
}

void FakePeer::received(const uint8_t* bytes, size_t n) {
    if (m_record)
        m_record->insert(m_record->end(), bytes, bytes + n);
}

bool FakePeer::handshake(const Bytes& afterS2) {
    Bytes c0c1;
    if (!read(1537, c0c1))
        return false;
    // C0 and C1 are 1 + 1536 bytes. The reply is 1 + 1536 + 1536 = 3073 bytes and is handed to
    // write() together with afterS2, so the client may find the first messages right behind S2 in
    // the same read.
    Bytes reply = bytesOf({3});
    Bytes s1(1536, 0x5A);
    reply = reply + s1 + Bytes(c0c1.begin() + 1, c0c1.end()) + afterS2;
    if (!write(reply))
        return false;
    Bytes c2;
    return read(1536, c2);
}

std::unique_ptr<RtmpPacketObject> FakePeer::nextMessage(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::unique_ptr<RtmpPacketObject> message;
        // Parses what is already buffered before waiting, because one recv can bring several
        // messages and the client may then send nothing more.
        if (m_reader.ReadObject(&m_input, message) == RtmpChunkReader::Result::Message)
            return message;
        if (m_reader.Failed())
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        m_input.clear_old_buf();
        if (m_input.Size() - m_input.Used() < 4096)
            m_input.IncreaseSize(m_input.Size());
        const ssize_t got =
            ::recv(m_fd, m_input.Buffer() + m_input.Used(), size_t(m_input.Size() - m_input.Used()), 0);
        if (got <= 0)
            return nullptr;
        received(m_input.Buffer() + m_input.Used(), size_t(got));
        m_input.SetUsed(m_input.Used() + int(got));
    }
}

// The time-out applies to each message, so skipping others can make the whole wait longer than
// timeoutMs. Null from nextMessage() ends the search.
std::unique_ptr<RtmpPacketObject> FakePeer::nextCommand(int timeoutMs) {
    for (;;) {
        auto message = nextMessage(timeoutMs);
        if (!message || message->m_kind == 20)
            return message;
    }
}

FakeRtmpServer::FakeRtmpServer(Script script) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 1);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    // The zeroed address asked for port 0, so the system chose a free port and getsockname has
    // filled it in. Listening starts before the thread, so a client can connect as soon as the
    // constructor returns.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, script = std::move(script)] {
        pollfd p{m_listen, POLLIN, 0};
        // Gives up after ten seconds without a client, so that the destructor's join doesn't wait
        // for ever on accept.
        if (::poll(&p, 1, 10000) <= 0)
            return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        FakePeer peer(fd);
        script(peer);
    });
}

FakeRtmpServer::~FakeRtmpServer() {
    // The thread uses m_listen, so it has to end before the socket is closed.
    m_thread.join();
    ::close(m_listen);
}

Bytes be32(uint32_t value) {
    return bytesOf(
        {int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)});
}

Bytes commandMessage(const std::string& name, double transaction,
                     std::vector<std::unique_ptr<FlashField>> more, int chunkStreamId, int messageStreamId) {
    RtmpPacketObjectObjects message;
    message.m_chunk_stream_id = chunkStreamId;
    message.m_stream_id = messageStreamId;
    message.Values().add(std::make_unique<FlashFieldString>(name));
    message.Values().add(std::make_unique<FlashFieldNumber>(transaction));
    for (auto& value : more)
        message.Values().add(std::move(value));
    return serialize(message);
}

Bytes resultMessage(double transaction) {
    std::vector<std::unique_ptr<FlashField>> more;
    more.push_back(std::make_unique<FlashFieldNull>());
    more.push_back(std::make_unique<FlashFieldNumber>(1));
    return commandMessage("_result", transaction, std::move(more));
}

Bytes onStatusMessage(const std::string& level, const std::string& code) {
    std::vector<std::unique_ptr<FlashField>> more;
    more.push_back(std::make_unique<FlashFieldNull>());
    auto info = std::make_unique<FlashFieldArrayNamedField>();
    info->add_sting_field("level", level);
    info->add_sting_field("code", code);
    info->add_sting_field("description", "scripted answer");
    more.push_back(std::move(info));
    return commandMessage("onStatus", 0, std::move(more), 5, 0x01000000);
}

// The body goes out as given: type 1 with be32(4096), bytes 00 00 10 00, announces a chunk size of
// 4096.
Bytes controlMessage(int type, const Bytes& body, int chunkStreamId) {
    RtmpPacketObjectRaw message;
    message.m_chunk_stream_id = chunkStreamId;
    message.m_type = uint8_t(type);
    message.SetBody(body.data(), int(body.size()));
    return serialize(message);
}
