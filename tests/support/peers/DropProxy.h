#pragma once

#include "support/peers/LoopbackAcceptor.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP proxy on a free loopback port in front of one server: every accepted connection is
// carried byte for byte to the server, until dropAll() cuts both sides of every connection open at
// that moment (the client sees its connection reset or closed, the server sees its peer leave).
// New connections are carried again after a drop.
//
// One thread accepts, two threads pump each connection; the destructor cuts and stops them all.
class DropProxy {
public:
    DropProxy(std::string serverHost, int serverPort);
    ~DropProxy();
    DropProxy(const DropProxy&) = delete;
    DropProxy& operator=(const DropProxy&) = delete;

    bool start();
    void stop();
    int port() const { return m_acceptor.port(); }
    // Cuts every connection open now; returns how many it cut.
    int dropAll();
    // How many connections were accepted so far.
    int accepted() const { return m_accepted.load(); }

private:
    struct Link {
        int client = -1;
        int server = -1;
        std::thread up;
        std::thread down;
    };

    void carry(int client); // on the acceptor's thread
    static void pump(int from, int to);

    std::string m_host;
    int m_serverPort;
    std::atomic<int> m_accepted{0};
    std::mutex m_lock;
    std::vector<Link> m_links; // the connections not cut yet
    LoopbackAcceptor m_acceptor;
};
