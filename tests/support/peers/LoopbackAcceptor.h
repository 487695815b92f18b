#pragma once

#include <atomic>
#include <functional>
#include <thread>

// A listening socket on a free loopback port whose own thread accepts connections and hands each
// to `onClient`, which then owns the descriptor. stop() ends the thread and closes the socket;
// the connections handed out stay open.
class LoopbackAcceptor {
public:
    LoopbackAcceptor() = default;
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    bool start(std::function<void(int fd)> onClient);
    // False when it had stopped already.
    bool stop();
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::function<void(int fd)> m_onClient;
    std::thread m_thread;
};
