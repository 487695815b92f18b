#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Application;
class GlobalCommander;
class RecordingMainWindow;
class ScriptedMessageBoxes;

// The real root in a private resources folder (the shipped default settings copied in), with an
// offscreen application and the log opened in that folder. The main-window double is an extra child
// of the root, after its own ten, so it sees every command the tree sees; the message boxes are the
// root's own, run by the script instead of modally. The bench builds the root; it
// does not initialise it (no worker runs) unless a test calls initialize itself.
class RootTestBench {
public:
    RootTestBench();
    ~RootTestBench();

    GlobalCommander& root() { return *m_root; }
    RecordingMainWindow& window() { return *m_window; }
    ScriptedMessageBoxes& boxes() { return *m_boxes; }
    const std::string& folder() const { return m_folderPath; }

    // Runs the posted events once (the commands handed to the GUI thread).
    void processEvents();
    // Runs events until the condition holds; false when it did not within the time (a bound for a
    // loaded machine, not a pause: the pipeline's first start sets up OpenGL, which has taken over 5 s).
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000);
    // The messages that reached the log file, without level and time stamp.
    std::vector<std::string> logMessages() const;
    enum class PendingEvents { DeliverFirst, Leave };
    // Deletes the root now (the bench's own end does nothing more then).
    void deleteRoot(PendingEvents pending = PendingEvents::DeliverFirst);

private:
    QTemporaryDir m_folder;
    std::string m_folderPath;
    std::unique_ptr<Application> m_application;
    GlobalCommander* m_root = nullptr;
    std::unique_ptr<RecordingMainWindow> m_window;
    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
};
