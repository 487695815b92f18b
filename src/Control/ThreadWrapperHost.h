#pragma once

#include <memory>
#include <string>
#include <vector>

class Command;
class CommandTarget;

// What a thread wrapper needs of the root commander besides execCommand: the hand-over of a
// command to the GUI thread, typed reads of the global settings, the names of the quality levels
// and the commanders that take its queue-size reports. The root commander implements it; a wrapper finds it
// at the top of its own tree (the commander that is its own parent or has none), so it depends on nothing
// above the runtime.
//
// Any thread calls it: the settings are read on the thread that brings the first start packet,
// the hand-over runs on producer threads and on the wrapper's thread.
class ThreadWrapperHost {
public:
    virtual ~ThreadWrapperHost() = default;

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
};
