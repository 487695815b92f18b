#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The top of a private tree: settings in a temporary folder, posted commands kept. It answers
// the stream-name request of a reconnection as the output chain does (base name, then the attempt
// as four digits), and hands every posted command to `onPosted` when one is set, on the posting
// thread (a scripted monitor answers a lost connection there).
class WriterRoot : public CommandTarget, public RootServices {
public:
    explicit WriterRoot(const std::string& folder)
        : CommandTarget(this, "GlobalCommander"), settings(folder) {
        settings.Load();
    }

    void execCommand(Command* command) override {
        if (auto* request = dynamic_cast<RequestStreamNameCmd*>(command)) {
            char number[16];
            std::snprintf(number, sizeof number, "%04d", request->attempt);
            request->streamName = streamNameBase + number;
            return;
        }
        CommandTarget::execCommand(command);
    }
    void execCommandInQtThread(std::unique_ptr<Command> command) override {
        if (onPosted)
            onPosted(*command);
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

    std::string logsPath() override { return logFolder; }

    settings::QuorvinSettings settings;
    std::string streamNameBase = "writer";
    std::string logFolder;
    std::function<void(Command&)> onPosted;
    std::vector<int> posted;
    std::vector<int> errorCodes;
    std::vector<std::string> progress;

private:
    std::mutex m_mutex;
};
