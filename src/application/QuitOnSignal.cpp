/*
 * Bridges Unix signals to the Qt event loop. onQuitSignal writes one byte into a socket pair,
 * m_notifier wakes onSignalByte on the GUI thread, and that either quits at once or sees to a stop
 * and polls until the broadcast has ended or the deadline passes. The pair and the quit flag are
 * globals because a signal handler receives no object, so two instances would overwrite each
 * other's descriptors.
 */
#include "application/QuitOnSignal.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "application/BroadcastState.h"
#include "application/GlobalCommander.h"
#include "gui/widgets/ApplicationWindows.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};

// Written by the signal handler, read by the notifier: plain file descriptors and an atomic flag
// are all a handler may touch.
int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_quitRequested{false};

extern "C" void onQuitSignal(int signo) {
    // exchange() returns the earlier value: false for the first signal, true for the next,
    // whichever of the two signals it is.
    if (g_quitRequested.exchange(true)) {
        // The user insists: no second orderly shut-down, end now with the signal's own status.
        std::signal(signo, SIG_DFL);
        // The signal is blocked while its handler runs, so it takes effect as soon as the handler
        // returns.
        std::raise(signo);
        return;
    }
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void closePipe() {
    for (int& fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
    // Non-blocking, so neither the handler's write nor the notifier's read can hang. On failure
    // m_notifier stays null, which setListening and the destructor check.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        DebugLog("QuitOnSignal:: no pipe for the quit signals (errno %d); Ctrl+C ends the program at once",
                 errno);
        return;
    }
    g_quitRequested.store(false);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : kQuitSignals) {
        if (::sigaction(signo, &action, nullptr) != 0)
            DebugLog("QuitOnSignal:: signal %d handler refused (errno %d)", signo, errno);
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::onSignalByte);
}

QuitOnSignal::~QuitOnSignal() {
    if (!m_notifier)
        return;
    // The order matters: the default actions return first, so no later signal writes to a closed
    // descriptor, and the notifier goes before the descriptor it watches.
    for (const int signo : kQuitSignals)
        std::signal(signo, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    closePipe();
}

void QuitOnSignal::setListening(bool listening) {
    if (m_notifier)
        m_notifier->setEnabled(listening);
}

bool QuitOnSignal::broadcastUnderway() {
    GlobalCommander* root = existingGlobalCommander();
    if (!root)
        return false;
    const int state = root->m_broadcastState.load();
    return state == BROADCAST_STARTING || state == BROADCAST_BROADCASTING || state == BROADCAST_STOPPING ||
           state == BROADCAST_RECONNECT_PENDING;
}

void QuitOnSignal::onSignalByte() {
    unsigned char byte = 0;
    if (::read(g_signalPipe[0], &byte, 1) != 1)
        return;
    if (m_stopping)
        return; // already stopping; a second signal that far ends the process in the handler
    closeBoxWaitingForAnswer();
    if (!broadcastUnderway()) {
        DebugLog("QuitOnSignal:: signal %d received, quitting", int(byte));
        quitApplication();
        return;
    }
    // Recordings and the server's streams are finished by the stop, so it runs before the quit.
    DebugLog("QuitOnSignal:: signal %d received, stopping the broadcast (at most %d ms), then quitting",
             int(byte), kStopWaitMs);
    m_stopping = true;
    m_stopDeadline.setRemainingTime(kStopWaitMs);
    // A stop already running needs no second request; during a start the request is kept by
    // m_stopAfterStart.
    if (existingGlobalCommander()->m_broadcastState.load() != BROADCAST_STOPPING)
        getGlobalCommander()->execCommandInQtThread(std::make_unique<StopBroadcastRequestCmd>());
    // Checks every 50 ms, so about 1200 times at most within the 60000 ms.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        const bool stopped = !broadcastUnderway();
        if (!stopped && !m_stopDeadline.hasExpired()) {
            // A box the start or the stop shows meanwhile would hold the stop until answered.
            closeBoxWaitingForAnswer();
            return;
        }
        poll->stop();
        // deleteLater, because this lambda belongs to the timer's connection and is still running.
        poll->deleteLater();
        if (stopped)
            DebugLog("QuitOnSignal:: the broadcast stopped, quitting");
        else
            DebugLog("QuitOnSignal:: the broadcast did not stop within %d ms, quitting", kStopWaitMs);
        quitApplication();
    });
    poll->start(kStopPollMs);
}

void QuitOnSignal::closeBoxWaitingForAnswer() {
    QWidget* box = QApplication::activeModalWidget();
    if (!box)
        return;
    DebugLog("QuitOnSignal:: a box waits for an answer (%s), closed for the quit",
             box->windowTitle().toStdString());
    // reject() ends a dialog with its cancel result; another kind of window has none and is just
    // closed.
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else
        box->close();
}

void QuitOnSignal::quitApplication() {
    QuitCmd quit;
    getGlobalCommander()->execCommand(&quit);
    endLoopWhenNoWindowOpen();
}
