#pragma once

#include "Control/Mutex.h"

#include <string>
#include <vector>

class Command;

// The base of every commander. Commanders form a tree: a command handed to one runs there and
// then walks down to every child, depth first, in the order of registration.
//
// Children are read one at a time under the children lock, never across a child's execCommand,
// so handlers may add or remove children while a command walks the tree.
class CommandTarget {
public:
    CommandTarget(CommandTarget* parent, const char* name, bool threaded = false);
    virtual ~CommandTarget();
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;

    // Executes the command here and forwards it to the children (or its explicit targets).
    virtual void execCommand(Command* command);
    virtual void addCommandTarget(const CommandTarget* child);
    virtual void removeCommandTarget(CommandTarget* child);

    const std::string& name() const { return m_name; }
    CommandTarget* parent() const { return m_parent; }
    int childCount();
    CommandTarget* child(int index);

    int m_commander_id = 0;

protected:
    // Enter and leave lines around a handler, as every handling commander writes them.
    void logHandlerEnter(Command* command);
    void logHandlerLeave(Command* command);

private:
    // Reads child `index` under the children lock; false past the last child.
    bool childAt(int index, CommandTarget*& found);

    Mutex m_childrenLock;
    std::vector<CommandTarget*> m_children;
    CommandTarget* m_parent;
    bool m_threaded;
    std::string m_name;
};
