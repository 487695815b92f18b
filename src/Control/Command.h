#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

class CommandTarget;

// A request, notice or query that one component sends to others. Its type id (see the command
// catalogue) names its kind; payload and results live in the subclass's own fields. A command
// handed to CommandTarget::execCommand stays the caller's, and handlers write their answers into
// it; one handed to a scheduler or to the GUI thread belongs to whoever carries it and is deleted
// after its last run.
class Command {
public:
    // How the sender name was stamped.
    enum RouteMarker : int32_t {
        ForwardedByCommander = 0,
        PostedToGuiThread = 1,
    };

    static constexpr int32_t kUnlimitedDepth = INT32_MAX;

    Command() = default;
    virtual ~Command() = default;

    virtual void execute() = 0;
    virtual int type() const = 0;
    virtual const char* typeStr() const { return "Event"; }

    // Runs execute() once (the first call only); then hands the command to its explicit targets.
    void execTargets();
    // Sends the command to these commanders instead of the children of whoever forwards it.
    void AddCommandTarget(const CommandTarget& target);

    // The first forwarder's name, followed by the last forwarder's in square brackets once there
    // was more than one. Valid until the command changes or dies.
    const char* getParentName();

    // One forwarding hop: the first stamp names the sender, later ones the latest forwarder.
    void stamp(const std::string& commanderName, RouteMarker marker = ForwardedByCommander);

    const std::string& senderName() const { return m_senderName; }
    const std::string& subName() const { return m_subName; }
    RouteMarker routeMarker() const { return m_routeMarker; }
    bool isExecuted() const { return m_executed; }
    bool targetsReached() const { return m_targetsReached; }
    const std::vector<CommandTarget*>& targets() const { return m_targets; }
    int32_t remainingDepth() const { return m_remainingDepth; }
    void setRemainingDepth(int32_t depth) { m_remainingDepth = depth; }
    bool isGui() const { return m_isGui; }

protected:
    explicit Command(bool isGui) : m_isGui(isGui) {}

private:
    std::string m_senderName;
    std::string m_subName;
    std::string m_composedName;
    RouteMarker m_routeMarker = ForwardedByCommander;
    bool m_executed = false;
    bool m_targetsReached = false;
    std::vector<CommandTarget*> m_targets;
    int32_t m_reserved = 0;
    int32_t m_remainingDepth = kUnlimitedDepth;
    bool m_isGui = false;
};

// A command that touches windows and so must be handled on the GUI thread.
class GuiCommand : public Command {
public:
    GuiCommand() : Command(true) {}
    ~GuiCommand() override = default;
};
