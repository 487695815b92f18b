// The channel-list reader against the substring scanner of old, and a sign-in round trip (two
// POSTs) through the controller against the same bytes on a bare socket, both on the same data
// and in the same run. Targets: the reader within 1.5x of the scanner and under 2 ms for 1000
// channels; the controller within 1.2x of the bare socket.

#include "BenchRun.h"
#include "SubstringChannelScanner.h"

#include "gui/account/service/LoginController.h"
#include "gui/account/service/ServiceAnswers.h"
#include "gui/account/service/SoapEnvelopes.h"
#include "support/peers/ServiceStandIn.h"

#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Must stay the same as the account name and password in the scenario that standIn() sets.
const std::string kUser = "bench";
const std::string kPassword = "pw";

// Builds the answer in the form both readers take: escaped tags inside a plain return element,
// with unescaped quotes. An entry has the six attributes that GetChannelData looks up; a count of
// 2 gives ids 0 and 1 with the names channel0 and channel1.
std::string channelAnswer(int count) {
    std::string tags = "&lt;channels totalNumberOfChannels=\"" + std::to_string(count) + "\"&gt;";
    for (int i = 0; i < count; ++i)
        tags += "&lt;channel id=\"" + std::to_string(i) + "\" shortName=\"channel" + std::to_string(i) +
                "\" fullName=\"Channel number " + std::to_string(i) +
                "\" isOwner=\"true\" role=\"owner\" isPro=\"false\"/&gt;";
    tags += "&lt;/channels&gt;";
    return "<?xml version='1.0'?><soapenv:Envelope><soapenv:Body><ns:listChannelsResponse><return>" + tags +
           "</return></ns:listChannelsResponse></soapenv:Body></soapenv:Envelope>";
}

void BM_ChannelList_Xml(benchmark::State& state) {
    // Built before the loop, so the row times the reading alone. The 1000 is repeated in the text
    // of printSummary.
    const std::string answer = channelAnswer(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckChannelsListAnswer(answer));
}
// The reporter stores times in the row's own unit, so microseconds here are what lets printSummary
// print "us".
BENCHMARK(BM_ChannelList_Xml)->Unit(benchmark::kMicrosecond);

void BM_ChannelList_Substring(benchmark::State& state) {
    const std::string answer = channelAnswer(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(substring_scanner::CheckChannelsListAnswer(answer));
}
BENCHMARK(BM_ChannelList_Substring)->Unit(benchmark::kMicrosecond);

// The stand-in with the one account the sign-in uses.
ServiceStandIn* standIn() {
    // The lambda runs once, and its result holds for both sign-in rows: if the start or the
    // scenario fails, both get null and skip. The account's one channel is the count that
    // BM_SignIn_Controller checks for.
    static ServiceStandIn* const service = [] {
        ServiceStandIn* s = benchStandIn();
        return s && s->setScenario(R"({"accounts": {"bench": {"password": "pw", "channels": [
                {"id": 1, "shortName": "a", "isOwner": "true", "role": "owner", "isPro": "false"}]}}})")
                   ? s
                   : nullptr;
    }();
    return service;
}

// Sets the same three default namespaces that the bare-socket row puts into its envelopes; a
// change here belongs there too.
settings::ServiceEndpoints endpoints(const std::string& host) {
    settings::ServiceEndpoints e;
    e.authHost1 = host;
    e.serviceNamespace = settings::kDefaultServiceNamespace;
    e.exceptionNamespace = settings::kDefaultExceptionNamespace;
    e.operationNamespace = settings::kDefaultOperationNamespace;
    return e;
}

void BM_SignIn_Controller(benchmark::State& state) {
    ServiceStandIn* service = standIn();
    if (!service) {
        state.SkipWithError("the service stand-in did not start (python3 missing?)");
        return;
    }
    LoginController login(endpoints(service->baseUrl()));
    for (auto _ : state) {
        bool error = false;
        // One pass is both calls. The list is asked for only after Login succeeds, and a list
        // without exactly one channel ends the row, so a failed sign-in is not timed as a fast
        // one.
        if (!login.Login(kUser, kPassword) || login.GetChannelsList(kUser, kPassword, error).size() != 1) {
            state.SkipWithError("sign-in failed");
            return;
        }
    }
}
// Wall time, because a row that waits on a socket uses little CPU time. It also adds "/real_time"
// to the row's name, which the keys in printSummary must carry.
BENCHMARK(BM_SignIn_Controller)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One request and its whole answer on a kept-alive connection.
bool exchange(QTcpSocket& socket, const QByteArray& request) {
    socket.write(request);
    QByteArray received;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    while (true) {
        // The five seconds apply to one wait, not to the whole answer; a timeout or a closed
        // connection fails the exchange.
        if (!socket.waitForReadyRead(5000))
            return false;
        received += socket.readAll();
        // headEnd stays -1 until the blank line arrives, so the length is read once, however many
        // pieces the answer comes in.
        if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = received.toLower().indexOf("content-length:");
            if (at < 0)
                return false;
            // 15 is the length of "content-length:", and lower-casing moves no positions. With the
            // header at 100, the value starts at 115 and ends at the next line break.
            length = received.mid(at + 15, received.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        }
        // The 4 is the blank line's own bytes: with headEnd 120 and length 42 the answer is whole
        // at 166 bytes.
        if (headEnd >= 0 && received.size() >= headEnd + 4 + length)
            return true;
    }
}

// Content-Length counts the bytes of the converted body. HTTP/1.1 keeps a connection open unless
// told otherwise, which exchange() needs for the next request.
QByteArray rawPost(int port, const std::string& envelope) {
    const QByteArray body = QByteArray::fromStdString(envelope);
    return "POST " + QByteArray(LoginController::kEndpointPath) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
           QByteArray::number(port) + "\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nSOAPAction: \"\"\r\n\r\n" + body;
}

void BM_SignIn_BareSocket(benchmark::State& state) {
    ServiceStandIn* service = standIn();
    if (!service) {
        state.SkipWithError("the service stand-in did not start (python3 missing?)");
        return;
    }
    const SoapNamespaces ns{settings::kDefaultServiceNamespace, settings::kDefaultExceptionNamespace,
                            settings::kDefaultOperationNamespace};
    // Requests and connection are made before the loop, leaving only the traffic in the measured
    // time.
    const QByteArray login = rawPost(service->port(), AuthenticateUserEnvelope(ns, kUser, kPassword));
    const QByteArray list = rawPost(service->port(), ListChannelsEnvelope(ns, kUser, kPassword));
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(service->port()));
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        if (!exchange(socket, login) || !exchange(socket, list)) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
}
BENCHMARK(BM_SignIn_BareSocket)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Looking up a row that did not run, for example one filtered out, adds it with 0; the checks on
// the divisor then print 0.00x. With 1000 us against 800 us the ratio is 1.25x.
void printSummary(BenchTimes& times) {
    const double xml = times["BM_ChannelList_Xml"], scanner = times["BM_ChannelList_Substring"];
    std::printf("1000 channels: XML reader %.0f us, substring scanner %.0f us, ratio %.2fx (target <= 1.5x, < 2000 us)\n",
                xml, scanner, scanner > 0 ? xml / scanner : 0.0);
    const double controller = times["BM_SignIn_Controller/real_time"], bare = times["BM_SignIn_BareSocket/real_time"];
    std::printf("sign-in round trip: controller %.0f us, bare socket %.0f us, ratio %.2fx (target <= 1.2x)\n",
                controller, bare, bare > 0 ? controller / bare : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, printSummary);
}
