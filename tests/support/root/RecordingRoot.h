#pragma once

#include "Control/AudioTestRootServices.h"
#include "Control/Command.h"
#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A stand-in for the root commander that records what the tree does through it. It is its own
// parent, as the real root is, so commanders below find it by walking up. Settings are real: the shipped
// default files copied into a private folder.
//
// Executed commands are forwarded down the tree (children answer queries as usual) and recorded by
// type; commands of types named with keepExecuted are also copied, payload and all. Commands handed
// to the GUI thread are kept in order, stamped with the root's clock, and run through the tree only
// when the test calls deliverPosted. The program log goes to the private folder. Any thread may
// execute and post; the recording is locked.
class RecordingRoot : public CommandTarget, public RootServices, public AudioTestRootServices {
public:
    using TimeSource = double (*)();

    RecordingRoot();
    ~RecordingRoot() override;

    void execCommand(Command* command) override;
    void execCommandInQtThread(std::unique_ptr<Command> command) override;
    settings::QuorvinSettings* settingsRoot() override { return m_settings.get(); }
    QString translate(const char* text) override;
    int globalIntSetting(const std::string& key, int defaultValue) override;
    bool globalBoolSetting(const std::string& key, bool defaultValue) override;
    std::string levelName(int level) override { return "Level " + std::to_string(level); }
    // The private folder, where the program log is.
    std::string logsPath() override { return m_folderPath; }
    // Recordings go to the private folder too.
    std::string GetVideoFolderPath() override { return m_folderPath; }
    bool audioRecordEnabled() override { return m_audioRecord.load(); }
    void setAudioRecordEnabled(bool enabled) { m_audioRecord = enabled; }
    Mutex* desktopCaptureLock() override { return &m_desktopCaptureLock; }
    bool gameMode() override { return m_gameMode.load(); }
    void setGameMode(bool enabled) { m_gameMode = enabled; }
    bool cameraEnabled() override { return m_cameraEnabled.load(); }
    int broadcastState() override { return m_broadcastState.load(); }
    void setBroadcastState(int state) { m_broadcastState = state; }
    void setCameraEnabled(bool enabled) { m_cameraEnabled = enabled; }
    bool changeBroadcastState(int expected, int desired) override {
        return m_broadcastState.compare_exchange_strong(expected, desired);
    }
    void checkSourceEnables() override {}
    void multiQualityPrepareForStart() override {}
    void multiQualityRestoreAfterStop() override {}
    std::shared_ptr<CaptureManager> captureManager() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_captureManager;
    }
    void setCaptureManager(std::shared_ptr<CaptureManager> manager) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_captureManager = std::move(manager);
    }

    settings::QuorvinSettings& settings() { return *m_settings; }
    void setGlobal(const std::string& key, const std::string& value);
    const std::string& folder() const { return m_folderPath; }
    // The clock that stamps posted commands.
    void setTimeSource(TimeSource now) { m_now = now; }

    // Copies every executed command of type T from now on.
    template <typename T> void keepExecuted() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cloners[T::kTypeId] = [](const Command& command) -> std::unique_ptr<Command> {
            return std::make_unique<T>(static_cast<const T&>(command));
        };
    }
    template <typename T> std::vector<T> executed() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<T> result;
        for (const auto& kept : m_keptExecuted) {
            if (kept->type() == T::kTypeId)
                result.push_back(static_cast<const T&>(*kept));
        }
        return result;
    }
    int executedCount(int type) const;

    struct Posted {
        double time;
        std::shared_ptr<Command> command;
    };
    std::vector<Posted> posted() const;
    template <typename T> std::vector<T> postedOf() const {
        std::vector<T> result;
        for (const Posted& entry : posted()) {
            if (entry.command->type() == T::kTypeId)
                result.push_back(static_cast<const T&>(*entry.command));
        }
        return result;
    }
    int postedCount(int type) const;
    // The error codes of the posted BroadcastErrorNotifyCmds, in order.
    std::vector<int> postedErrorCodes() const;
    // Runs the posted commands not yet delivered through execCommand, on the caller's thread.
    void deliverPosted();
    // Forgets what was executed and posted so far.
    void clearRecords();

    // The program log, opened in the private folder while the root lives.
    std::string logText() const;
    int logCount(const std::string& text) const;

private:
    QTemporaryDir m_folder;
    std::string m_folderPath;
    std::unique_ptr<settings::QuorvinSettings> m_settings;
    TimeSource m_now;
    std::atomic<bool> m_audioRecord{true};
    std::atomic<bool> m_gameMode{false};
    std::atomic<bool> m_cameraEnabled{true};
    std::atomic<int> m_broadcastState{0};
    std::shared_ptr<CaptureManager> m_captureManager;
    Mutex m_desktopCaptureLock;

    mutable std::mutex m_mutex;
    std::map<int, std::function<std::unique_ptr<Command>(const Command&)>> m_cloners;
    std::vector<int> m_executedTypes;
    std::vector<std::unique_ptr<Command>> m_keptExecuted;
    std::vector<Posted> m_posted;
    size_t m_delivered = 0;
};
