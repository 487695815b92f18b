#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"

#include <QByteArray>

#include <functional>
#include <memory>

class LoginController;
class LoginWindow;

// The commander of the login window: signs the user in (LOGIN, Return, or LoginCmd at start-up),
// fetches the account's channels, hands them to the main window and switches from the login window
// to the main window. FORGOT? and REGISTER open the account site; CANCEL and the close cross quit.
//
// The password reaches the settings file only from a successful sign-in with "Remember me"
// ticked; otherwise it is held for the session in memory, and a failed sign-in leaves the stored
// items as they were. It never reaches a log line. A LoginCmd without a password sends nothing and
// shows the login window. "Login failed" is for credentials a host refused; when no host answered
// at all, the box says the service could not be reached.
//
// Not threaded: GUI thread only. A sign-in waits for the service in a nested event loop; a second
// request meanwhile is ignored, and a QuitCmd aborts the request and lets the quit go on once the
// wait has returned, with no box.
class LoginCommander : public CommandTarget {
public:
    using UrlOpener = std::function<bool(const QByteArray&)>;

    LoginCommander(CommandTarget* parent, const char* name);
    ~LoginCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Fills the controls from the settings; the GUI root calls it each time it shows the window.
    void LoadControls();

    // What opens the account pages; the desktop's handler unless a test sets its own.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    LoginWindow* window() const { return m_window.get(); }
    LoginController* controller() const { return m_controller.get(); }
    bool isSigningIn() const { return m_signingIn; }

private:
    void onQuitCmd();
    void onLoginCmd(Command* command);
    void CreateBtnHandlers();
    void btnClosePressed();
    void btnCancelPressed();
    // The quit of both buttons: every commander hides its windows, and the event loop ends when
    // none is left on screen.
    void quit();
    void btnLoginPressed();
    void btnForgotPressed();
    void btnRegisterPressed();
    void keyReturnPressed();

    void signIn();
    void loginFinished(bool authorized, bool remember);
    void connectionFailed();
    // No host answered the sign-in: a box that says so, not the one of refused credentials.
    void serviceUnreachable();
    // A host answered, but with a failure, and none refused the credentials.
    void serviceFailed();
    void showLoginWindowAgain();
    void openAccountPage(const char* path);

    EventHandler<LoginCommander> m_closeHandler{this, &LoginCommander::btnClosePressed};
    EventHandler<LoginCommander> m_cancelHandler{this, &LoginCommander::btnCancelPressed};
    EventHandler<LoginCommander> m_loginHandler{this, &LoginCommander::btnLoginPressed};
    EventHandler<LoginCommander> m_forgotHandler{this, &LoginCommander::btnForgotPressed};
    EventHandler<LoginCommander> m_registerHandler{this, &LoginCommander::btnRegisterPressed};
    EventHandler<LoginCommander> m_returnHandler{this, &LoginCommander::keyReturnPressed};
    std::unique_ptr<LoginWindow> m_window;
    std::unique_ptr<LoginController> m_controller;
    UrlOpener m_openUrl;
    bool m_signingIn = false;
    bool m_quitDuringSignIn = false;
};
