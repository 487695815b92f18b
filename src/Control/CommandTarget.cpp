#include "Control/CommandTarget.h"

#include "Control/Clock.h"
#include "Control/Command.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/RootServices.h"
#include "Control/Semaphore.h"
#include "Control/SystemUtils.h"

#include <cxxabi.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace {

// How long initialize waits for a worker to start and TerminateThread for it to end; tests
// shorten them.
std::atomic<int> threadStartTimeoutMs{CommandTarget::kDefaultThreadStartTimeoutMs};
std::atomic<int> threadEndTimeoutMs{CommandTarget::kDefaultThreadEndTimeoutMs};

std::unique_ptr<Clock>& sharedClock() {
    // Lives until the program ends; destroying commanders leaves it alone.
    static std::unique_ptr<Clock> clock;
    return clock;
}

// Nice values for Qt's thread priorities; raising above normal needs the right to do so.
int niceFor(int priority) {
    switch (priority) {
    case QThread::IdlePriority:
        return 19;
    case QThread::LowestPriority:
        return 10;
    case QThread::LowPriority:
        return 5;
    case QThread::HighPriority:
        return -5;
    case QThread::HighestPriority:
        return -10;
    case QThread::TimeCriticalPriority:
        return -15;
    default:
        return 0;
    }
}

} // namespace

Clock* CommandTarget::m_pClock = nullptr;

void CommandTarget::setThreadTimeouts(int startMs, int endMs) {
    threadStartTimeoutMs.store(startMs);
    threadEndTimeoutMs.store(endMs);
}

CommandTarget::CommandTarget(CommandTarget* parent, const char* name, bool threaded)
    : m_threaded(threaded), m_running(threaded), m_parent(parent),
      m_queueSemaphore(std::make_shared<Semaphore>(0)), m_name(name ? name : "") {
    static std::once_flag clockMade;
    std::call_once(clockMade, [] {
        sharedClock() = std::make_unique<Clock>();
        sharedClock()->start();
        m_pClock = sharedClock().get();
    });
    m_thread.setName(m_name);
}

CommandTarget::~CommandTarget() {
    if (m_thread.isRunning() && !m_thread.isCurrentThread()) {
        // By now the derived part the worker calls into is gone: the subclass's destructor must
        // stop the thread. Joining here is the last resort of a release build.
        DebugLog("CommandTarget::~CommandTarget %s: worker still running when the commander is destroyed",
                 m_name);
        assert(!"a threaded commander stops its worker in its own destructor");
        m_running.store(false);
        m_queueSemaphore->release(1);
        m_thread.wait();
    }
    m_running.store(false);
}

// ---- Command tree -------------------------------------------------------------------------------

// The published copy's answer: 1 with the child, 0 past the last child, -1 when only the lock can
// tell (a change under way, or an index past the copy).
[[gnu::always_inline]] inline int CommandTarget::publishedChildAt(size_t index, CommandTarget*& found) const {
    const uint32_t version = m_childrenVersion.load(std::memory_order_acquire);
    if (version & 1)
        return -1;
    const size_t count = m_publishedChildCount.load(std::memory_order_acquire);
    CommandTarget* const entry = index < std::min(count, kPublishedChildren)
                                     ? m_publishedChildren[index].load(std::memory_order_acquire)
                                     : nullptr;
    if (m_childrenVersion.load(std::memory_order_relaxed) != version)
        return -1;
    if (index >= count)
        return 0;
    if (index >= kPublishedChildren)
        return -1;
    found = entry;
    return 1;
}

// Every command walks the whole tree, one child at a time: the published copy answers without the
// lock while nobody changes the children.
[[gnu::always_inline]] inline bool CommandTarget::childAt(int index, CommandTarget*& found) {
    if (index < 0)
        return false;
    if (const int answer = publishedChildAt(size_t(index), found); answer >= 0)
        return answer != 0;
    return lockedChildAt(size_t(index), found);
}

bool CommandTarget::lockedChildAt(size_t index, CommandTarget*& found) {
    std::lock_guard<Mutex> lock(m_childrenLock);
    if (index >= m_children.size())
        return false;
    found = m_children[index];
    return true;
}

void CommandTarget::initialize() {
    DebugLog("CommandTarget::initialize started, %s", m_name);
    if (m_threaded) {
        DebugLog("CommandTarget::initialize thread initizlization started");
        Semaphore started(0);
        m_thread.setStartedSemaphore(&started);
        CreateThread();
        if (!m_threadStarted.Wait(threadStartTimeoutMs.load()))
            DebugLog("CommandTarget::initialize Starting Thread time out");
        started.acquire();
        m_thread.setStartedSemaphore(nullptr);
        DebugLog("CommandTarget::initialize thread initizlization finished");
    }
    CommandTarget* next = nullptr;
    for (int i = 0; childAt(i, next); ++i) {
        if (!next)
            continue;
        DebugLog("CommandTarget::initialize child, %s", next->name());
        next->initialize();
    }
    DebugLog("CommandTarget::initialize finished, %s", m_name);
    m_initialised.Notify();
}

