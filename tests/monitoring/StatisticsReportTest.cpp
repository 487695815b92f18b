#include "MonitorRig.h"

#include "support/peers/ServiceStandIn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>

namespace {

// Built on the first call and shared by all later ones. The arguments are static because
// QCoreApplication keeps referring to argc and argv for as long as it lives.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "monitoring_stats_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Tests the condition before the deadline, so a condition that already holds succeeds without
// running events. Returns false once the time is up, which lets the caller's assertion print its
// own message.
bool runEventsUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Gives up the processor between rounds instead of spinning.
        QThread::msleep(2);
    }
    return true;
}

class StatisticsReport : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        // The variable takes precedence over the service_host setting, so one inherited from the
        // shell would send the reports elsewhere.
        unsetenv("OSTRIVANE_SERVICE_HOST");
        // A fatal failure in SetUp keeps the test body from running without a service.
        ASSERT_TRUE(service.start()) << service.error();
        rig.root.setGlobal("service_host", service.baseUrl());
        // Shorter than the 10 s that runEventsUntil waits, so a transfer that hangs ends in its
        // log line before the wait gives up.
        rig.monitor.setStatsTimeoutMs(2000);
    }

    // One broadcast: start, a few seconds of checks with the writer's bitrate, stop, and the posted
    // report run on this (the GUI) thread.
    void broadcast(double bitrateKbps) {
        rig.start();
        // Set before the first check, so that every answer is the same and the mean equals it.
        rig.writer.bitrateKbps = bitrateKbps;
        // Four checks from wall 1000 to 4000; a second broadcast sets the clock back to 1000.
        for (int second = 0; second <= 3; ++second)
            rig.checkAt(1000 + second * 1000, second * 1000);
        rig.stop();
        // stop() only leaves the report posted; it runs here, and the request starts from here.
        rig.root.deliverPosted();
    }

    // Skips the monitor's own averaging and memory reading, so that the conversion can be tested
    // with exact figures.
    void send(double averageBandwidth, int residentKb) {
        SendStatsCmd stats;
        stats.serverIp = rig.writer.serverIp;
        stats.pingTime = 35;
        stats.averageBandwidth = averageBandwidth;
        stats.memoryInUse = residentKb;
        rig.monitor.execCommand(&stats);
    }

    // Declared before the rig and therefore destroyed after it.
    ServiceStandIn service;
    MonitorRig rig;
};

TEST_F(StatisticsReport, TwoBroadcastsSendTwoReportsInItemOrder) {
    broadcast(1500);
    // Each report is its own connection; waiting keeps their order on the wire.
    ASSERT_TRUE(runEventsUntil([&] { return service.requests().size() == 1; })) << rig.root.logText();
    // Raised between the broadcasts, so the second report shows 1 only if the count is asked for
    // anew each time.
    ++rig.writer.reconnects;
    broadcast(750);
    ASSERT_TRUE(runEventsUntil([&] { return service.requests().size() == 2; })) << rig.root.logText();
    // regex_match has to cover the whole request, so an added, missing or reordered item fails.
    // The groups are the reconnection count, the bandwidth and the memory.
    const std::regex form("GET "
                          "/trace\\?server_ip=10\\.0\\.0\\.7&reconnection_count=([0-9]+)&ping=35&bandwidth=(["
                          "0-9]+)&ram_used=([0-9]+)");
    const std::vector<std::string> requests = service.requests();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(requests[0], match, form)) << requests[0];
    EXPECT_EQ(match[1], "0");
    EXPECT_EQ(match[2], "1500") << "the mean of the checks' answers: 1.5 Mbit/s reads 1500";
    EXPECT_GT(std::stoi(match[3]), 0) << "this process's resident size in MB";
    ASSERT_TRUE(std::regex_match(requests[1], match, form)) << requests[1];
    EXPECT_EQ(match[1], "1");
    EXPECT_EQ(match[2], "750");
    EXPECT_EQ(rig.root.logCount("Sending stats:\\nhttp://127.0.0.1:"), 2) << "one line: the line end is written escaped";
}

