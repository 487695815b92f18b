/*
 * Signs a user in and handles channel data over SOAP, making each network call look synchronous by
 * waiting in a local event loop. Login, GetChannelsList and ConfigureChannel pass beginCall, build
 * an envelope and hand it to post, which sorts the result into no answer (error), an answer that
 * failed (failure) or a plain body. Login moves m_current along the hosts and leaves it on the one
 * that accepted; the two channel calls then use that host. Because events run during the wait,
 * m_busy keeps a second request out, while m_reply and m_abortReason let abort end the first.
 */
#include "gui/account/service/LoginController.h"

#include "Control/DebugLog.h"
#include "gui/account/service/ServiceAnswers.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Errors of the connection itself (below 200, and the protocol family 300-399); the content and
// server families are HTTP error statuses, which carry an answer like any other.
bool isTransportError(QNetworkReply::NetworkError error) {
    // The ranges are those of Qt's error enum: OperationCanceledError (5) is a transport error,
    // while ContentNotFoundError (203) and InternalServerError (401) are not.
    const int code = int(error);
    return error != QNetworkReply::NoError && (code < 200 || (code >= 300 && code < 400));
}

// Shared by abort(), post() and Login(): this text is how Login tells an abort, which ends the
// search, from a time-out, which moves on to the next host.
constexpr const char* kAborted = "aborted";

// One endpoint however it is spelt: "HTTP://Host:80/" and "http://host" are one host.
QUrl normalHost(const std::string& text) {
    QUrl url =
        QUrl(QString::fromStdString(text)).adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
    url.setScheme(url.scheme().toLower());
    if (url.port() == (url.scheme() == QLatin1String("https") ? 443 : 80))
        url.setPort(-1);
    // Stripping the trailing slash leaves a root path of "/" in place, so it is emptied here to
    // match an address written without one.
    if (url.path() == QLatin1String("/"))
        url.setPath(QString());
    return url;
}

} // namespace

LoginController::LoginController(const settings::ServiceEndpoints& endpoints)
    : m_namespaces{endpoints.serviceNamespace, endpoints.exceptionNamespace, endpoints.operationNamespace} {
    // Both sign-in hosts fall back to the one service host: the same host is asked once.
    for (const std::string* host : {&endpoints.authHost1, &endpoints.authHost2}) {
        if (host->empty())
            continue;
        // Only the comparison uses the normal form; the host is stored as it was configured, and
        // post() appends the endpoint path to that text.
        if (std::any_of(m_hosts.begin(), m_hosts.end(),
                        [&](const std::string& known) { return normalHost(known) == normalHost(*host); }))
            continue;
        m_hosts.push_back(*host);
    }
}

LoginController::~LoginController() {
    abort();
}

void LoginController::abort() {
    if (!m_reply)
        return;
    // The reply itself would only report a cancelled operation; post() reads this reason once its
    // loop has ended.
    m_abortReason = QLatin1String(kAborted);
    m_reply->abort();
}

// Beyond refusing overlap, this makes m_hosts[m_current] valid for the callers: the list is not
// empty, and m_current is 0 or the index of an accepting host.
bool LoginController::beginCall(const char* operation) {
    if (m_busy) {
        DebugLog("LoginController: %s refused, a request is already running", operation);
        return false;
    }
    if (m_hosts.empty()) {
        DebugLog("LoginController: %s failed, no service host is configured", operation);
        return false;
    }
    return true;
}

bool LoginController::Login(const std::string& user, const std::string& password) {
    // Reset before the guard, so a Login that beginCall refuses reports Unreachable and not the
    // result of an earlier one.
    m_lastLoginReached = false;
    m_lastOutcome = Outcome::Unreachable;
    if (!beginCall("Login"))
        return false;
    const std::string envelope = AuthenticateUserEnvelope(m_namespaces, user, password);
    bool refused = false;
    // The member itself is the loop counter, so returning on acceptance leaves the current host
    // set for the channel calls.
    for (m_current = 0; m_current < m_hosts.size(); ++m_current) {
        const std::string& host = m_hosts[m_current];
        DebugLog("Current wsdl server: %s", host);
        const Answer answer = post(host, envelope);
        if (answer.answered) {
            m_lastLoginReached = true;
            writeLog("login.log", answer.body);
            // A failed answer keeps its status text as the fault, which skips ReadLoginAnswer
            // below: a body saying "true" under status 500 signs nobody in. If that body holds a
            // SOAP fault, its text is added for the log.
            std::string fault = answer.failure.toStdString();
            // An error status often carries the service's own word on it.
            if (const std::string said = AnswerFault(answer.body);
                !fault.empty() && said.rfind("SOAP fault", 0) == 0)
                fault += ", " + said;
            const LoginAnswer read =
                fault.empty() ? ReadLoginAnswer(answer.body, fault) : LoginAnswer::Unreadable;
            if (read == LoginAnswer::Accepted) {
                m_lastOutcome = Outcome::Accepted;
                return true;
            }
            if (read == LoginAnswer::Refused) {
                DebugLog("LoginController: %s did not accept the credentials", host);
                refused = true;
            } else {
                DebugLog("LoginController: %s failed: %s", host, fault);
            }
            // A refusal does not end the search either: the next host may still accept, and
            // Accepted then wins over the earlier refusal.
            continue;
        }
        DebugLog("LoginController: %s: %s", host, answer.error);
        if (answer.error == QLatin1String(kAborted))
            break;
    }
    m_current = 0;
    // One refusal outweighs failures elsewhere. If the first host refuses and the second times
    // out, the outcome is Refused; if the first answers 500 and the second times out, it is
    // ServiceFailed.
    if (refused)
        m_lastOutcome = Outcome::Refused;
    else if (m_lastLoginReached)
        m_lastOutcome = Outcome::ServiceFailed;
    return false;
}

