/*
 * Turns message-box commands into windows and writes the answers back into the commands.
 * execCommand picks a handler, which builds the window, fills it and passes it to show(); a
 * pressed button reaches finish(), whose done() ends the run, and show() returns the result.
 * m_busy and m_window describe the one box being run and are set and cleared together with it.
 * Notices take the path through showNotice() instead, touch neither of the two, and are tracked in
 * m_notices until they are gone.
 */
#include "gui/widgets/MessageBoxCommander.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"

#include <QApplication>

#include <cassert>
#include <memory>

MessageBoxCommander::MessageBoxCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {
    m_commander_id = 37;
}

MessageBoxCommander::~MessageBoxCommander() {
    // A notice that has already gone reads as null here, and deleting null does nothing.
    for (const QPointer<MessageWindow>& notice : m_notices)
        delete notice.data();
    if (m_busy) {
        // The normal quit unwinds the modal run first; anything else deletes the box under it.
        DebugLog("MessageBoxCommander:: destroyed while a message box is open");
        assert(!m_busy && "MessageBoxCommander destroyed inside a modal run");
    }
}

void MessageBoxCommander::ReceivePacket(Packet*, int) {
}

void MessageBoxCommander::execCommand(Command* command) {
    void (MessageBoxCommander::*handler)(Command*) = nullptr;
    switch (command->type()) {
    case MessageBoxCmd::kTypeId:
        handler = &MessageBoxCommander::onMessageBoxCmd;
        break;
    case MessageCheckBoxCmd::kTypeId:
        handler = &MessageBoxCommander::onMessageCheckBoxCmd;
        break;
    case QuitCmd::kTypeId:
        handler = &MessageBoxCommander::onQuitCmd;
        break;
    // Other command types leave here without a log entry.
    default:
        return;
    }
    logHandlerEnter(command);
    (this->*handler)(command);
    logHandlerLeave(command);
}

// Binds the buttons of the box in m_window, so m_window must be set and Init must have made the
// buttons. A button that was not made is passed over.
void MessageBoxCommander::CreateHandlers() {
    if (!m_window)
        return;
    const std::pair<Button*, HandledEvent*> bindings[] = {
        {m_window->btnClose, &m_close},       {m_window->btnOk, &m_ok},
        {m_window->btnYes, &m_yes},           {m_window->btnNo, &m_no},
        {m_window->btnCancel, &m_cancel},     {m_window->btnContinue, &m_continue},
        {m_window->btnTryAgain, &m_tryAgain}, {m_window->btnRetry, &m_retry},
    };
    for (const auto& [button, handler] : bindings)
        if (button)
            button->setPressedEvent(handler);
}

void MessageBoxCommander::finish(int answer) {
    // done() ends the run and makes its argument the run's result; a press that comes when no box
    // is open is ignored.
    if (m_window)
        m_window->done(answer);
}

void MessageBoxCommander::place(MessageWindow* window) {
    GetMainWindowCmd mainWindow;
    // When this object is itself the top there is nobody else to ask, and the command keeps its
    // initial window.
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&mainWindow);
    QWidget* owner = ownerWindow(mainWindow.mainWindow, window);
    std::shared_ptr<DesktopHandler> desktop = DesktopHandler::CreateInstance();
    desktop->CenterWindowToMonitor(window, owner ? owner : mainWindow.mainWindow);
    if (owner) {
        // Over the owner's lower part, standing out 30 pixels below it: an X server without a
        // compositor draws a translucent window that lies wholly inside another one under it.
        const QRect below = owner->frameGeometry();
        // With an owner frame of 800 by 600 at (100, 100) and a 396 by 246 box, x is 499 - 198 =
        // 301 and y is 699 + 30 - 246 = 483. The clip follows the move because this spot can lie
        // beyond the monitor's edge.
        window->move(below.center().x() - window->width() / 2, below.bottom() + 30 - window->height());
        desktop->ClipWindowToMonitor(window, owner);
    }
    window->stayAbove(owner);
}

int MessageBoxCommander::show(MessageWindow* window, bool exitAfter, bool* checkState) {
    place(window);
    const int answer = m_runner ? m_runner->run(*window) : window->exec();
    // Read before the window is deleted. The cast is unchecked, so a caller may pass checkState
    // only with a MessageCheckWindow.
    if (checkState)
        *checkState = static_cast<MessageCheckWindow*>(window)->getChecked();
    // Cleared before the delete, so that openWindow() and finish() cannot reach a window being
    // destroyed.
    m_window = nullptr;
    delete window;
    // Worked out before the flags are reset. They must be clear before the quit goes out, since it
    // can come back to onQuitCmd, which then finds no box to end.
    const bool leave = exitAfter && !m_quitDuringRun;
    m_quitDuringRun = false;
    m_busy = false;
    if (leave) {
        DebugLog("MessageBoxCommander:: the program ends after this message");
        // The program's quit first, so every window closes and no wait for the GUI thread holds on.
        QuitCmd quit;
        if (CommandTarget* top = RootServices::topOf(this); top && top != this)
            top->execCommand(&quit);
        QCoreApplication::exit(1);
    }
    return answer;
}

