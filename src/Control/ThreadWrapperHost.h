#pragma once

#include <memory>
#include <string>

class Command;

// What a thread wrapper needs of the root commander besides execCommand: the hand-over of a
// command to the GUI thread, typed reads of the global settings and the names of the quality
// levels. The root commander implements it; a wrapper finds it at the top of its own tree (the
// commander that is its own parent or has none), so it depends on nothing above the runtime.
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
};
