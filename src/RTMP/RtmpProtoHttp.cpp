/*
 * Moves RTMP bytes through HTTP POST requests, using the send and input buffers shared with the
 * base class. Connect comes first, because its open request yields the session id that later paths
 * contain. After that a send posts the filled buffer, and Recieve either reports bytes which a
 * send's reply has already brought or posts an idle request for more. All requests go through
 * HttpPostRequest, which raises m_reply_pending when a reply adds input.
 */
#include "RTMP/RtmpProtoHttp.h"

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cstring>

namespace {
// How often a waiting request looks at its deadline and at Abort().
constexpr int kWatchIntervalMs = 20;
} // namespace

RtmpProtoHttp::RtmpProtoHttp() : m_manager(std::make_unique<QNetworkAccessManager>()) {}

RtmpProtoHttp::~RtmpProtoHttp() = default;

void RtmpProtoHttp::SetUserNamePassword(const std::string& user, const std::string& password) {
    m_user = user;
    m_password = password;
}

// With session id "AB" and number 0 a send goes to "/send/AB/0/"; the open request has no id yet
// and goes to "/open/1/".
QString RtmpProtoHttp::requestPath(REQUEST_TYPE type) const {
    QString path = "/";
    switch (type) {
    case REQUEST_OPEN:
        path += "open/";
        break;
    case REQUEST_SEND:
        path += "send/" + m_session_id + "/";
        break;
    case REQUEST_IDLE:
        path += "idle/" + m_session_id + "/";
        break;
    }
    return path + QString("%1/").arg(m_request_number);
}

bool RtmpProtoHttp::HttpPostRequest(REQUEST_TYPE type) {
    if (m_aborted)
        return false;
    const QString path = requestPath(type);
    QNetworkRequest request(QUrl("http://" + QString::fromStdString(m_host) + path));
    const QByteArray body(reinterpret_cast<const char*>(m_send_buffer.data()), m_send_fill);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Set explicitly: without it Qt substitutes a form type and warns on every request.
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-fcs");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", "Shockwave Flash");
    request.setRawHeader("Accept", "*/*");

    std::unique_ptr<QNetworkReply> reply(m_manager->post(request, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool timedOut = false;
    const double start = GetSystemTimeMillisec();
    QTimer watch;
    watch.setInterval(kWatchIntervalMs);
    // Aborting the reply makes it emit finished, which quits the loop below. timedOut records
    // which of the two causes ended the wait.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (m_aborted || WaitExpired(start)) {
            timedOut = !m_aborted;
            reply->abort();
        }
    });
    watch.start();
    // finished is emitted once, so a loop entered after it would have nothing left to quit it.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watch.stop();

    // A cancelled reply also reports a network error, so both cancel causes are tested before
    // reply->error().
    if (timedOut) {
        DebugLog("RtmpProtoHttp: request %s got no answer within %d ms", path, m_timeout);
        Fail("RTMPT request timed out");
        return false;
    }
    if (m_aborted) {
        Fail("aborted");
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        DebugLog("RtmpProtoHttp: request %s failed: %s", path, reply->errorString());
        return false;
    }
    QByteArray data = reply->readAll();
    // A body of only the byte 1 becomes empty here and leaves m_reply_pending as it was.
    if (!data.isEmpty() && data[0] == 1)
        data.remove(0, 1);
    if (!data.isEmpty()) {
        // What the session has read goes; the unread rest stays in front of the new bytes.
        m_input.clear_old_buf();
        const int n = int(data.size());
        // The copy needs n free bytes behind Used(): with size 4096, 4000 used and n = 200, only
        // 96 are free, so the buffer grows first.
        if (m_input.Size() - m_input.Used() < n)
            m_input.IncreaseSize(n);
        std::memcpy(m_input.Buffer() + m_input.Used(), data.constData(), size_t(n));
        m_input.SetUsed(m_input.Used() + n);
        m_reply_pending = true;
    }
    return true;
}

bool RtmpProtoHttp::Connect(unsigned int& address) {
    address = 0;
    m_request_number = 1;
    m_session_id.clear();
    m_output.Clean();
    m_output.WriteByte(0);
    if (!FlashOutputToBuffer())
        return false;
    if (!ConnectionOpen())
        return false;
    m_send_fill = 0;
    // The open reply raised this flag; left set, it would make the first Recieve report input
    // instead of posting an idle request.
    m_reply_pending = false;
    return true;
}

bool RtmpProtoHttp::ConnectionOpen() {
    if (!HttpPostRequest(REQUEST_OPEN))
        return false;
    const char* text = reinterpret_cast<const char*>(m_input.Buffer());
    // The id ends at the first NUL, CR or LF: "a1b2\n" gives "a1b2".
    int end = 0;
    while (end < m_input.Used() && text[end] != 0 && text[end] != '\n' && text[end] != '\r')
        ++end;
    m_session_id = QString::fromLatin1(text, end);
    m_request_number = 0;
    return true;
}

bool RtmpProtoHttp::SendBufferedData() {
    if (m_send_buffer.empty() || m_send_fill <= 0)
        return false;
    RtmpProto::SendBufferedData();
    return HttpPostRequest(REQUEST_SEND);
}

bool RtmpProtoHttp::CheckForRead() {
    return m_reply_pending;
}

// True means that the server answered, not that bytes arrived: an idle reply may be empty, so
// callers check the input and call again.
bool RtmpProtoHttp::Recieve() {
    RtmpProto::Recieve();
    if (m_error)
        return false;
    if (m_reply_pending) {
        m_reply_pending = false;
        return true;
    }
    // Unread input stays: the idle reply is appended after it.
    m_input.clear_old_buf();
    m_output.Clean();
    m_output.WriteByte(0);
    if (!FlashOutputToBuffer())
        return false;
    const bool answered = HttpPostRequest(REQUEST_IDLE);
    m_send_fill = 0;
    m_reply_pending = false;
    return answered;
}
