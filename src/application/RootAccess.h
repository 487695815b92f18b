#pragma once

#include <QString>

#include <string>

class Command;
class CommandTarget;

namespace settings {
class QuorvinSettings;
}

// What the stages below the root reach the root for: the synchronous way into the tree, the way
// onto the GUI thread and the settings root. The root implements it and publishes itself here while
// it is being built, so the children's constructors can already use it. The libraries of the
// stages include this header only; they never link the application library, which sits above them.
//
// Threads: the pointer is written on the GUI thread before any worker exists and cleared after the
// workers have ended, so readers on worker threads see a stable value.
class RootAccess {
public:
    // The published root, or null before the root is built and after it is gone.
    static RootAccess* instance() { return s_instance; }

    // Executes the command through the root on the caller's thread; the command stays the caller's.
    virtual void execCommand(Command* command) = 0;
    // Hands a command made with new to the GUI thread; it runs there later and is deleted after.
    virtual void execCommandInQtThread(Command* command) = 0;
    virtual settings::QuorvinSettings* settingsRoot() = 0;
    // A user text through the program's translation, with "||" as a line break.
    virtual QString translate(const char* text) = 0;
    // The root as a commander, for stages that address it as a tree node.
    virtual CommandTarget* rootCommander() = 0;
    // The code of the first error reported since the last start request; 0 when none.
    virtual int firstErrorCode() = 0;
    // The recording base folder: "video_save_folder" when set, else the user's movies folder
    // (created), else ".".
    virtual std::string GetVideoFolderPath() = 0;

protected:
    RootAccess() = default;
    virtual ~RootAccess() = default;
    static void publish(RootAccess* root) { s_instance = root; }

private:
    static inline RootAccess* s_instance = nullptr;
};
