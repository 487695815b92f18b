/*
 * Builds the recording service's request address and sends it without reporting back to the
 * caller. address() puts the channel into the host setting, checks the resulting origin and then
 * adds path and query; an empty URL means refusal and must not be passed to send(). send() ties a
 * time-out timer to the reply, and the reply's finished handler logs the outcome and disposes of
 * both.
 */
#include "gui/main/RecordingServiceRequest.h"

#include "gui/main/MainPageAddresses.h"

#include "Control/DebugLog.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

const QLatin1String kChannelMark("{channel}");
constexpr int kMaxLabel = 63;

// Encodes everything but letters, digits and "-._~", so "a b&c" becomes "a%20b%26c". QUrlQuery by
// itself would leave a "+" from the Base64 password as it is, and form decoding turns that into a
// space.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Plain ASCII ranges are used because QChar::isLetter would also accept letters such as "é".
bool isLabelCharacter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

void logAnswer(QNetworkReply* reply, bool timedOut, int timeoutMs) {
    const QString shown = MainPageAddresses::masked(reply->url());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the status: an aborted reply may already carry a status such as 200 if its
    // headers came in before the time-out.
    if (timedOut) {
        DebugLog("MainDialogCommander: warning: the recording service did not answer within %d ms (%s)",
                 timeoutMs, qPrintable(shown));
        return;
    }
    if (status >= 200 && status < 300) {
        DebugLog("MainDialogCommander: the recording service answered %d (%s)", status, qPrintable(shown));
        return;
    }
    // Without an HTTP response the attribute is an invalid QVariant, whose toInt() gives 0; a 404,
    // for example, is logged here with its number.
    if (status != 0) {
        DebugLog("MainDialogCommander: warning: the recording service answered %d (%s)", status,
                 qPrintable(shown));
        return;
    }
    // Qt's error text can carry the whole address, query and all: the error's name only.
    const char* error = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    DebugLog("MainDialogCommander: warning: the recording service could not be reached: %s (%s)",
             error ? error : "unknown error", qPrintable(shown));
}

} // namespace

bool RecordingServiceRequest::isDnsLabel(const QString& text) {
    if (text.isEmpty() || text.size() > kMaxLabel)
        return false;
    for (QChar c : text) {
        if (!isLabelCharacter(c))
            return false;
    }
    return true;
}

QUrl RecordingServiceRequest::address(const QString& hostSetting, const Fields& fields, QString* refusal) {
    // `refusal` may be null; it is written on failure and left untouched on success.
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return QUrl();
    };
    QString host = hostSetting.trimmed();
    // The mark is replaced before parsing, since braces are not valid in a URL's host. A dot is no
    // label character, so a channel "a.b" is refused and cannot add a level to the host name.
    // Without the mark the channel goes into the query alone and is not checked.
    if (host.contains(kChannelMark)) {
        if (!isDnsLabel(fields.channel))
            return refuse(
                QStringLiteral("the channel is not a host name label (letters, digits, \"-\", at most 63)"));
        host.replace(kChannelMark, fields.channel);
    }
    QUrl url(host, QUrl::StrictMode);
    if (!MainPageAddresses::isAllowedOrigin(url))
        return refuse(
            QStringLiteral("the recording host is not set or not allowed (https, or http on loopback)"));
    // Trailing slashes go first so that the join has exactly one: a base path of "/api/" gives
    // "/api/recordingService", and "/" gives "/recordingService".
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QStringLiteral("/recordingService"));
    url.setFragment(QString());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("channel"), encoded(fields.channel));
    query.addQueryItem(QStringLiteral("username"), encoded(fields.userName));
    query.addQueryItem(QStringLiteral("password"), encoded(fields.encodedPassword));
    query.addQueryItem(QStringLiteral("action"), encoded(fields.action));
    if (fields.action == QLatin1String("add"))
        query.addQueryItem(QStringLiteral("title"), encoded(fields.title));
    url.setQuery(query);
    return url;
}

void RecordingServiceRequest::send(QNetworkAccessManager& manager, const QUrl& url, int timeoutMs) {
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    // As a child of the reply, the timer is deleted along with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    // The flag is set before abort(), because abort() emits finished at once and that handler
    // reads it. The time covers the whole answer, body included, since the timer is stopped in
    // finished.
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, timer, timedOut, timeoutMs] {
        timer->stop();
        // An aborted reply is already closed, and reading it would make Qt print a warning.
        if (reply->isOpen())
            reply->readAll();
        logAnswer(reply, *timedOut, timeoutMs);
        // deleteLater, because this code runs inside a signal of the reply itself.
        reply->deleteLater();
    });
    timer->start(timeoutMs);
}
