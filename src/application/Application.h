#pragma once

#include <QApplication>
#include <QString>
#include <Qt>

#include <string>

class QTimer;

// The program's one Qt application object. It notes the GUI thread, carries work from other
// threads onto it through three custom events (assertion, quit, execute command), runs the
// once-a-second idle tick of the commander tree and names the program's folders. It also installs
// the assertion handler of the log: the box is shown on the GUI thread, and a thread other than
// the GUI thread waits for the answer.
//
// Threads: built, used and destroyed on the GUI thread; events are posted from any thread.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool event(QEvent* event) override;

    void connectProcessIdleTimer();
    void disconnectProcessIdleTimer();
    bool hasIdleTimer() const { return m_idleTimer != nullptr; }
    void setFontId(int fontId) { m_fontId = fontId; }

    // The folder of the settings, translations and logs, ending in "/".
    static QString resourcesPath();
    static QString logsPath();
    // The plug-ins folder, ending in "/".
    static std::string librariesPath();
    // The operating-system name reported to the streaming service.
    static std::string operation_system();

    // Brings the program to the front: every visible window raised, the active one (else the
    // first) given the focus.
    void activate();
    // "Open at Login": whether the desktop starts the program when the user logs in, and turning
    // it on or off for this program's binary. setLoginItem answers false when the entry cannot be
    // written.
    static bool isLoginItem(const QString& configHome = QString());
    static bool setLoginItem(bool on, const QString& configHome = QString());

    void pluginInstallError();
    void restartAfterPluginInstall();

    // What the log calls for an assertion: true when the user chose Abort.
    static bool showAssertion(const QString& text);

public slots:
    void processIdle();

private:
    Qt::HANDLE m_guiThreadId;
    QTimer* m_idleTimer = nullptr;
    int m_fontId = -1;
};
