#include "application/QuitOnSignal.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "application/GlobalCommander.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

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
    if (g_quitRequested.exchange(true)) {
        // The user insists: no second orderly shut-down, end now with the signal's own status.
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return;
    }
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

bool anyWindowOpen() {
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return true;
    }
    return false;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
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

void QuitOnSignal::onSignalByte() {
    unsigned char byte = 0;
    if (::read(g_signalPipe[0], &byte, 1) != 1)
        return;
    DebugLog("QuitOnSignal:: signal %d received, quitting", int(byte));
    quitApplication();
}

void QuitOnSignal::quitApplication() {
    QuitCmd quit;
    getGlobalCommander()->execCommand(&quit);
    if (!anyWindowOpen())
        QCoreApplication::exit(0);
}
