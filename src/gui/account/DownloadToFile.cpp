#include "gui/account/DownloadToFile.h"

#include "Control/DebugLog.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSslError>

// Redirects are followed here, one reply per hop, rather than by the toolkit: a reply that followed a
// redirect by itself could now and then keep the redirect's "Content-Length: 0" for the file that
// came after it, and a whole file was then taken for one cut short.
DownloadToFile::DownloadToFile(QObject* parent) : QObject(parent) {
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DownloadToFile::~DownloadToFile() {
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

void DownloadToFile::setManualRedirects(bool manual) {
    m_followRedirects = !manual;
}

QString DownloadToFile::acceptedFileName(const QString& fileName) {
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.contains('/') ||
        fileName.contains(QChar(0)))
        return {};
    return fileName;
}

bool DownloadToFile::start(const QUrl& url, const QString& folder, const QString& fileName) {
    abort();
    m_failure = Failure::None;
    m_errorText.clear();
    m_received = 0;
    m_total = -1;
    m_filePath.clear();
    m_redirectTarget.clear();
    m_networkError = 0;
    m_hops = 0;

    const QString name = acceptedFileName(fileName);
    const QString scheme = url.scheme().toLower();
    if (name.isEmpty() || folder.isEmpty() || !url.isValid() || (scheme != "http" && scheme != "https")) {
        DebugLog("DownloadToFile: refused a download (%s)", name.isEmpty() ? "file name not accepted"
                                                            : folder.isEmpty()   ? "no download folder"
                                                                                 : "not an http or https URL");
        fail(Failure::Refused, tr("Download refused"));
        emit finished();
        return false;
    }

    m_filePath = QDir(folder).filePath(name);
    m_file.setFileName(m_filePath);
    // Our own earlier file of that name goes; the new one must be ours alone.
    if (QFileInfo(m_filePath).isSymLink() || QFileInfo::exists(m_filePath))
        QFile::remove(m_filePath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString error = m_file.errorString();
        m_filePath.clear();
        fail(Failure::Open, error);
        emit finished();
        return false;
    }

    get(url);
    return true;
}

void DownloadToFile::get(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    m_reply = m_manager.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadToFile::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // A redirect's own progress is not the file's.
        if (!failed() && !(m_followRedirects && isRedirect(m_reply)))
            emit progress(received, total);
    });
    // The errors are not ignored: the connection then fails, and its end comes as usual.
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        m_networkError = int(QNetworkReply::SslHandshakeFailedError);
        fail(Failure::Ssl, errors.isEmpty() ? tr("SSL error") : errors.first().errorString());
    });
    connect(m_reply, &QNetworkReply::finished, this, &DownloadToFile::onFinished);
}

bool DownloadToFile::isRedirect(QNetworkReply* reply) {
    if (!reply)
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400 && !reply->rawHeader("Location").isEmpty();
}

bool DownloadToFile::followRedirect(QNetworkReply* reply) {
    const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    const QString scheme = target.scheme().toLower();
    if (++m_hops > kMaxRedirects) {
        m_networkError = int(QNetworkReply::TooManyRedirectsError);
        fail(Failure::Network, tr("Too many redirects"));
        return false;
    }
    if (!target.isValid() || (scheme != "http" && scheme != "https")) {
        m_networkError = int(QNetworkReply::ProtocolUnknownError);
        fail(Failure::Network, tr("Redirected to an unsupported address"));
        return false;
    }
    if (reply->url().scheme().toLower() == "https" && scheme == "http") {
        m_networkError = int(QNetworkReply::InsecureRedirectError);
        fail(Failure::Network, tr("Insecure redirect"));
        return false;
    }
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    // A redirect's body is never written, but the next hop starts from an empty file all the same.
    m_file.resize(0);
    m_received = 0;
    m_total = -1;
    get(target);
    return true;
}

void DownloadToFile::abort() {
    if (!m_reply)
        return;
    fail(Failure::Aborted, tr("Download aborted"));
    m_reply->abort(); // finished() runs onFinished at once
    if (m_reply)
        onFinished();
}

void DownloadToFile::onReadyRead() {
    if (!m_reply || failed())
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect's or an error page's body is not the file.
    if (m_reply->error() != QNetworkReply::NoError || (status.isValid() && status.toInt() >= 300)) {
        m_reply->readAll();
        return;
    }
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    if (m_file.write(data) != data.size()) {
        fail(Failure::Write, m_file.errorString());
        m_reply->abort();
        return;
    }
    m_received += data.size();
}

void DownloadToFile::onFinished() {
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    if (!failed()) {
        onReadyRead(); // what is left in the buffer
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            m_total = length.toLongLong();
        if (failed()) {
        } else if (isRedirect(reply) && reply->error() == QNetworkReply::NoError) {
            if (m_followRedirects) {
                if (followRedirect(reply))
                    return;
            } else {
                m_redirectTarget = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
                fail(Failure::Redirected, tr("Redirected"));
            }
        } else if (reply->error() != QNetworkReply::NoError) {
            m_networkError = int(reply->error());
            // A handshake that failed without a certificate to complain of (no TLS at the far end).
            const bool tls = reply->error() == QNetworkReply::SslHandshakeFailedError;
            fail(tls ? Failure::Ssl : Failure::Network, reply->errorString());
        } else if (m_total >= 0 && m_received != m_total) {
            fail(Failure::Size, tr("Received %1 bytes of %2").arg(m_received).arg(m_total));
        } else if (!m_file.flush()) {
            fail(Failure::Write, m_file.errorString());
        }
    }
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    end();
    emit finished();
}

void DownloadToFile::fail(Failure failure, const QString& text) {
    if (failed())
        return;
    m_failure = failure;
    m_errorText = text;
    emit failedWith(failure, text);
}

void DownloadToFile::end() {
    m_file.close();
    if (failed() && !m_filePath.isEmpty()) {
        DebugLog("DownloadToFile: download failed, partial file removed");
        m_file.remove();
    }
}
