/*
 * Carries a sign-in from the window's controls to the main window. The LOGIN button, the Return
 * key and a LoginCmd with a password meet in btnLoginPressed(), which guards signIn(); signIn()
 * passes an accepted or refused answer to loginFinished(), and the other failures post a box and
 * bring the login window back. Two flags hold the state across the waits for the service:
 * m_signingIn turns a second request away, and m_quitDuringSignIn tells the resumed code that a
 * quit came meanwhile. Progress texts, window switches and the quit travel as commands executed at
 * the top of the tree.
 */
#include "gui/account/LoginCommander.h"

#include "gui/account/LoginWindow.h"
#include "gui/account/RootAccess.h"
#include "gui/account/service/LoginController.h"

#include "gui/widgets/ApplicationWindows.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "platform/desktop/UrlOpener.h"
#include "settings/QuorvinSettings.h"

#include <cassert>
#include <string>
#include <vector>

using account::executeAtTop;
using account::globalSettings;
using account::kLoginWindow;
using account::kMainWindow;
using account::kWaitingWindow;
using account::postMessageBox;
using account::translated;

namespace {

// The service takes latin letters and digits; anything past 7-bit ASCII is refused before sending.
bool isAcceptedPassword(const QString& password) {
    // Wider than letters and digits: '!' (33) passes, while an e with an acute accent (233) is
    // refused. An empty password passes too, since the loop finds nothing to refuse.
    for (QChar c : password) {
        if (c.unicode() > 127)
            return false;
    }
    return true;
}

} // namespace

LoginCommander::LoginCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_openUrl(&openUrl) {}

// signIn() goes on using the window and the controller after its wait, so destroying the commander
// inside it would leave that call with dead members.
LoginCommander::~LoginCommander() {
    // A quit aborts the request; the root deletes its children only after the wait has returned.
    assert(!m_signingIn && "LoginCommander destroyed inside its sign-in");
}

void LoginCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Login Window"));
    executeAtTop(this, progress);
    m_controller = std::make_unique<LoginController>(account::serviceEndpoints(this));
    if (RootServices* services = RootServices::of(this))
        m_controller->setLogsFolder(services->logsPath());
    m_window = std::make_unique<LoginWindow>();
    // Needs m_window, which it uses without a test, so the window is created first.
    CreateBtnHandlers();
    m_window->hide();
    LoadControls();
    CommandTarget::initialize();
}

void LoginCommander::ReceivePacket(Packet*, int) {}

void LoginCommander::execCommand(Command* command) {
    if (command->type() == QuitCmd::kTypeId) {
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
    } else if (command->type() == LoginCmd::kTypeId) {
        logHandlerEnter(command);
        onLoginCmd(command);
        logHandlerLeave(command);
    }
    // The base class gets handled commands too, and gets a LoginCmd only after the whole sign-in
    // has run.
    CommandTarget::execCommand(command);
}

// The window receives plain pointers to the handler members. They are declared before m_window, so
// the window is destroyed first and never outlives them.
void LoginCommander::CreateBtnHandlers() {
    m_window->btnClose->setPressedEvent(&m_closeHandler);
    m_window->btnCancel->setPressedEvent(&m_cancelHandler);
    m_window->btnLogin->setPressedEvent(&m_loginHandler);
    m_window->btnForgot->setPressedEvent(&m_forgotHandler);
    m_window->btnRegister->setPressedEvent(&m_registerHandler);
    m_window->setKeyPressedEvent(&m_returnHandler);
}

void LoginCommander::LoadControls() {
    auto global = globalSettings(this);
    if (!m_window || !global)
        return;
    const bool remember = global->GetItemValue<bool>("remember_user", false);
    // Without "Remember me" the fields are left as they are, not cleared.
    if (remember) {
        m_window->editUsername->setText(QString::fromStdString(global->User_name()));
        m_window->editPassword->setText(QString::fromStdString(global->Password()));
    }
    m_window->checkRememberMe->setEnabled(true);
    m_window->checkRememberMe->setChecked(remember);
    m_window->checkRememberMe->repaint();
    // Comes after the texts are set, because the choice depends on which field is still empty.
    m_window->focusFirstEmptyField();
}

void LoginCommander::onQuitCmd() {
    if (m_signingIn) {
        // Raised before abort(), so the flag is already up when the wait inside signIn() returns.
        m_quitDuringSignIn = true;
        m_controller->abort();
    }
    if (m_window)
        m_window->hide();
}