void CommandTarget::execCommand(Command* command) {
    command->execute();
    // The program quits: its GUI thread answers nothing posted from now on.
    if (command->type() == QuitCmd::kTypeId) {
        if (GuiAnswers* answers = RootServices::guiAnswersOf(this))
            answers->end();
    }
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
    publishChildren();
}

void CommandTarget::removeCommandTarget(CommandTarget* child) {
    std::lock_guard<Mutex> lock(m_childrenLock);
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    publishChildren();
}

// The copy a walk reads without the lock is written as a sequence lock: an odd version while it
// changes, the entries stored with release so that a reader whose acquiring loads see any of them
// also sees the odd version after them. Called under the children lock.
void CommandTarget::publishChildren() {
    const uint32_t version = m_childrenVersion.load(std::memory_order_relaxed);
    m_childrenVersion.store(version + 1, std::memory_order_relaxed);
    const size_t published = std::min(m_children.size(), kPublishedChildren);
    for (size_t i = 0; i < published; ++i)
        m_publishedChildren[i].store(m_children[i], std::memory_order_release);
    m_publishedChildCount.store(m_children.size(), std::memory_order_release);
    m_childrenVersion.store(version + 2, std::memory_order_release);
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

int CommandTarget::beginIterate() {
    std::lock_guard<Mutex> lock(m_childrenLock);
    m_cursor = 0;
    return int(m_children.size());
}

CommandTarget* CommandTarget::nextTarget() {
    CommandTarget* found = nullptr;
    childAt(int(m_cursor), found);
    return found;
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

std::string CommandTarget::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return result;
}

// ---- Scheduler ----------------------------------------------------------------------------------

double CommandTarget::schedulerTime() const {
    return m_pClock->read();
}

int CommandTarget::postCommand(Command* command, double delayMs, double periodMs) {
    assertOnGuiThread("CommandTarget::postCommand");
    auto node = std::make_unique<CommandNode>();
    node->period = periodMs;
    node->nextDue = node->firstDue = schedulerTime() + delayMs;
    node->command.reset(command);
    node->id = m_nextScheduledId++;
    const int id = node->id;
    m_scheduled.push_back(std::move(node));
    return id;
}

bool CommandTarget::removeCommandNode(unsigned int id, bool now) {
    assertOnGuiThread("CommandTarget::removeCommandNode");
    const auto it =
        std::find_if(m_scheduled.begin(), m_scheduled.end(),
                     [id](const std::unique_ptr<CommandNode>& node) { return unsigned(node->id) == id; });
    if (it == m_scheduled.end())
        return false;
    if (!now) {
        (*it)->period = 0;
        return true;
    }
    // A command that removes itself while it runs is deleted once its run has returned.
    if ((*it)->id == m_runningNodeId) {
        m_runningNodeRemoved = true;
        return true;
    }
    m_scheduled.erase(it);
    return true;
}

void CommandTarget::doCommands() {
    assertOnGuiThread("CommandTarget::doCommands");
    for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
        CommandNode& node = **it;
        if (schedulerTime() < node.nextDue) {
            ++it;
            continue;
        }
        m_runningNodeId = node.id;
        m_runningNodeRemoved = false;
        execCommand(node.command.get());
        m_runningNodeId = 0;
        node.nextDue += node.period;
        if (node.period > 0 && !m_runningNodeRemoved)
            ++it;
        else
            it = m_scheduled.erase(it);
    }
}

bool CommandTarget::Tick() {
    doCommands();
    CommandTarget* next = nullptr;
    for (int i = 0; childAt(i, next); ++i) {
        if (next)
            next->Tick();
    }
    return true;
}

// ---- Pins ---------------------------------------------------------------------------------------

void CommandTarget::ConnectTo(CommandTarget& target, int outputPin, int inputPin) {
    if (outputPin < 0) {
        DebugLog("CommandTarget::ConnectTo %s: invalid output pin %d", m_name, outputPin);
        return;
    }
    if (findConnectionById(outputPin))
        Disconnect(outputPin);
    // The target's lock is never taken under this commander's own: two commanders linked both
    // ways are then wired and unwired from either side without a lock-order inversion.
    auto connection = std::make_unique<PinConnection>();
    connection->target = &target;
    connection->inputPin = inputPin;
    connection->outputPin = outputPin;
    connection->queue = target.CreateIncomingConnection(inputPin);
    std::lock_guard<Mutex> lock(m_incomingLock);
    if (size_t(outputPin) >= m_outputPins.size())
        m_outputPins.resize(size_t(outputPin) + 1);
    m_outputPins[size_t(outputPin)] = std::move(connection);
}

