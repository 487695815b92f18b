#include "Control/Command.h"

#include "Control/CommandTarget.h"

void Command::execTargets() {
    if (!m_executed) {
        execute();
        m_executed = true;
    }
    if (m_targets.empty())
        return;
    m_targetsReached = true;
    // The handlers may add targets while we walk; index rather than iterate.
    for (size_t i = 0; i < m_targets.size(); ++i)
        m_targets[i]->execCommand(this);
}

void Command::AddCommandTarget(const CommandTarget& target) {
    // Targets are called, never owned; the catalogue's interface hands them over as const.
    m_targets.push_back(const_cast<CommandTarget*>(&target));
}

const char* Command::getParentName() {
    if (m_subName.empty())
        return m_senderName.c_str();
    m_composedName = m_senderName + "[" + m_subName + "]";
    return m_composedName.c_str();
}

void Command::stamp(const std::string& commanderName, RouteMarker marker) {
    if (m_senderName.empty()) {
        m_senderName = commanderName;
        m_routeMarker = marker;
        return;
    }
    m_subName = commanderName;
}