TEST_F(StatisticsReport, FiguresAreConvertedToTheirUnits) {
    struct Case {
        double bandwidth;
        int residentKb;
        const char* expected;
    };
    // Both conversions cut the fraction: 0.5124 * 1000 = 512.4 gives 512 and 0.9 gives 0; 1048575
    // / 1024 is just under 1024 and gives 1023, one kB more gives 1024.
    const Case cases[] = {
        {0.5124, 1048575, "bandwidth=512&ram_used=1023"},
        {0.0009, 1048576, "bandwidth=0&ram_used=1024"},
    };
    for (const Case& c : cases)
        send(c.bandwidth, c.residentKb);
    ASSERT_TRUE(runEventsUntil([&] { return service.requests().size() == std::size(cases); }));
    // Sent at once, the two may arrive in either order.
    std::string all;
    for (const std::string& request : service.requests())
        all += request + "\n";
    for (const Case& c : cases)
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
}

TEST_F(StatisticsReport, UnusableHostsAndSilentPeersChangeNothing) {
    struct Case {
        const char* host;
        const char* logLine;
    };
    // An empty host has its own message. The others fail as a base URL: wrong scheme, no host, no
    // scheme, and a query after the path.
    const Case cases[] = {
        {"", "no service host set"},
        {"ftp://127.0.0.1:21", "is not an http or https base URL"},
        {"http://", "is not an http or https base URL"},
        {"127.0.0.1:80", "is not an http or https base URL"},
        {"http://127.0.0.1:1/x?y=1", "is not an http or https base URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        rig.root.setGlobal("service_host", c.host);
        // Several cases share one log line, so the increase is compared, not the total.
        const int before = rig.root.logCount(c.logLine);
        send(1, 1024);
        EXPECT_EQ(rig.root.logCount(c.logLine), before + 1);
    }
    EXPECT_TRUE(service.requests().empty());

    // A stopped stand-in: the request is refused, one log line, nothing else happens.
    rig.root.setGlobal("service_host", service.baseUrl());
    service.stop();
    send(1, 1024);
    ASSERT_TRUE(runEventsUntil([&] { return rig.root.logCount("statistics report failed") == 1; }));

    // A silent peer: it takes the connection and never answers; the transfer time-out ends it.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which makes bind choose a free one; getsockname below reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // There is no accept: the kernel completes connections for a listening socket by itself, so
    // the client gets through and then waits in vain.
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // Keeps the wait for the silent peer short.
    rig.monitor.setStatsTimeoutMs(300);
    rig.root.setGlobal("service_host", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    send(1, 1024);
    // The first of the two lines came from the refused request above.
    ASSERT_TRUE(runEventsUntil([&] { return rig.root.logCount("statistics report failed") == 2; }));
    ::close(silent);

    setenv("OSTRIVANE_SERVICE_HOST", "ftp://elsewhere", 1);
    // The setting still names the silent peer, so the logged ftp address can only come from the
    // environment.
    send(1, 1024);
    unsetenv("OSTRIVANE_SERVICE_HOST");
    EXPECT_EQ(rig.root.logCount("\"ftp://elsewhere\" is not an http or https base URL"), 1)
        << "the environment takes the setting's place";
}

} // namespace

// A connection lost and re-established in place counts once, however many renditions it took
// down together; a success notice with nothing lost counts nothing; the restarts are added.
TEST_F(StatisticsReport, ConnectionsReEstablishedInPlaceAreCounted) {
    const auto notice = [&](int level, bool lost) {
        if (lost) {
            NotifyConnectionLostCmd command;
            command.level = level;
            rig.monitor.execCommand(&command);
        } else {
            NotifyConnectionLostReconnectSuccessfullCmd command;
            command.level = level;
            rig.monitor.execCommand(&command);
        }
    };
    rig.start();
    rig.writer.bitrateKbps = 1000;
    rig.writer.reconnects = 1;
    // The expected 3 is made up of 1 from the writer, 1 for level 1, and 1 for levels 5 and 6,
    // whose losses overlap. The last success notice finds nothing lost and adds 0.
    notice(1, true);
    notice(1, false);
    notice(5, true);
    notice(6, true);
    notice(5, false);
    notice(6, false);
    notice(1, false);
    for (int second = 0; second <= 3; ++second)
        rig.checkAt(1000 + second * 1000, second * 1000);
    rig.stop();
    rig.root.deliverPosted();
    ASSERT_TRUE(runEventsUntil([&] { return service.requests().size() == 1; })) << rig.root.logText();
    // The ampersand closes the number, so 30 or 31 would not match.
    EXPECT_NE(service.requests()[0].find("reconnection_count=3&"), std::string::npos) << service.requests()[0];
}