void LoginCommander::onLoginCmd(Command* command) {
    if (!m_window)
        return;
    // btnLoginPressed() has the same guard, but by then the fields would already hold the new
    // command's values. Testing here leaves the window's texts alone during a running sign-in.
    if (m_signingIn) {
        DebugLog("LoginCommander: sign-in already running, LoginCmd ignored");
        return;
    }
    const auto* login = static_cast<LoginCmd*>(command);
    m_window->editUsername->setText(QString::fromStdString(login->userName));
    m_window->editPassword->setText(QString::fromStdString(login->password));
    // A remembered user without a stored password (signed out, then a failed sign-in) is not
    // sent to the service: the user types the password.
    if (login->password.empty()) {
        DebugLog("LoginCommander: no stored password, the login window waits for it");
        showLoginWindowAgain();
        return;
    }
    btnLoginPressed();
}

void LoginCommander::btnClosePressed() {
    quit();
}

void LoginCommander::btnCancelPressed() {
    quit();
}

// The command goes first, because it hides the windows that the loop check then looks for. In the
// other order the login window would still be open and the loop would go on.
void LoginCommander::quit() {
    QuitCmd quit;
    executeAtTop(this, quit);
    endLoopWhenNoWindowOpen();
}

void LoginCommander::keyReturnPressed() {
    btnLoginPressed();
}

void LoginCommander::btnLoginPressed() {
    if (m_signingIn) {
        DebugLog("LoginCommander: sign-in already running, request ignored");
        return;
    }
    // The flags are handled around signIn(), so its many early returns need not reset them.
    // Clearing the quit flag keeps a quit from an earlier attempt from ending this one.
    m_signingIn = true;
    m_quitDuringSignIn = false;
    signIn();
    m_signingIn = false;
}

void LoginCommander::signIn() {
    auto global = globalSettings(this);
    if (!global || !m_controller)
        return;
    const QString password = m_window->editPassword->text();
    // Refused before the settings are touched, so the user name and the session password keep
    // their values.
    if (!isAcceptedPassword(password)) {
        postMessageBox(this, QT_TRANSLATE_NOOP("GlobalCommander", "Invalid password format"),
                       QT_TRANSLATE_NOOP("GlobalCommander",
                                         "Your password must contain only latin letters||and digits.||"
                                         "Please change your password and retry."));
        showLoginWindowAgain();
        return;
    }
    GetVisibleWindowsCmd visible;
    executeAtTop(this, visible);
    // The executed command fills in a bit mask. With only the login window open it is 0x02, and
    // 0x02 & 0x01 is 0, so the waiting window is requested; with 0x03 it is already up.
    if (!(visible.windows & kWaitingWindow)) {
        ShowWindowsCmd waiting;
        waiting.windows = kWaitingWindow;
        executeAtTop(this, waiting);
    }
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Logging in"));
    executeAtTop(this, progress);

    // The password is held for this run only until the sign-in succeeds; what is stored stays.
    global->User_name(m_window->editUsername->text().toStdString());
    global->SessionPassword(password.toStdString());
    // Read before the wait, so a click on the box while the service is answering does not change
    // this sign-in.
    const bool remember = m_window->checkRememberMe->isChecked();

    DebugLog("LoginCommander: try to connect to server");
    if (m_controller->Connect() != 0) {
        DebugLog("LoginCommander: connection or login failed");
        connectionFailed();
        return;
    }
    const bool authorized = m_controller->Login(global->User_name(), global->Password());
    // Tested before the outcome: an aborted request would otherwise be taken for a failure, with a
    // box and the login window shown again during the quit.
    if (m_quitDuringSignIn) {
        DebugLog("LoginCommander: sign-in ended by the quit");
        return;
    }
    // Login() returns false for a refusal and for a service that gave no usable answer alike; the
    // outcome tells them apart. What is left after both tests is accepted or refused, which
    // loginFinished() handles.
    if (!authorized && m_controller->lastLoginOutcome() == LoginController::Outcome::Unreachable) {
        serviceUnreachable();
        return;
    }
    if (!authorized && m_controller->lastLoginOutcome() == LoginController::Outcome::ServiceFailed) {
        serviceFailed();
        return;
    }
    loginFinished(authorized, remember);
}

