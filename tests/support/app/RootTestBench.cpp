#include "support/app/RootTestBench.h"

#include "Control/MsgHandler.h"
#include "application/Application.h"
#include "gui/widgets/ToolkitFonts.h"
#include "application/GlobalCommander.h"
#include "gui/main/UICommander.h"
#include "gui/widgets/MessageBoxCommander.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/ScriptedMessageBoxes.h"
#include "support/mainview/RecordingView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <fstream>

namespace {

int g_argc = 1;
char g_arg0[] = "root_tests";
char* g_argv[] = {g_arg0, nullptr};

} // namespace

RootTestBench::RootTestBench() {
    m_folderPath = m_folder.path().toStdString() + "/";
    setenv("OSTRIVANE_RESOURCES", m_folderPath.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The preferences window holds a web view, whose engine's sandbox cannot start as root (CI).
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
    for (const QString& file : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
        QFile::copy(shipped.filePath(file), m_folder.filePath(file));
    InitializeMsgHandling((m_folderPath + "qt.log").c_str());
    m_application = std::make_unique<Application>(g_argc, g_argv);
    installToolkitFonts();
    // The main window's page areas record; only the web tests start a web engine.
    installRecordingViews();
    m_root = getGlobalCommander();
    m_window = std::make_unique<RecordingMainWindow>(m_root);
    m_boxes = std::make_unique<ScriptedMessageBoxes>();
    m_root->addCommandTarget(m_window.get());
    // The root's own message-box commander runs its boxes through the script.
    for (int i = 0; i < m_root->childCount(); ++i)
        if (auto* ui = dynamic_cast<UICommander*>(m_root->child(i)))
            if (MessageBoxCommander* boxes = ui->messageBoxCommander())
                boxes->setRunner(m_boxes.get());
}

RootTestBench::~RootTestBench() {
    deleteRoot();
    m_window.reset();
    m_boxes.reset();
    m_application.reset();
    ReleaseMsgHandling();
}

void RootTestBench::deleteRoot(PendingEvents pending) {
    if (!m_root)
        return;
    // Commands the root posted and nobody ran yet would reach a tree without the doubles.
    if (pending == PendingEvents::DeliverFirst)
        processEvents();
    m_root->removeCommandTarget(m_window.get());
    deleteGlobalCommander();
    m_root = nullptr;
}

void RootTestBench::processEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool RootTestBench::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        processEvents();
        QThread::msleep(2);
    }
    return true;
}

std::vector<std::string> RootTestBench::logMessages() const {
    DebugLogFlush();
    std::vector<std::string> messages;
    std::ifstream in(m_folderPath + "qt.log");
    std::string line;
    // A file line: level word, " - ", the time stamp (23 characters), two blanks, the message.
    while (std::getline(in, line)) {
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos || line.size() < dash + 3 + 23 + 2)
            continue;
        messages.push_back(line.substr(dash + 3 + 23 + 2));
    }
    return messages;
}