std::vector<ChannelInfo> LoginController::GetChannelsList(const std::string& user,
                                                          const std::string& password, bool& error) {
    // Set first so that every early return reports an error; it is cleared only once a 2xx answer
    // has come in full.
    error = true;
    m_lastListDamaged = false;
    if (!beginCall("GetChannelsList"))
        return {};
    const Answer answer = post(m_hosts[m_current], ListChannelsEnvelope(m_namespaces, user, password));
    if (!answer.answered) {
        DebugLog("Error while sending request: %s", answer.error);
        return {};
    }
    writeLog("channels.log", answer.body);
    if (!answer.failure.isEmpty()) {
        DebugLog("LoginController: the channel list failed: %s", answer.failure);
        return {};
    }
    error = false;
    // Damage inside the list is not an error here: `error` stays false, and the flag tells the
    // caller that channels may be missing.
    return CheckChannelsListAnswer(answer.body, &m_lastListDamaged);
}

void LoginController::ConfigureChannel(const std::string& user, const std::string& password,
                                       const std::string& channel, int size) {
    if (!beginCall("ConfigureChannel"))
        return;
    post(m_hosts[m_current], UpdateChannelConfigEnvelope(m_namespaces, user, password, channel, size));
}

LoginController::Answer LoginController::post(const std::string& host, const std::string& envelope) {
    Answer answer;
    const QUrl url(QString::fromStdString(host) + QLatin1String(kEndpointPath));
    const QString scheme = url.scheme().toLower();
    // Checked before the request is built, so a rejected endpoint never sees the envelope with the
    // password in it.
    if (!url.isValid() || url.host().isEmpty() ||
        !(scheme == QLatin1String("https") ||
          (scheme == QLatin1String("http") && isLoopbackHost(url.host())))) {
        answer.error = QStringLiteral("not sent: the endpoint must be https (http only to a loopback host)");
        return answer;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = QByteArray::fromStdString(envelope);
    QString authority = url.host();
    // QUrl gives -1 when the address names no port; the header then holds the bare host, else for
    // example "host:8443".
    if (url.port() > 0)
        authority += QLatin1Char(':') + QString::number(url.port());
    request.setRawHeader("Content-Type", "text/xml");
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    request.setRawHeader("SOAPAction", "\"\"");
    request.setRawHeader("Host", authority.toUtf8());

    // Stays set until the reply is deleted, since handlers run by the loop below may call back
    // into this object.
    m_busy = true;
    m_abortReason.clear();
    QNetworkReply* reply = m_manager.post(request, body);
    m_reply = reply;
    QByteArray received;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
        m_abortReason = QStringLiteral("timed out after %1 ms").arg(m_timeout.count());
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        received += reply->readAll();
        // The first reason is kept, so a time-out or abort already under way is not renamed. An
        // answer of exactly 1048576 bytes passes; one byte more stops it.
        if (received.size() > kMaxAnswerBytes && m_abortReason.isEmpty()) {
            m_abortReason = QStringLiteral("answer longer than %1 bytes").arg(kMaxAnswerBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    // A quit sent before exec() has no effect, so waiting on a reply that has already finished
    // would wait for a signal that is past.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    received += reply->readAll();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status: an aborted request counts as unanswered even when its status line
    // had arrived, so Login stops instead of asking another host.
    if (m_abortReason == QLatin1String(kAborted)) {
        answer.error = m_abortReason;
    } else if (!status.isValid()) {
        answer.error = m_abortReason.isEmpty() ? reply->errorString() : m_abortReason;
    } else {
        // The service answered; whatever went wrong from here on is its failure.
        answer.answered = true;
        const int code = status.toInt();
        // Our own reason comes before the transport test, because aborting the reply also sets a
        // transport error and its general text would hide the time-out or the size limit.
        if (!m_abortReason.isEmpty())
            answer.failure = QStringLiteral("status %1, %2").arg(code).arg(m_abortReason);
        else if (isTransportError(reply->error()))
            answer.failure = QStringLiteral("status %1, the answer stopped after %2 bytes: %3")
                                 .arg(code)
                                 .arg(received.size())
                                 .arg(reply->errorString());
        else if (code >= 300 && code < 400)
            answer.failure = QStringLiteral("redirect (status %1) not followed").arg(code);
        else if (code < 200 || code >= 300)
            answer.failure =
                QStringLiteral("status %1 (%2)")
                    .arg(code)
                    .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().left(200));
        // The service speaks UTF-8; anything else is decoded with replacement characters.
        answer.body = QString::fromUtf8(received).toStdString();
    }
    m_reply = nullptr;
    delete reply;
    m_busy = false;
    return answer;
}

void LoginController::writeLog(const char* fileName, const std::string& body) const {
    // Without a logs folder the answers are kept nowhere: the working folder may be a checkout.
    if (m_logsFolder.empty())
        return;
    const std::string path = m_logsFolder + fileName;
    // The mode given to open() counts only when the file is created; fchmod then narrows a file
    // that already existed with wider rights.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    size_t written = 0;
    while (written < body.size()) {
        // write() may take fewer bytes than offered, so the rest is offered again; an error ends
        // the loop and leaves a shorter log without failing the call.
        const ssize_t n = ::write(fd, body.data() + written, body.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    ::close(fd);
}
