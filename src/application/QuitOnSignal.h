#pragma once

#include <QDeadlineTimer>
#include <QObject>

class QSocketNotifier;

// Turns SIGINT (Ctrl+C in a terminal) and SIGTERM (what a desktop session sends at logout) into the
// program's ordinary quit: the signal handler only writes the signal's number to a pipe, and a
// socket notifier on the GUI thread reads it and runs quitApplication(), so the shut-down after the
// event loop (settings saved, the command-line options restored) runs in full. While a broadcast
// is underway the signal first asks it to stop and waits, at most a minute, for it to finish, so
// the recordings and the server's streams end cleanly. A box waiting for an answer is closed
// first (and any the stop shows meanwhile), as a quit closes it. A signal that
// arrives before the notifier listens waits in the pipe. A second signal ends the process at once
// with that signal.
//
// Threads: built and destroyed on the GUI thread; the signal may arrive on any thread. One object
// at a time; destroying it gives both signals their default action back.
class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // False when the pipe or the handlers could not be set up (logged); the signals then keep
    // their default action.
    bool isInstalled() const { return m_notifier != nullptr; }
    // Whether the event loop reads the pipe; off at first, so that start-up, which may run nested
    // event loops, is not cut short.
    void setListening(bool listening);

    // The quit path: the quit command through the root, so every window commander closes its
    // windows and every wait for the GUI thread's answer ends (RootServices::guiAnswers); with no
    // window left to close, nothing else would end the event loop, so it is ended here. GUI thread
    // only.
    static void quitApplication();

private:
    // How long a signal waits for a running broadcast to stop before quitting regardless.
    static constexpr int kStopWaitMs = 60000;
    static constexpr int kStopPollMs = 50;

    static bool broadcastUnderway();
    // A modal box waiting for the user's answer holds up what runs beneath it (a start waits for
    // it, and a stop asked meanwhile waits for the start): it is closed as a quit closes it.
    static void closeBoxWaitingForAnswer();
    void onSignalByte();

    QSocketNotifier* m_notifier = nullptr;
    bool m_stopping = false;
    QDeadlineTimer m_stopDeadline;
};
