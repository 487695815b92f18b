/*
 * Runs the Qt application object and brings work from other threads onto the GUI thread.
 * Assertions, quit requests and commands arrive as posted events, and event() shows a box or
 * passes a command to the global commander. A thread that raises an assertion blocks on a
 * semaphore until the user has answered. While the idle timer is connected, the commander also
 * gets a regular tick. The remaining methods supply paths, the login item setting and the restart
 * after a plugin is installed.
 */
#include "application/Application.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/MsgHandler.h"
#include "application/AssertionEvent.h"
#include "application/ExecuteCommandEvent.h"
#include "application/GlobalCommander.h"
#include "application/PostedEventOrder.h"
#include "application/QuitEvent.h"
#include "application/QuitOnSignal.h"
#include "gui/widgets/ApplicationWindows.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/ResourcesPath.h"

#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kIdlePeriodMs = 1000;

} // namespace

// The constructing thread is recorded as the GUI thread, so the object has to be created there.
// This happens before the assertion handler is set, because showAssertion asks isGuiThread which
// way to go.
Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), m_guiThreadId(QThread::currentThreadId()) {
    noteGuiThread();
    // Reserves the three event numbers with Qt, so that other code asking for a free number is not
    // given one of them.
    QEvent::registerEventType(AssertionEvent::kType);
    QEvent::registerEventType(QuitEvent::kType);
    QEvent::registerEventType(ExecuteCommandEvent::kType);
    setAssertionHandler(&Application::showAssertion);
}

Application::~Application() {
    // The handler goes first, so an assertion during the rest of the teardown no longer reaches
    // showAssertion.
    setAssertionHandler(nullptr);
    disconnectProcessIdleTimer();
    // -1 means that no font was registered.
    if (m_fontId != -1)
        QFontDatabase::removeApplicationFont(m_fontId);
}

bool Application::event(QEvent* e) {
    // Called for each event this object receives, before the type is looked at; showAssertion
    // posts through the same PostedEventOrder.
    PostedEventOrder::afterReceive();
    switch (int(e->type())) {
    case AssertionEvent::kType: {
        auto* assertion = static_cast<AssertionEvent*>(e);
        // An assertion that must stop the program offers Abort alone; others can also be ignored.
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(assertion->title()), QString(),
                        assertion->stop() ? QMessageBox::Abort : (QMessageBox::Abort | QMessageBox::Ignore));
        box.setText(QString::fromStdString(assertion->title()));
        box.setInformativeText(QString::fromStdString(assertion->message()));
        box.setDefaultButton(QMessageBox::Abort);
        // The answer has to be stored before notify: the flag lives on the stack of the waiting
        // thread, which may return from showAssertion as soon as it is released.
        if (box.exec() == QMessageBox::Abort)
            assertion->setAborted(true);
        assertion->notify();
        return true;
    }
    case QuitEvent::kType: {
        QuitCmd quit;
        getGlobalCommander()->execCommand(&quit);
        // The poster ends the process once released; there is nothing to wait for here.
        static_cast<QuitEvent*>(e)->notify();
        return true;
    }
    case ExecuteCommandEvent::kType: {
        Command* command = static_cast<ExecuteCommandEvent*>(e)->cmd();
        if (!command)
            return true;
        // A command posted while the root was being torn down finds no root: building a new one
        // for it would load the settings again at the end of the run.
        if (!existingGlobalCommander()) {
            DebugLog("Application:: (%s) arrived after the root was gone, dropped", command->typeStr());
            return true;
        }
        getGlobalCommander()->execCommand(command);
        return true;
    }
    default:
        return QApplication::event(e);
    }
}

void Application::processIdle() {
    getGlobalCommander()->Tick();
}

// Repeated calls are harmless to the count of timers: an existing one is kept, so ticks never
// double.
void Application::connectProcessIdleTimer() {
    if (m_idleTimer)
        return;
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &Application::processIdle);
    m_idleTimer->start(kIdlePeriodMs);
}

void Application::disconnectProcessIdleTimer() {
    if (!m_idleTimer)
        return;
    m_idleTimer->stop();
    // Clearing the pointer allows a later reconnect, and lets the destructor call this again after
    // an earlier disconnect.
    delete m_idleTimer;
    m_idleTimer = nullptr;
}

QString Application::resourcesPath() {
    return ::resourcesPath();
}

QString Application::logsPath() {
    return ::resourcesPath();
}

// The path is relative to the executable and keeps its "..": a program in /opt/app/bin gives
// /opt/app/bin/../lib/ostrivane/. encodeName converts it to the encoding used for file names.
std::string Application::librariesPath() {
    return QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/ostrivane/"))
        .toStdString();
}

std::string Application::operation_system() {
    // The service knows the program's builds by this name.
    return "MacOSx";
}

void Application::activate() {
    activateApplication();
}

bool Application::isLoginItem(const QString& configHome) {
    return LoginItem::isLoginItem(configHome);
}

bool Application::setLoginItem(bool on, const QString& configHome) {
    return LoginItem::setLoginItem(on, applicationFilePath(), configHome);
}

// Nobody needs the answer, so the command is handed over by ownership and not read again, unlike
// the question in restartAfterPluginInstall.
void Application::pluginInstallError() {
    getGlobalCommander()->execCommandInQtThread(std::make_unique<MessageBoxCmd>(
        GlobalCommander::tr("Plugin installer error"), GlobalCommander::tr("Can't install plugin"),
        MessageBoxCmd::Ok, false, 0));
}

void Application::restartAfterPluginInstall() {
    MessageBoxCmd question(GlobalCommander::tr("Plugin installer"),
                           GlobalCommander::tr("Ostrivane should be restarted||after plugin installation."),
                           MessageBoxCmd::YesNo, false, 0);
    // The question lives on this stack and its answer is read directly afterwards, so it has to
    // run through the direct execCommand.
    getGlobalCommander()->execCommand(&question);
    if (question.answer != int(MessageBoxAnswer::Yes))
        return;
    // Started detached, so the new process survives the end of this one.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-restart")}))
        DebugLog("Application:: the program could not be started again");
    QuitOnSignal::quitApplication();
    QCoreApplication::exit(0);
}

// Returns true when the user chose to abort, and false without asking if there is no application
// object to show a box. Other threads post the question and wait for the answer.
bool Application::showAssertion(const QString& text) {
    if (!QCoreApplication::instance())
        return false;
    // The GUI thread has to show the box itself: if it posted the event and waited, nobody would
    // be left to handle it.
    if (isGuiThread()) {
        const QMessageBox::StandardButton answer =
            QMessageBox::critical(nullptr, QStringLiteral("ASSERT"), text,
                                  QMessageBox::Abort | QMessageBox::Ignore, QMessageBox::Abort);
        return answer == QMessageBox::Abort;
    }
    QSemaphore answered;
    bool aborted = false;
    // The box shows the assertion's own text, as on the GUI thread.
    auto* event = new AssertionEvent(&answered, &aborted, text.toStdString(), std::string(), false);
    // Qt takes ownership of a posted event and deletes it after delivery, so it must not be
    // touched after this.
    PostedEventOrder::post([event] { QCoreApplication::postEvent(QCoreApplication::instance(), event); });
    // Keeps the semaphore and the flag alive until the handler in event() has used them.
    answered.acquire();
    return aborted;
}
