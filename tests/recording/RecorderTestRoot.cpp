/*
 * Stands in for the program's root commander: it gives the recorder settings loaded from copies of
 * the real XML files and keeps what the recorder reports for the tests to read. Commands come in
 * by two ways, one that notes announced files and hands the command on to the base class, and one
 * that notes texts and counts and ends there. One mutex guards all that is collected, while the
 * settings are read and written without it.
 */
#include "recording/RecorderTestRoot.h"

#include "Control/CommandCatalogue.h"
#include "settings/QuorvinSettings.h"

#include <filesystem>

// The XML files must be in the temporary folder before Load() reads them. Working on copies keeps
// the tests away from the source tree.
RecorderTestRoot::RecorderTestRoot() : CommandTarget(nullptr, "GlobalCommander") {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(OSTRIVANE_SOURCE_DIR "/resources"))
        if (entry.path().extension() == ".xml")
            fs::copy_file(entry.path(), fs::path(m_folder.path()) / entry.path().filename());
    m_settings = std::make_unique<settings::QuorvinSettings>(m_folder.path());
    m_settings->Load();
    m_videoFolder = m_folder.path() + "/movies";
    fs::create_directories(m_videoFolder);
}

RecorderTestRoot::~RecorderTestRoot() = default;

void RecorderTestRoot::execCommand(Command* command) {
    if (command->type() == LocalFileNameCmd::kTypeId) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_announced.push_back(static_cast<LocalFileNameCmd*>(command)->fileName);
    }
    // Called with the lock already released, so a command that leads back into this object does
    // not deadlock.
    CommandTarget::execCommand(command);
}

// Nothing is queued for another thread: the command is handled at once in the caller's thread and
// deleted on return, so texts are copied out of it.
void RecorderTestRoot::execCommandInQtThread(std::unique_ptr<Command> owned) {
    Command* command = owned.get();
    std::lock_guard<std::mutex> lock(m_lock);
    switch (command->type()) {
    case ShowStartingProgressCmd::kTypeId:
        m_posted.push_back(static_cast<ShowStartingProgressCmd*>(command)->text.toStdString());
        break;
    case ShowStoppingProgressCmd::kTypeId:
        m_posted.push_back(static_cast<ShowStoppingProgressCmd*>(command)->text.toStdString());
        break;
    case BroadcastStatusMessageCmd::kTypeId:
        // The comparison adds one for status 4 and zero for any other.
        m_recordingFailureLines += static_cast<BroadcastStatusMessageCmd*>(command)->status == 4;
        break;
    case MessageBoxCmd::kTypeId:
        ++m_messageBoxes;
        m_posted.push_back(static_cast<MessageBoxCmd*>(command)->text.toStdString());
        break;
    default:
        break;
    }
}

int RecorderTestRoot::globalIntSetting(const std::string& key, int defaultValue) {
    return m_settings->GetGlobal()->GetItemValue<int>(key, defaultValue);
}

bool RecorderTestRoot::globalBoolSetting(const std::string& key, bool defaultValue) {
    return m_settings->GetGlobal()->GetItemValue<bool>(key, defaultValue);
}

void RecorderTestRoot::setGlobal(const std::string& key, const std::string& value) {
    m_settings->GetGlobal()->SetItemContent(key, value);
}

void RecorderTestRoot::setGeneral(int level, const std::string& key, const std::string& value) {
    m_settings->GetGeneralLevel(level)->SetItemContent(key, value);
}

void RecorderTestRoot::setH264(int level, const std::string& key, const std::string& value) {
    m_settings->GetH264Level(level)->SetItemContent(key, value);
}

// Returns a copy made under the lock, so a test can walk it while the recorder goes on announcing.
std::vector<Mp4FileName> RecorderTestRoot::announcedFiles() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_announced;
}

std::vector<std::string> RecorderTestRoot::postedTexts() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_posted;
}

int RecorderTestRoot::messageBoxes() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messageBoxes;
}

int RecorderTestRoot::recordingFailureLines() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_recordingFailureLines;
}