void CommandTarget::Disconnect(int outputPin) {
    std::unique_ptr<PinConnection> connection;
    {
        // This commander's worker sends under its incoming lock: once the pin is empty, nothing
        // more goes into the target's queue, which can then go.
        std::lock_guard<Mutex> lock(m_incomingLock);
        if (outputPin < 0 || size_t(outputPin) >= m_outputPins.size())
            return;
        connection = std::move(m_outputPins[size_t(outputPin)]);
    }
    if (connection)
        connection->target->DeleteIncomingConnection(connection->inputPin);
}

PacketQueue* CommandTarget::CreateIncomingConnection(int inputPin) {
    if (!m_threaded)
        return nullptr;
    std::lock_guard<Mutex> lock(m_incomingLock);
    IncomingPinConnection* record = findIncomingConnectionById(inputPin);
    if (!record) {
        auto created = std::make_unique<IncomingPinConnection>();
        created->inputPin = inputPin;
        created->queue = std::make_unique<PacketQueue>(m_queueSemaphore);
        record = created.get();
        m_incoming.push_back(std::move(created));
    }
    ++record->connectionCount;
    return record->queue.get();
}

bool CommandTarget::DeleteIncomingConnection(int inputPin) {
    std::lock_guard<Mutex> lock(m_incomingLock);
    for (auto it = m_incoming.rbegin(); it != m_incoming.rend(); ++it) {
        if ((*it)->inputPin != inputPin)
            continue;
        if (--(*it)->connectionCount > 0)
            return false;
        m_incoming.erase(std::next(it).base());
        return true;
    }
    return false;
}

IncomingPinConnection* CommandTarget::findIncomingConnectionById(int inputPin) {
    std::lock_guard<Mutex> lock(m_incomingLock);
    for (auto it = m_incoming.rbegin(); it != m_incoming.rend(); ++it) {
        if ((*it)->inputPin == inputPin)
            return it->get();
    }
    return nullptr;
}

PinConnection* CommandTarget::findConnectionById(int outputPin) {
    if (outputPin < 0 || size_t(outputPin) >= m_outputPins.size())
        return nullptr;
    return m_outputPins[size_t(outputPin)].get();
}

void CommandTarget::freeIncomingConnections() {
    std::lock_guard<Mutex> lock(m_incomingLock);
    for (auto& record : m_incoming)
        record->queue->Clear();
}

void CommandTarget::SendPacket(Packet* packet, int outputPin) {
    if (!packet)
        return;
    PinConnection* connection = findConnectionById(outputPin);
    if (!connection) {
        delete packet;
        return;
    }
    CommandTarget& target = *connection->target;
    if (target.takesPacketsOnSendersThread()) {
        target.ReceivePacketNotification(packet, connection->inputPin);
        return;
    }
    if (connection->queue) {
        target.ReceivePacketNotification(packet, connection->inputPin);
        connection->queue->Add(packet);
        target.ReceivePacketPostNotification(connection->inputPin);
        return;
    }
    if (packet->kind == Packet::CommandPacketKind)
        target.ReceiveCommandPacketTarget(packet, connection->inputPin);
    else
        target.ReceivePacket(packet, connection->inputPin);
}

void CommandTarget::sendPacketToAll(Packet* packet) {
    // A packet has one owner: handing the same one to a second pin would free it twice. It goes
    // to the first connected pin; the others are named in the log.
    int firstPin = -1;
    for (size_t pin = 0; pin < m_outputPins.size(); ++pin) {
        if (!m_outputPins[pin])
            continue;
        if (firstPin < 0)
            firstPin = int(pin);
        else
            DebugLog("CommandTarget::sendPacketToAll %s: a packet has one owner, output pin %d left out",
                     m_name, int(pin));
    }
    if (firstPin < 0) {
        delete packet;
        return;
    }
    SendPacket(packet, firstPin);
}

void CommandTarget::ReceivePacket(Packet* packet, int) {
    delete packet;
}

// ---- Start and stop counting --------------------------------------------------------------------

void CommandTarget::countCommandPacket(Packet* packet) {
    if (!packet || packet->kind != Packet::CommandPacketKind)
        return;
    // The value each packet moves the counter to decides the hooks, so that two inputs arriving
    // on two threads still run the start hook once and the stop hook once.
    switch (static_cast<CommandPacket*>(packet)->code) {
    case CommandPacket::Start:
        if (m_startCounter.fetch_add(1) + 1 == 1)
            m_startHookDue.store(true);
        break;
    case CommandPacket::Stop:
        if (m_startCounter.fetch_sub(1) - 1 <= 0)
            m_stopHookDue.store(true);
        break;
    default:
        break;
    }
}

