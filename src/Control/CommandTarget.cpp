#include "Control/CommandTarget.h"

#include "Control/Command.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/SystemUtils.h"

#include <algorithm>
#include <mutex>

CommandTarget::CommandTarget(CommandTarget* parent, const char* name, bool threaded)
    : m_parent(parent), m_threaded(threaded), m_name(name ? name : "") {}

CommandTarget::~CommandTarget() = default;

void CommandTarget::execCommand(Command* command) {
    command->execute();
    const int32_t depth = command->remainingDepth();
    if (depth < 0)
        return;
    command->setRemainingDepth(depth - 1);
    if (command->targets().empty() || command->targetsReached()) {
        CommandTarget* next = nullptr;
        for (int i = 0; childAt(i, next); ++i) {
            if (!next)
                continue;
            command->stamp(m_name);
            next->execCommand(command);
        }
    } else {
        command->execTargets();
    }
    command->setRemainingDepth(depth);
}

void CommandTarget::addCommandTarget(const CommandTarget* child) {
    std::lock_guard<Mutex> lock(m_childrenLock);
    m_children.push_back(const_cast<CommandTarget*>(child));
}

void CommandTarget::removeCommandTarget(CommandTarget* child) {
    std::lock_guard<Mutex> lock(m_childrenLock);
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
}

int CommandTarget::childCount() {
    std::lock_guard<Mutex> lock(m_childrenLock);
    return int(m_children.size());
}

CommandTarget* CommandTarget::child(int index) {
    CommandTarget* found = nullptr;
    childAt(index, found);
    return found;
}

bool CommandTarget::childAt(int index, CommandTarget*& found) {
    std::lock_guard<Mutex> lock(m_childrenLock);
    if (index < 0 || size_t(index) >= m_children.size())
        return false;
    found = m_children[size_t(index)];
    return true;
}

void CommandTarget::logHandlerEnter(Command* command) {
    const char* format = command->routeMarker() == Command::PostedToGuiThread
                             ? "execCommandInQtThread(%s) \"%s\" to \"%s\" enter (thread: %d %d)"
                             : "execCommand(%s) \"%s\" to \"%s\" enter (thread: %d %d)";
    DebugLog(format, command->typeStr(), command->getParentName(), m_name, currentThreadNumber(),
             isGuiThread() ? 1 : 0);
}

void CommandTarget::logHandlerLeave(Command* command) {
    const char* format = command->routeMarker() == Command::PostedToGuiThread
                             ? "execCommandInQtThread(%s) \"%s\" to \"%s\" leave (thread: %d %d)"
                             : "execCommand(%s) \"%s\" to \"%s\" leave (thread: %d %d)";
    DebugLog(format, command->typeStr(), command->getParentName(), m_name, currentThreadNumber(),
             isGuiThread() ? 1 : 0);
}