// The three searches go from the best match to the weakest. Minimised windows and the box itself
// never count; pop-ups and tooltips are turned away just in the last search, so an active one can
// still be the owner.
QWidget* MessageBoxCommander::ownerWindow(QWidget* mainWindow, const QWidget* box) {
    const auto shown = [box](QWidget* window) {
        return window && window != box && window->isVisible() && !window->isMinimized();
    };
    if (QWidget* active = QApplication::activeWindow(); shown(active))
        return active;
    if (shown(mainWindow))
        return mainWindow;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (shown(window) && !(window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip))
            return window;
    return nullptr;
}

void MessageBoxCommander::onMessageBoxCmd(Command* command) {
    auto* request = static_cast<MessageBoxCmd*>(command);
    // The dropped request returns with its answer field untouched.
    if (m_busy && !request->modeless)
        return;
    // A text too long for the small box gets the large one, so none of it is cut off.
    const bool large = request->large || !MessageWindow::fitsSmallBox(request->text);
    MessageWindow* window =
        request->simple ? new SimpleMessageWindow(nullptr, 7) : new MessageWindow(nullptr, 7, large);
    window->Init();
    if (!request->modeless) {
        m_busy = true;
        m_window = window;
        CreateHandlers();
    }
    if (request->information)
        window->showInformationIcon();
    window->setTitle(request->title);
    window->setText(request->text);
    const int type = int(request->boxType);
    // Types outside 0 to 5 become 7, which shows the Ok button alone: 4 stays 4 with Yes and No,
    // while 6 becomes 7.
    window->setType(MessageWindowType(type >= 0 && type <= 5 ? type : 7));
    // Returns without waiting, so the caller gets NotShown and not a button's number.
    if (request->modeless) {
        showNotice(window, request->fadeTime);
        request->answer = int(MessageBoxAnswer::NotShown);
        return;
    }
    if (request->fadeTime > 0)
        window->set_fade_time(request->fadeTime);
    request->answer = show(window, request->exitAfter);
}

void MessageBoxCommander::showNotice(MessageWindow* window, int fadeTime) {
    // Every button, Return, Escape and the fade end the dialog; nothing reads the answer.
    for (Button* button : {window->btnClose, window->btnOk, window->btnYes, window->btnNo, window->btnCancel,
                           window->btnContinue, window->btnTryAgain, window->btnRetry})
        if (button)
            QObject::connect(button, &QAbstractButton::clicked, window, [window] { window->done(0); });
    // The signal comes from inside the window's own done(), so the deletion has to wait for the
    // event loop.
    QObject::connect(window, &QDialog::finished, window, [window] {
        DebugLog("MessageBoxCommander:: notice closed");
        window->deleteLater();
    });
    // Entries of closed notices are dropped here, which keeps the list from growing with each
    // notice.
    std::erase_if(m_notices, [](const QPointer<MessageWindow>& notice) { return notice.isNull(); });
    m_notices.emplace_back(window);
    place(window);
    window->setModal(false);
    if (fadeTime > 0)
        window->set_fade_time(fadeTime);
    window->show();
    DebugLog("MessageBoxCommander:: notice shown, nothing waits for it");
}

void MessageBoxCommander::onMessageCheckBoxCmd(Command* command) {
    auto* request = static_cast<MessageCheckBoxCmd*>(command);
    if (m_busy)
        return;
    m_busy = true;
    auto* window = new MessageCheckWindow(nullptr, 7);
    m_window = window;
    window->Init();
    CreateHandlers();
    window->setTitle(request->title);
    window->setText(request->text);
    window->setChecked(request->checkState);
    const int type = request->boxType;
    // Type 6, the four-button row, is valid here, unlike for a plain message box; anything outside
    // 0 to 6 becomes 7.
    window->setType(MessageWindowType(type >= 0 && type <= 6 ? type : 7));
    request->answer = show(window, request->exitAfter, &request->checkState);
}

void MessageBoxCommander::onQuitCmd(Command*) {
    // done() only schedules a notice's deletion, so the list does not change during this loop.
    for (const QPointer<MessageWindow>& notice : m_notices)
        if (notice)
            notice->done(0);
    if (!m_busy || !m_window)
        return;
    // The run that deletes the box lies further up this call stack: end it, and let the quit go on
    // once it has returned.
    m_quitDuringRun = true;
    m_window->done(0);
}
