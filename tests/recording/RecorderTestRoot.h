#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mp4FileName.h"
#include "Control/RootServices.h"
#include "recording/TempFolder.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace settings {
class QuorvinSettings;
}

// A root for the recorders' tests: real settings (the shipped files copied into a private folder),
// the recording folder inside that folder, the first error code as the test sets it, and a record of
// what the recorders announced and posted. Posted commands are kept as text and deleted at once.
class RecorderTestRoot : public CommandTarget, public RootServices {
public:
    RecorderTestRoot();
    ~RecorderTestRoot() override;

    void execCommand(Command* command) override;
    void execCommandInQtThread(std::unique_ptr<Command> command) override;
    int globalIntSetting(const std::string& key, int defaultValue) override;
    bool globalBoolSetting(const std::string& key, bool defaultValue) override;
    std::string levelName(int level) override { return std::to_string(level); }
    settings::QuorvinSettings* settingsRoot() override { return m_settings.get(); }
    int firstErrorCode() override { return m_firstError.load(); }
    std::string GetVideoFolderPath() override { return m_videoFolder; }

    settings::QuorvinSettings& settings() { return *m_settings; }
    // Sets an item of the global section or of a level's "general" or "h264" section.
    void setGlobal(const std::string& key, const std::string& value);
    void setGeneral(int level, const std::string& key, const std::string& value);
    void setH264(int level, const std::string& key, const std::string& value);

    void setFirstError(int code) { m_firstError = code; }
    void setVideoFolder(const std::string& folder) { m_videoFolder = folder; }
    const std::string& videoFolder() const { return m_videoFolder; }

    std::vector<Mp4FileName> announcedFiles();
    std::vector<std::string> postedTexts();
    int messageBoxes();
    // The control bar's "recording failed" status lines posted (BroadcastStatusMessageCmd 4).
    int recordingFailureLines();

private:
    TempFolder m_folder;
    std::unique_ptr<settings::QuorvinSettings> m_settings;
    std::string m_videoFolder;
    std::atomic<int> m_firstError{0};
    std::mutex m_lock;
    std::vector<Mp4FileName> m_announced;
    std::vector<std::string> m_posted;
    int m_messageBoxes = 0;
    int m_recordingFailureLines = 0;
};
