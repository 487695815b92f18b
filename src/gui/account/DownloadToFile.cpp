#include "gui/account/DownloadToFile.h"

#include "Control/DebugLog.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>

DownloadToFile::DownloadToFile(QObject* parent) : QObject(parent) {
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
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
    m_manager.setRedirectPolicy(manual ? QNetworkRequest::ManualRedirectPolicy
                                       : QNetworkRequest::NoLessSafeRedirectPolicy);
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

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    m_reply = m_manager.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadToFile::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!failed())
            emit progress(received, total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &DownloadToFile::onFinished);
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
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (failed()) {
        } else if (m_manager.redirectPolicy() == QNetworkRequest::ManualRedirectPolicy && status >= 300 &&
                   status < 400 && !location.isEmpty()) {
            m_redirectTarget = reply->url().resolved(QUrl::fromEncoded(location));
            fail(Failure::Redirected, tr("Redirected"));
        } else if (reply->error() != QNetworkReply::NoError) {
            m_networkError = int(reply->error());
            fail(Failure::Network, reply->errorString());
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
