/*
 * Both ends of a one-line exchange over a Unix socket, by which a second copy gets the running one
 * to show its window. The running copy's side is driven by Qt signals, while the asking side uses
 * plain system calls and its own deadline. Both take their path from showRequestPath, so they meet
 * only if they derive it from the same resources folder.
 */
#include "application/ShowRequest.h"

#include "Control/DebugLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <chrono>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The newline is part of the protocol, as the listener waits for a whole line. The asking side
// sends 5 bytes, without the terminating zero.
constexpr char kRequest[] = "show\n";
constexpr char kAnswer[] = "shown\n";

// A request takes a few bytes: a peer that sends more or waits is cut off.
constexpr int kReadLimitMs = 2000;

} // namespace

ShowRequestListener::ShowRequestListener(std::function<void()> onShow)
    : m_onShow(std::move(onShow)), m_server(new QLocalServer(this)) {
    // Has to be set before listen(), which creates the socket with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ShowRequestListener::onConnection);
}

ShowRequestListener::~ShowRequestListener() {
    m_server->close();
}

bool ShowRequestListener::listen(const QString& path) {
    // Without this, listen() would fail with "address in use" on a socket file that outlived its
    // process.
    QLocalServer::removeServer(path);
    if (m_server->listen(path)) {
        DebugLog("a second copy brings this one to the front through %s", path);
        return true;
    }
    DebugLog("a second copy cannot reach this one: no listening at %s: %s", path, m_server->errorString());
    return false;
}

void ShowRequestListener::onConnection() {
    // Several connections may be queued behind one signal, so the queue is emptied here.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The request is read as it arrives; the GUI thread never blocks on a peer.
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Part of a line such as "sho" waits for the rest. At 64 bytes without a newline the
            // wait ends, and the text is refused below.
            if (!socket->canReadLine() && socket->bytesAvailable() < 64)
                return;
            const QByteArray line = socket->readLine(64);
            if (line != kRequest) {
                DebugLog("a second copy sent an unknown request (%d bytes); ignored", int(line.size()));
                socket->abort();
                return;
            }
            DebugLog("a second copy was started: this copy's window comes to the front");
            m_onShow();
            socket->write(kAnswer);
            // Closes only after the pending answer is written, whereas abort() would drop it.
            socket->disconnectFromServer();
        });
        // The socket is the timer's context, so the time-out lapses when the socket is deleted
        // first.
        QTimer::singleShot(kReadLimitMs, socket, [socket] { socket->abort(); });
    }
}

QString showRequestPath(const QString& resourcesFolder) {
    QString folder = resourcesFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString beside = folder + QStringLiteral(".ostrivane.socket");
    // Counted in encoded bytes, as one character may take several. The strict comparison keeps a
    // byte for the terminating zero: with Linux's 108-byte sun_path, 107 bytes still fit.
    if (QFile::encodeName(beside).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return beside;
    // The folder is hashed with its trailing slash, so both spellings of it give one name. The
    // user id in the name keeps users apart in the shared temporary folder.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex().left(16);
    return QDir::tempPath() +
           QStringLiteral("/ostrivane-%1-%2.socket").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool askRunningCopyToShow(const QString& path, int timeoutMs, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        error = QStringLiteral("the socket path %1 is too long").arg(path);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // From here every branch falls through to the single close at the end.
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = QStringLiteral("it does not listen at %1 (%2)")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != ssize_t(sizeof kRequest - 1)) {
        // MSG_NOSIGNAL makes a vanished peer show up here as an error; otherwise SIGPIPE could end
        // the process.
        error = QStringLiteral("the request could not be sent (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        char reply[16] = {};
        size_t got = 0;
        pollfd p{fd, POLLIN, 0};
        // One fixed deadline covers the whole reply. If a first piece comes after 1200 of 3000 ms,
        // the next poll gets only 1800.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto left = [&] {
            return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now())
                                                  .count()));
        };
        while (got < sizeof kAnswer - 1 && ::poll(&p, 1, left()) > 0) {
            const ssize_t n = ::recv(fd, reply + got, sizeof reply - 1 - got, 0);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // At most 15 of the 16 zeroed bytes were filled, so the reply is terminated even when it
        // is cut short.
        answered = std::strcmp(reply, kAnswer) == 0;
        if (!answered)
            error = QStringLiteral("it did not answer within %1 ms").arg(timeoutMs);
    }
    ::close(fd);
    return answered;
}