void CommandTarget::ReceiveCommandPacketTarget(Packet* packet, int inputPin) {
    // The count and the hook it makes due are one step: a stop counted on one thread cannot run its
    // hook before the start counted just before it on another. The lock is this commander's own and
    // is taken before any lock of the commanders the packet goes on to, so the lock order follows
    // the packet graph.
    std::lock_guard<Mutex> hookLock(m_hookLock);
    countCommandPacket(packet);
    ReceiveCommandPacket(packet, inputPin);
}

void CommandTarget::ReceiveCommandPacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (packet->kind == Packet::CommandPacketKind) {
        switch (static_cast<CommandPacket*>(packet)->code) {
        case CommandPacket::Start:
            DebugLog("%s:: Start Packet (%d)", m_name, m_startCounter.load());
            if (takeStartHook())
                OnStartCommandPacket(packet);
            break;
        case CommandPacket::Stop:
            DebugLog("%s:: Stop Packet (%d)", m_name, m_startCounter.load());
            if (takeStopHook())
                OnStopCommandPacket();
            break;
        default:
            break;
        }
    }
    SendPacket(packet, inputPin);
}

void CommandTarget::OnStartCommandPacket(Packet*) {
    if (m_started.exchange(true))
        DebugLog("%s:OnStartCommandPacket Error Start Without Stop", className());
}

void CommandTarget::OnStopCommandPacket() {
    if (!m_started.exchange(false))
        DebugLog("%s:OnStopCommandPacket Error Stop Without Start", className());
}

// ---- Default hooks ------------------------------------------------------------------------------

void CommandTarget::AddPacket(Packet* packet) {
    delete packet;
}

double CommandTarget::AddDtToAverage(long long) {
    return 0;
}

bool CommandTarget::NeedLog() {
    return false;
}

void CommandTarget::ReceivePacketNotification(Packet*, int) {}

void CommandTarget::ReceivePacketPostNotification(int) {}

// ---- Worker thread ------------------------------------------------------------------------------

void CommandTarget::CreateThread() {
    m_threadEnded.Reset();
    m_thread.setExecutedFunction(&CommandTarget::handler);
    m_thread.start(this);
}

int CommandTarget::handler(void* commander) {
    auto* self = static_cast<CommandTarget*>(commander);
    self->applyThreadPriority();
    return self->ThreadFunction();
}

void CommandTarget::beginThreadLoop() {
    m_threadStarted.Notify();
    m_initialised.Wait(threadStartTimeoutMs.load());
}

void CommandTarget::endThreadLoop() {
    m_threadEnded.Notify();
}

IncomingPinConnection* CommandTarget::incomingConnectionAt(size_t index) {
    return index < m_incoming.size() ? m_incoming[index].get() : nullptr;
}

int CommandTarget::ThreadFunction() {
    beginThreadLoop();
    while (m_running.load()) {
        m_queueSemaphore->acquire();
        std::lock_guard<Mutex> lock(m_incomingLock);
        // Handlers may wire between broadcasts only, so the table does not change under the pass.
        for (size_t i = 0; i < m_incoming.size(); ++i) {
            IncomingPinConnection& record = *m_incoming[i];
            if (Packet* packet = record.queue->FrontPop())
                ReceivePacket(packet, record.inputPin);
        }
    }
    endThreadLoop();
    return 1;
}

void CommandTarget::TerminateThread(bool recursive) {
    if (recursive) {
        CommandTarget* next = nullptr;
        for (int i = 0; childAt(i, next); ++i) {
            if (next)
                next->TerminateThread(true);
        }
    }
    if (!m_threaded || !m_running.exchange(false))
        return;
    if (!m_thread.isRunning()) {
        // No worker was ever started (a tree that was never initialised), or it has ended: there
        // is nothing to wake, and waiting for its end would only run out the time-out.
        m_thread.wait();
        return;
    }
    m_queueSemaphore->release(1);
    const bool ended = m_threadEnded.Wait(threadEndTimeoutMs.load());
    if (m_thread.isCurrentThread())
        return;
    if (!ended) {
        if (m_thread.isRunning())
            DebugLog("CommandTarget::TerminateThread %s: the worker did not end, left running", m_name);
        return;
    }
    // The loop has ended; the thread returns right after it.
    m_thread.wait();
}

void CommandTarget::SetThreadPriority(QThread::Priority priority) {
    m_priority.store(int(priority));
    if (m_thread.isRunning())
        applyThreadPriority();
}

void CommandTarget::applyThreadPriority() {
    const int priority = m_priority.load();
    if (priority == QThread::InheritPriority)
        return;
    const int tid = m_thread.threadId() ? m_thread.threadId() : currentThreadNumber();
    if (setpriority(PRIO_PROCESS, id_t(tid), niceFor(priority)) != 0)
        DebugLog("CommandTarget::SetThreadPriority %s: priority %d refused by the system", m_name, priority);
}
