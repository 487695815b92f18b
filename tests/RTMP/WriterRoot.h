#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The top of a private tree: settings in a temporary folder, posted commands kept.
class WriterRoot : public CommandTarget, public RootServices {
public:
    explicit WriterRoot(const std::string& folder)
        : CommandTarget(this, "GlobalCommander"), settings(folder) {
        settings.Load();
    }

    void execCommandInQtThread(std::unique_ptr<Command> command) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        posted.push_back(command->type());
        if (auto* error = dynamic_cast<BroadcastErrorNotifyCmd*>(command.get()))
            errorCodes.push_back(error->m_error_code);
        if (auto* text = dynamic_cast<ShowStartingProgressCmd*>(command.get()))
            progress.push_back(text->text.toStdString());
    }
    int globalIntSetting(const std::string& key, int value) override {
        return settings.GetGlobal()->GetItemValue<int>(key, value);
    }
    bool globalBoolSetting(const std::string& key, bool value) override {
        return settings.GetGlobal()->GetItemValue<bool>(key, value);
    }
    std::string levelName(int level) override { return std::to_string(level); }
    settings::QuorvinSettings* settingsRoot() override { return &settings; }

    settings::QuorvinSettings settings;
    std::vector<int> posted;
    std::vector<int> errorCodes;
    std::vector<std::string> progress;

private:
    std::mutex m_mutex;
};
