/*
 * Records the commands that pass through the top of a command tree, over real settings and a real
 * log in a temporary folder. An executed command is noted and forwarded down at once. A posted one
 * waits in m_posted until deliverPosted sends it through execCommand, with m_delivered as the
 * index of the next to run. m_mutex guards the records and is released before a command runs, so
 * that handlers can execute or post more.
 */
#include "support/root/RecordingRoot.h"

#include "Control/CommandCatalogue.h"
#include "Control/MsgHandler.h"
#include "Control/SystemTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fstream>
#include <sstream>

// The default files have to be in the folder before Load runs. The path gets its slash here
// because file names are appended to it directly.
RecordingRoot::RecordingRoot() : CommandTarget(this, "GlobalCommander"), m_now(&GetSystemTimeMillisec) {
    m_folderPath = m_folder.path().toStdString() + "/";
    const QDir shipped(QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources"));
    for (const QString& file : shipped.entryList({QStringLiteral("*.xml")}, QDir::Files))
        QFile::copy(shipped.filePath(file), m_folder.filePath(file));
    InitializeMsgHandling((m_folderPath + "qt.log").c_str());
    m_settings = std::make_unique<settings::QuorvinSettings>(m_folderPath);
    m_settings->Load();
}

RecordingRoot::~RecordingRoot() {
    ReleaseMsgHandling();
}

void RecordingRoot::execCommand(Command* command) {
    {
        // The lock ends with this block, before the command is forwarded: std::mutex is not
        // recursive, so a child that executed or posted in reply would block on its own thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_executedTypes.push_back(command->type());
        const auto cloner = m_cloners.find(command->type());
        // The copy is taken before forwarding, so it shows the command as it was sent, without
        // what the children write into it.
        if (cloner != m_cloners.end())
            m_keptExecuted.push_back(cloner->second(*command));
    }
    CommandTarget::execCommand(command);
}

void RecordingRoot::execCommandInQtThread(std::unique_ptr<Command> command) {
    // The clock is read before the lock is taken, so entries from competing threads stand in
    // queueing order, which may differ slightly from the order of their times.
    const double now = m_now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shared ownership lets posted() hand out copies of the list that point to the same command
    // objects.
    m_posted.push_back({now, std::shared_ptr<Command>(std::move(command))});
}

QString RecordingRoot::translate(const char* text) {
    // As the root translates: the installed translation's text in its context, else the text.
    return QCoreApplication::translate("GlobalCommander", text)
        .replace(QStringLiteral("||"), QStringLiteral("\n"));
}

int RecordingRoot::globalIntSetting(const std::string& key, int defaultValue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings->GetGlobal()->GetItemValue<int>(key, defaultValue);
}

bool RecordingRoot::globalBoolSetting(const std::string& key, bool defaultValue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings->GetGlobal()->GetItemValue<bool>(key, defaultValue);
}

void RecordingRoot::setGlobal(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->GetGlobal()->SetItemContent(key, value);
}

int RecordingRoot::executedCount(int type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (int executed : m_executedTypes)
        count += executed == type ? 1 : 0;
    return count;
}

std::vector<RecordingRoot::Posted> RecordingRoot::posted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted;
}

int RecordingRoot::postedCount(int type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const Posted& entry : m_posted)
        count += entry.command->type() == type ? 1 : 0;
    return count;
}

std::vector<int> RecordingRoot::postedErrorCodes() const {
    std::vector<int> codes;
    // No lock is taken here, because postedOf reaches m_mutex through posted().
    for (const BroadcastErrorNotifyCmd& error : postedOf<BroadcastErrorNotifyCmd>())
        codes.push_back(error.m_error_code);
    return codes;
}

void RecordingRoot::deliverPosted() {
    for (;;) {
        std::shared_ptr<Command> next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The size is read again on each round, so commands that a handler posts during
            // delivery run in this same call.
            if (m_delivered >= m_posted.size())
                return;
            // The index moves on before the command runs, and `next` shares ownership, so a
            // handler may call clearRecords or deliverPosted without losing or repeating this
            // command.
            next = m_posted[m_delivered++].command;
        }
        next->stamp(name(), Command::PostedToGuiThread);
        execCommand(next.get());
    }
}

// Posted commands not yet delivered are dropped too. The types named with keepExecuted stay
// registered.
void RecordingRoot::clearRecords() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_executedTypes.clear();
    m_keptExecuted.clear();
    m_posted.clear();
    m_delivered = 0;
}

std::string RecordingRoot::logText() const {
    // Flushed first so that lines the logger still holds are in the file when it is read.
    DebugLogFlush();
    std::ifstream in(m_folderPath + "qt.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int RecordingRoot::logCount(const std::string& text) const {
    const std::string all = logText();
    int count = 0;
    // The search resumes after each match, so matches do not overlap: "aa" is found twice in
    // "aaaa".
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}
