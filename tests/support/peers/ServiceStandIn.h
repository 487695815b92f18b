#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The service stand-in (tests/support/service/service_standin.py, Python standard library) run
// for one test on a loopback port the kernel chooses. It records every request line it gets;
// requests() reads them back. Stopped and its folder removed by the destructor.
//
// The sign-in web service answers from a scenario (JSON, see the script), which setScenario
// replaces at any time; posts() gives back every POST whole, headers and body as received.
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

    struct Post {
        std::string requestLine;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The first header of that name (case-insensitive), or empty.
        std::string header(const std::string& name) const;
    };
    // Writes the scenario the sign-in service answers from; read again at every request.
    bool setScenario(const std::string& json);
    // The POSTs received so far, in order.
    std::vector<Post> posts() const;
    // The folder the stand-in's files live in.
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_error;
    int m_port = 0;
    pid_t m_pid = -1;
};
