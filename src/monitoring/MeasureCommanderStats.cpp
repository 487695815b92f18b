// The end-of-broadcast statistics report: figures gathered on the thread that stops the broadcast,
// one GET of the service's "/trace" endpoint on the GUI thread.
#include "monitoring/MeasureCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "monitoring/MemoryInfo.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceHost.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <cstring>
#include <limits>

namespace {

// The endpoint below the service host, or an empty URL (with the reason logged) when there is
// no usable host.
QUrl statisticsUrl(const std::string& host) {
    if (host.empty()) {
        DebugLog("MeasureCommander: no service host set, statistics not sent");
        return {};
    }
    // Strict parsing makes a malformed host invalid instead of letting Qt repair it. A name
    // without a scheme parses as a path, leaves the host part empty and is refused below.
    QUrl url(QString::fromStdString(host), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https") || url.hasQuery() ||
        url.hasFragment()) {
        DebugLog(
            "MeasureCommander: service host \"%s\" is not an http or https base URL, statistics not sent",
            host);
        return {};
    }
    QString path = url.path();
    // Trailing slashes go first so that the endpoint is joined with exactly one: a path of
    // "/api//" becomes "/api/trace", and "/" becomes "/trace".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/trace"));
    return url;
}

// Prints the bytes in the order they lie in memory, so an address held in network byte order comes
// out right whatever the byte order of the machine.
QString dottedAddress(uint32_t address) {
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

// Scales by 1000 and truncates, so 2.5 becomes 2500. NaN and values beyond int are handled before
// the cast, which would be undefined for them.
int bandwidthItem(double averageBandwidth) {
    const double value = 1000.0 * averageBandwidth;
    if (!(value == value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace

// Each query command is filled in by its handler before execThroughRoot returns, so the answers
// can be read from the same objects. The results travel in one posted command to onSendStatsCmd,
// which does the network work.
void MeasureCommander::SendStats() {
    GetServerIpCmd server;
    execThroughRoot(server);
    GetReconnectCountCmd reconnects;
    execThroughRoot(reconnects);
    GetPingTimeCmd ping;
    execThroughRoot(ping);
    GetAverageBandWidthCmd bandwidth;
    execThroughRoot(bandwidth);
    // The leading :: is needed because the member function GetMemoryInfo hides the free one with
    // the same name.
    const MemoryInfo memory = ::GetMemoryInfo(m_figures);

    auto stats = std::make_unique<SendStatsCmd>();
    stats->serverIp = server.serverIp;
    // The restarts after an error and the connections re-established in place.
    stats->reconnectCount = reconnects.reconnectCount + m_reconnections.load();
    stats->pingTime = ping.pingTime;
    stats->averageBandwidth = bandwidth.averageBandwidth;
    stats->memoryInUse = memory.ownResidentKb;
    post(std::move(stats));
}

void MeasureCommander::onSendStatsCmd(Command* command) {
    auto* stats = static_cast<SendStatsCmd*>(command);
    settings::QuorvinSettings* settingsRoot = this->settingsRoot();
    // Without a settings root the host stays empty, which statisticsUrl logs and refuses.
    const std::string host = settingsRoot ? settings::ServiceHost(settingsRoot->GetGlobal()) : std::string();
    QUrl url = statisticsUrl(host);
    if (url.isEmpty())
        return;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("server_ip"), dottedAddress(stats->serverIp));
    query.addQueryItem(QStringLiteral("reconnection_count"),
                       QString::number(uint32_t(stats->reconnectCount)));
    query.addQueryItem(QStringLiteral("ping"), QString::number(uint32_t(stats->pingTime)));
    query.addQueryItem(QStringLiteral("bandwidth"), QString::number(bandwidthItem(stats->averageBandwidth)));
    // The shift turns KB into whole MB: 204800 is sent as 200.
    query.addQueryItem(QStringLiteral("ram_used"), QString::number(uint32_t(stats->memoryInUse) >> 10));
    url.setQuery(query);
    DebugLog("Sending stats:\n%s", url.toString());

    // Created on the first report, so the manager belongs to the thread running this handler. It
    // has to be used from that thread afterwards.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // A transfer that stalls this long is aborted, which also emits finished, so the reply is
    // still released below.
    request.setTransferTimeout(m_statsTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    // The answer is not read; a failure costs one log line and nothing else.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        if (reply->error() != QNetworkReply::NoError)
            DebugLog("MeasureCommander: statistics report failed: %s", reply->errorString());
        // The reply is the sender of the signal being handled, so it must not be deleted directly
        // here; deletion waits for the event loop.
        reply->deleteLater();
    });
}
