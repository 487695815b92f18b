/*
 * Accepts loopback connections on one thread and calls the handler there, one client at a time,
 * until stop() sets m_stopping and wakes it.
 */
#include "support/peers/LoopbackAcceptor.h"

#include "support/peers/FreeLoopbackPort.h"

#include <sys/socket.h>
#include <unistd.h>

LoopbackAcceptor::~LoopbackAcceptor() {
    stop();
}

bool LoopbackAcceptor::start(std::function<void(int fd)> onClient) {
    m_listen = listenOnLoopback(m_port);
    if (m_listen < 0)
        return false;
    m_onClient = std::move(onClient);
    m_thread = std::thread([this] {
        while (!m_stopping) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            m_onClient(fd);
        }
    });
    return true;
}

bool LoopbackAcceptor::stop() {
    if (m_stopping.exchange(true))
        return false;
    // shutdown() wakes the blocked accept4(); the close waits for the join so the thread never
    // accepts on a reused descriptor.
    if (m_listen >= 0)
        ::shutdown(m_listen, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    return true;
}