// Relies on signIn() having found the settings, so they are not tested again.
void LoginCommander::loginFinished(bool authorized, bool remember) {
    auto global = globalSettings(this);
    const std::string user = global->User_name();
    if (!authorized) {
        DebugLog("LoginCommander: user %s is not authorized", user.c_str());
        postMessageBox(this, QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
                       QT_TRANSLATE_NOOP("GlobalCommander", "Login failed"));
        showLoginWindowAgain();
        return;
    }
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Waiting for channels list"));
    executeAtTop(this, progress);

    // Copied before the items are rewritten, because both branches and the channel request below
    // still need it.
    const std::string password = global->Password();
    global->SetItemContent("remember_user", remember ? "true" : "false");
    if (remember) {
        global->Password(password);
    } else {
        // Emptying the item before Save() drops a password stored by an earlier remembered
        // sign-in; the copy then serves the rest of this session.
        global->SetItemContent("password", "");
        global->SessionPassword(password);
    }
    if (RootServices* services = RootServices::of(this); services && services->settingsRoot())
        services->settingsRoot()->Save();
    DebugLog("LoginCommander: user %s is authorized", user.c_str());

    m_controller->Disconnect();
    m_controller->Connect();
    bool error = false;
    std::vector<ChannelInfo> channels = m_controller->GetChannelsList(user, password, error);
    // The channel request is a second wait, so the quit is tested again. The settings are already
    // saved by now and stay so.
    if (m_quitDuringSignIn) {
        DebugLog("LoginCommander: sign-in ended by the quit");
        return;
    }
    if (error) {
        DebugLog("LoginCommander: channels list is not received");
        postMessageBox(this, QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
                       QT_TRANSLATE_NOOP("GlobalCommander",
                                         "Connection with server failed,||channels list is not received"));
        showLoginWindowAgain();
        return;
    }
    // A channel already chosen is kept. With no choice and a list of "a" and "b", "a" becomes the
    // channel; the empty test also guards front(), which is undefined on an empty vector.
    if (global->GetItemContent("rtmp_quorvin_channel").empty() && !channels.empty())
        global->SetItemContent("rtmp_quorvin_channel", channels.front().shortName);

    const bool listDamaged = m_controller->lastChannelListDamaged();
    DebugLog("Channels received number: %d", int(channels.size()));
    ChannelsInfoCmd info;
    // Points at the local vector, so the list is valid only until this method returns. It is
    // handed over before the main window is shown.
    info.channels = &channels;
    executeAtTop(this, info);
    ShowWindowsCmd mainWindow;
    mainWindow.windows = kMainWindow;
    executeAtTop(this, mainWindow);
    ShowTrayIconCmd tray;
    tray.show = true;
    executeAtTop(this, tray);
    StartUpdateCmd update;
    executeAtTop(this, update);
    LoadWebViewCmd web;
    executeAtTop(this, web);
    // Unlike the error above, a damaged list does not stop the sign-in: the channels that could be
    // read are already shown, and the box only warns.
    if (listDamaged) {
        DebugLog("LoginCommander: the channel list could not be read whole, %d channels shown",
                 int(channels.size()));
        postMessageBox(this, "Error",
                       "The channel list from the service could not be read,||so channels may be missing.||"
                       "Sign in again later to load it.");
    }
}

// The box is only posted here and opens after the handler returns, when the login window has
// already been requested.
void LoginCommander::connectionFailed() {
    postMessageBox(this, QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
                   QT_TRANSLATE_NOOP("GlobalCommander", "Connection failed"));
    showLoginWindowAgain();
}

void LoginCommander::serviceUnreachable() {
    DebugLog("LoginCommander: no service host answered, the credentials were not checked");
    postMessageBox(this, QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
                   QT_TRANSLATE_NOOP("GlobalCommander",
                                     "The service could not be reached,||so your password was not checked.||"
                                     "Check the network connection and retry."));
    showLoginWindowAgain();
}

void LoginCommander::serviceFailed() {
    DebugLog("LoginCommander: the service failed or its answer could not be read, the credentials were not "
             "checked");
    postMessageBox(this, "Error",
                   "The service failed or its answer could not be read,||so your password was not checked.||"
                   "Retry later.");
    showLoginWindowAgain();
}

// Asks the root instead of showing m_window directly, because the root also refills the controls
// through LoadControls().
void LoginCommander::showLoginWindowAgain() {
    ShowWindowsCmd login;
    login.windows = kLoginWindow;
    executeAtTop(this, login);
}

void LoginCommander::btnForgotPressed() {
    openAccountPage("/myaccount/retrievepassword");
}

void LoginCommander::btnRegisterPressed() {
    openAccountPage("/myaccount/launchchannel");
}

void LoginCommander::openAccountPage(const char* path) {
    const settings::ServiceEndpoints endpoints = account::serviceEndpoints(this);
    std::string host = endpoints.accountHost;
    // The host item carries its scheme; the page always goes over https.
    if (const size_t scheme = host.find("://"); scheme != std::string::npos)
        host = host.substr(scheme + 3);
    // The path must begin with a slash and have no query of its own, since the question mark is
    // added here.
    const std::string url =
        "https://" + host + path + "?affiliateid=2001&affiliatekey=" + endpoints.affiliateKey;
    if (!m_openUrl(QByteArray::fromStdString(url)))
        postMessageBox(this, QT_TRANSLATE_NOOP("GlobalCommander", "Error"),
                       QT_TRANSLATE_NOOP("GlobalCommander", "Unable to open web page"));
}
