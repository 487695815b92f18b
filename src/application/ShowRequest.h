#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// How a second copy of the program asks the running one to bring its window to the front: a local
// socket beside the instance lock (in the owner-only resources folder; in the temporary folder
// when that path is too long for a socket), on which the running copy answers "show" with "shown"
// once it has acted.
//
// The listener lives on the GUI thread of the running copy and calls `onShow` there; the asking
// side runs before the second copy has an application object, with plain blocking calls bounded
// by a time-out.
class ShowRequestListener : public QObject {
public:
    explicit ShowRequestListener(std::function<void()> onShow);
    ~ShowRequestListener() override;

    // Listens at `path`; a socket left there by a copy that died goes first (the caller holds the
    // instance lock). False, with the reason in the log, when it cannot listen.
    bool listen(const QString& path);

private:
    void onConnection();

    std::function<void()> m_onShow;
    QLocalServer* m_server = nullptr;
};

// The socket of the copy that uses `resourcesFolder`.
QString showRequestPath(const QString& resourcesFolder);

// Asks the copy listening at `path` to show its window and waits for its answer at most
// `timeoutMs`. True once it answered; otherwise `error` says why.
bool askRunningCopyToShow(const QString& path, int timeoutMs, QString& error);
