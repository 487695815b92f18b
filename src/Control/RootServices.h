#pragma once

#include "Control/GuiAnswers.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class CaptureManager;
class Command;
class CommandTarget;
class Mutex;
class PacketMemoryAllocator;
class QImage;

namespace settings {
class QuorvinSettings;
}

// What the commanders of the tree reach the root commander for besides execCommand: the hand-over
// of a command to the GUI thread, the settings, translated user texts, the names of the quality
// levels and the commanders that take the queue-size reports. The root commander implements it; a
// commander finds it at the top of its own tree (the commander that is its own parent or has none),
// so the folders below the application depend on nothing above them and tests can build private
// trees with a root of their own.
//
// Any thread calls it: the settings are read on the thread that brings the first start packet,
// the hand-over runs on producer threads and on the wrappers' threads.
class RootServices {
public:
    virtual ~RootServices() = default;

    // The top of the tree `node` belongs to (`node` itself when it has no parent).
    static CommandTarget* topOf(CommandTarget* node);
    // The services of that top, or null when the top does not offer them.
    static RootServices* of(CommandTarget* node);
    // Whether the GUI thread of the tree `node` belongs to still answers; null without a root.
    static GuiAnswers* guiAnswersOf(CommandTarget* node);

    // Ended by the QuitCmd (a QuitCmd passing any commander of the tree ends it), and so by every
    // quit of the program. Every wait for the GUI thread's answer watches it.
    GuiAnswers& guiAnswers() { return m_guiAnswers; }

    // Takes the command and runs it later on the GUI thread, through the root's execCommand.
    virtual void execCommandInQtThread(std::unique_ptr<Command> command) = 0;
    // The global settings; an item that is missing is written with the default, which is returned.
    virtual int globalIntSetting(const std::string& key, int defaultValue) = 0;
    virtual bool globalBoolSetting(const std::string& key, bool defaultValue) = 0;
    // The display name of a quality level, for log lines.
    virtual std::string levelName(int level) = 0;
    // The commanders that handle the queue-size reports (the monitor, the GUI root); a report is
    // executed on the root and then on these, each passing it down its own sub-tree. Empty: the
    // reports walk the whole tree, which costs a fifth and more of a wrapper's throughput. Asked
    // once per broadcast start.
    virtual std::vector<CommandTarget*> queueSizeListeners() { return {}; }
    // The settings root; null when the root keeps none.
    virtual settings::QuorvinSettings* settingsRoot() { return nullptr; }
    // The folder of the program's log files, ending with "/" (empty: the working folder).
    virtual std::string logsPath() { return {}; }
    // A user text through the program's translation, with "||" as a line break.
    virtual QString translate(const char* text) { return QString::fromUtf8(text); }
    // The program's shared packet memory for the frames stages make; null: each frame's own heap.
    virtual PacketMemoryAllocator* packetMemory() { return nullptr; }
    // True when the broadcast records audio (at least one audio input is selected): the output
    // chains then interleave audio with video. Read at each start.
    virtual bool audioRecordEnabled() { return false; }
    // True when the broadcast layout shows the camera; read by the camera stage at each start.
    virtual bool cameraEnabled() { return false; }
    // The program's capture front end, shared by the stages that use devices; null without one.
    virtual std::shared_ptr<CaptureManager> captureManager() { return nullptr; }
    // True while the broadcast runs in game mode: messages go to the game overlay, not to windows.
    virtual bool gameMode() { return false; }
    // Where the broadcast sequence stands, a BroadcastState (0 idle, 2 broadcasting); 0 when the
    // root runs none.
    virtual int broadcastState() { return 0; }
    // The code of the first broadcast error reported since the last start request; 0 when none.
    virtual int firstErrorCode() { return 0; }
    // The recording base folder: "video_save_folder" when set, else the user's movies folder
    // (created), else ".".
    virtual std::string GetVideoFolderPath() { return "."; }
    // The lock that serialises a read of the desktop against a move of the capture region's corner
    // windows; null when the root has none.
    virtual Mutex* desktopCaptureLock() { return nullptr; }
    // The certified-device mark with its caption, plain (66 x 14) or highlighted (66 x 13), built
    // once before any window shows; null when the root has none. GUI thread.
    virtual const QImage* certifiedMark(bool highlighted) {
        (void)highlighted;
        return nullptr;
    }

private:
    GuiAnswers m_guiAnswers;
};
