#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"

#include <QPointer>

#include <vector>

class MessageWindow;
class QWidget;

// Runs a message window until one of its buttons, Escape or its fade ends it, and answers the
// window's result. The program's run is the dialog's modal exec(); tests install a scripted one.
class MessageBoxRunner {
public:
    virtual ~MessageBoxRunner() = default;
    virtual int run(MessageWindow& window) = 0;
};

// Answers the message-box requests of the whole program (MessageBoxCmd and MessageCheckBoxCmd): a
// box built for the request, its buttons bound to it, placed over the lower part of the window it
// belongs to (the active window, else the main window, else the first one shown), standing out below
// it, and kept above that window with the keyboard's focus, run modally,
// and the pressed button written back as the answer (MessageBoxAnswer). One box at a time: a request
// of either kind that arrives while one is open is dropped with answer 0. A box asked to end the
// program leaves through the normal shut-down with status 1. A QuitCmd while a box is open ends the
// box with 0 (its exit request is then ignored) and the quit goes on once the run has returned.
// A modeless request (a notice nothing waits for) is shown beside that rule: placed the same way
// but not run, it closes itself by its buttons, Return, Escape or its fade, and a QuitCmd closes it.
// Not threaded; built, used and destroyed on the GUI thread.
class MessageBoxCommander : public CommandTarget {
public:
    MessageBoxCommander(CommandTarget* parent, const char* name);
    ~MessageBoxCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Null puts the modal run back. Not owned.
    void setRunner(MessageBoxRunner* runner) { m_runner = runner; }
    bool isBusy() const { return m_busy; }
    MessageWindow* openWindow() const { return m_window; }

private:
    void onMessageBoxCmd(Command* command);
    void onMessageCheckBoxCmd(Command* command);
    void onQuitCmd(Command* command);
    // Centres, runs and deletes the window; answers its result and, for a check window, reads its
    // check box back. Leaves the program afterwards when exitAfter was asked and no quit came
    // meanwhile.
    int show(MessageWindow* window, bool exitAfter, bool* checkState = nullptr);
    // Over the window it belongs to, kept above it.
    void place(MessageWindow* window);
    void showNotice(MessageWindow* window, int fadeTime);
    void CreateHandlers();
    void finish(int answer);
    // The window a box belongs to: the active one, else the main window, else any shown one;
    // null when nothing is shown.
    static QWidget* ownerWindow(QWidget* mainWindow, const QWidget* box);

    void btnOkPressed() { finish(2); }
    void btnYesPressed() { finish(3); }
    void btnNoPressed() { finish(4); }
    void btnCancelPressed() { finish(5); }
    void btnContinuePressed() { finish(6); }
    void btnTryAgainPressed() { finish(7); }
    void btnRetryPressed() { finish(8); }
    void btnClosePressed() { finish(1); }

    MessageWindow* m_window = nullptr; // the box being shown, of either kind
    EventHandler<MessageBoxCommander> m_ok{this, &MessageBoxCommander::btnOkPressed};
    EventHandler<MessageBoxCommander> m_yes{this, &MessageBoxCommander::btnYesPressed};
    EventHandler<MessageBoxCommander> m_no{this, &MessageBoxCommander::btnNoPressed};
    EventHandler<MessageBoxCommander> m_cancel{this, &MessageBoxCommander::btnCancelPressed};
    EventHandler<MessageBoxCommander> m_continue{this, &MessageBoxCommander::btnContinuePressed};
    EventHandler<MessageBoxCommander> m_tryAgain{this, &MessageBoxCommander::btnTryAgainPressed};
    EventHandler<MessageBoxCommander> m_retry{this, &MessageBoxCommander::btnRetryPressed};
    EventHandler<MessageBoxCommander> m_close{this, &MessageBoxCommander::btnClosePressed};
    bool m_busy = false;
    bool m_quitDuringRun = false;
    MessageBoxRunner* m_runner = nullptr;
    std::vector<QPointer<MessageWindow>> m_notices; // the modeless boxes shown, until they go
};
