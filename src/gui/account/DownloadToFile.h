#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// Fetches one http or https URL into a new file of a given folder: the file is created there
// exclusively (an earlier file of ours of that name is removed first) and gets what arrives as it
// arrives. When the server announced a size, the received size must match it. A failed or
// aborted download closes and deletes its partial file; finished() comes once per started download,
// whatever the outcome, and failed() and filePath() tell it.
//
// Only the base name of the file name is used: an empty name, ".", "..", or one holding "/" or NUL
// is refused, so nothing outside the folder is ever written or deleted. Redirects are followed as
// long as they are no less safe (https never to http), at most 10.
//
// GUI thread (or any one thread with an event loop): the reply's signals arrive on it.
class DownloadToFile : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kUserAgent = "DuDudUdudoze 1.0";
    static constexpr int kMaxRedirects = 10;

    // Ssl: the secure connection failed (a certificate that does not verify, a failed handshake);
    // networkError() then holds the reply's error code as for Network.
    enum class Failure { None, Refused, Network, Ssl, Open, Write, Size, Aborted, Redirected };

    explicit DownloadToFile(QObject* parent = nullptr);
    ~DownloadToFile() override;

    // Starts the GET. A running download is aborted first (its finished() comes before this one
    // starts). A refused URL or file name fails at once: failure() and finished() are emitted
    // before this returns, and it answers false.
    bool start(const QUrl& url, const QString& folder, const QString& fileName);
    // Ends the running download as failed (Aborted); nothing happens when none runs.
    void abort();
    // With manual redirects, a 3xx answer with a Location ends the download as Redirected and
    // redirectTarget() names where it points; the owner decides whether to follow.
    void setManualRedirects(bool manual);
    QUrl redirectTarget() const { return m_redirectTarget; }

    bool isRunning() const { return m_reply != nullptr; }
    bool failed() const { return m_failure != Failure::None; }
    Failure failure() const { return m_failure; }
    QString errorText() const { return m_errorText; }
    // The reply's error code of a Network or Ssl failure.
    int networkError() const { return m_networkError; }
    QString filePath() const { return m_filePath; }
    qint64 bytesReceived() const { return m_received; }
    // The announced size, or -1 when none came.
    qint64 bytesTotal() const { return m_total; }

    // The base name a file name stands for, or empty when it is refused.
    static QString acceptedFileName(const QString& fileName);

signals:
    void progress(qint64 received, qint64 total);
    // The first failure of a download, with its text (the reply's or the file's error string).
    void failedWith(DownloadToFile::Failure failure, const QString& text);
    void finished();

private:
    void get(const QUrl& url);
    // A 3xx answer that names where to go.
    static bool isRedirect(QNetworkReply* reply);
    // Starts the next hop and answers true, or fails the download (too many hops, not http or https,
    // https to http) and answers false.
    bool followRedirect(QNetworkReply* reply);
    void onReadyRead();
    void onFinished();
    void fail(Failure failure, const QString& text);
    void end();

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QString m_filePath;
    Failure m_failure = Failure::None;
    QString m_errorText;
    QUrl m_redirectTarget;
    int m_networkError = 0;
    bool m_followRedirects = true;
    int m_hops = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
};
