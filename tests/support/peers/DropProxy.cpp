/*
 * Relays each accepted TCP connection to one server over a second socket, with a thread per
 * direction copying bytes. carry() runs on the acceptor's thread and files the socket pair with
 * its two threads in m_links, guarded by m_lock; dropAll() takes them out, ends the pumps and
 * closes the sockets. A pump only shuts sockets down and never closes them, so a finished
 * connection stays in m_links until the next drop.
 */
#include "support/peers/DropProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

DropProxy::DropProxy(std::string serverHost, int serverPort)
    : m_host(std::move(serverHost)), m_serverPort(serverPort) {}

DropProxy::~DropProxy() {
    stop();
}

bool DropProxy::start() {
    return m_acceptor.start([this](int client) { carry(client); });
}

void DropProxy::stop() {
    // The acceptor's thread is joined first, so no carry() can add a link behind dropAll().
    if (m_acceptor.stop())
        dropAll();
}

int DropProxy::dropAll() {
    std::vector<Link> links;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapped out so the joins below run without the lock.
        links.swap(m_links);
    }
    for (Link& link : links) {
        ::shutdown(link.client, SHUT_RDWR);
        ::shutdown(link.server, SHUT_RDWR);
        // Both pumps end before the close, since a closed descriptor number could be reused under
        // them.
        link.up.join();
        link.down.join();
        // A zero linger makes the close a reset, as a broken route looks to the client.
        linger reset{1, 0};
        ::setsockopt(link.client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(link.client);
        ::close(link.server);
    }
    return int(links.size());
}

void DropProxy::carry(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m_serverPort));
    ::inet_pton(AF_INET, m_host.c_str(), &address.sin_addr);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    // Counted only once the server is reached.
    ++m_accepted;
    Link link;
    link.client = client;
    link.server = server;
    link.up = std::thread([client, server] { pump(client, server); });
    link.down = std::thread([client, server] { pump(server, client); });
    std::lock_guard<std::mutex> guard(m_lock);
    m_links.push_back(std::move(link));
}

void DropProxy::pump(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t sent = ::send(to, buffer + done, size_t(got - done), MSG_NOSIGNAL);
            if (sent <= 0) {
                ::shutdown(from, SHUT_RDWR);
                return;
            }
            done += sent;
        }
    }
    // One side ended: the other learns it as a peer would.
    ::shutdown(to, SHUT_WR);
}
