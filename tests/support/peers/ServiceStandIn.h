#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The service stand-in (tests/support/service/service_standin.py, Python standard library) run
// for one test on a loopback port the kernel chooses. It records every request line it gets;
// requests() reads them back. Stopped and its folder removed by the destructor.
class ServiceStandIn {
public:
    ServiceStandIn();
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // Starts it and waits until it accepts connections. False, with the reason in error(), when
    // python3 is missing or the server does not come up.
    bool start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", the value for the service host setting.
    std::string baseUrl() const;
    // The request lines received so far, such as "GET /trace?server_ip=...".
    std::vector<std::string> requests() const;
    const std::string& error() const { return m_error; }

private:
    std::string m_folder;
    std::string m_error;
    int m_port = 0;
    pid_t m_pid = -1;
};
