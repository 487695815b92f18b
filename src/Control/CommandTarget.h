#pragma once

#include "Control/CommandNode.h"
#include "Control/Event.h"
#include "Control/IncomingPinConnection.h"
#include "Control/Mutex.h"
#include "Control/PinConnection.h"
#include "Control/Thread.h"

#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class Clock;
class Command;
class Packet;
class Semaphore;

// The base of every commander. Commanders form a tree: a command handed to one runs there and
// then walks down to every child, depth first, in the order of registration. Commands can also be
// scheduled by delay and period; they run when the idle Tick walks the tree.
//
// Besides the tree, commanders form a graph of numbered pins through which packets flow. A
// threaded commander has a worker thread and one PacketQueue per connected input pin; senders
// append and wake the worker, which hands one packet of each queue per pass to ReceivePacket. A
// commander without a thread receives packets by a direct call on the sender's thread. Start and
// stop CommandPackets are counted: the start hook runs at the first start, the stop hook at the
// last stop, whatever threads they arrive on, in the order they were counted.
//
// Threads: the tree, the wiring and the scheduler are used on the GUI thread (the wiring before the
// workers run or between broadcasts); execCommand runs on whichever thread calls it; packets arrive
// on the senders' threads or on the worker. Children are read one at a time (from a copy published
// for readers without the lock, or under the children lock), never across a child's execCommand, so
// handlers may add or remove children while a command walks the tree. The worker holds the
// incoming lock across each pass of ReceivePacket calls.
// Lock order: this commander's incoming lock, then a target's incoming lock, then a queue lock.
//
// A threaded commander must be stopped with TerminateThread before it is destroyed: every threaded
// subclass does so in its own destructor, while the members its worker uses still exist.
class CommandTarget {
public:
    static constexpr int kDefaultThreadStartTimeoutMs = 1000;
    static constexpr int kDefaultThreadEndTimeoutMs = 5000;
    // How long initialize waits for a worker to start and TerminateThread for it to end, for
    // every commander; tests shorten them.
    static void setThreadTimeouts(int startMs, int endMs);

    CommandTarget(CommandTarget* parent, const char* name, bool threaded = false);
    virtual ~CommandTarget();
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;

    // Starts the worker (threaded commanders), then initialises every child in order.
    virtual void initialize();
    // Executes the command here and forwards it to the children (or its explicit targets).
    virtual void execCommand(Command* command);
    // Schedules `command` (taking ownership) to run after `delayMs`, then every `periodMs` when that
    // is positive. Answers the id that removeCommandNode takes. GUI thread only.
    virtual int postCommand(Command* command, double delayMs, double periodMs);
    // now: deletes the scheduled command at once; otherwise it runs once more when due. False
    // when no node has that id.
    virtual bool removeCommandNode(unsigned int id, bool now);
    virtual void addCommandTarget(const CommandTarget* child);
    virtual void removeCommandTarget(CommandTarget* child);
    // Runs the due scheduled commands here, then ticks every child.
    virtual bool Tick();
    // Runs every scheduled command that is due; a periodic one at most once per call.
    virtual void doCommands();

    // Joins an output pin to an input pin of `target`. An output pin holds one connection: a pin
    // already connected is disconnected first.
    virtual void ConnectTo(CommandTarget& target, int outputPin, int inputPin);
    virtual void Disconnect(int outputPin);
    // Delivers the packet connected to the output pin: queued for a threaded target, handed over
    // directly otherwise, deleted when the pin is not connected. The packet is no longer the
    // caller's either way.
    virtual void SendPacket(Packet* packet, int outputPin);
    // The commander's packet handling: it owns the packet and forwards or deletes it. Concrete
    // commanders override it; this default deletes the packet.
    virtual void ReceivePacket(Packet* packet, int inputPin);
    // Logs a start or stop packet, runs the matching hook when it is due and passes the packet on
    // at the output pin that has the number of the input pin.
    virtual void ReceiveCommandPacket(Packet* packet, int inputPin);
    virtual void OnStopCommandPacket();
    virtual void OnStartCommandPacket(Packet* startPacket);
    // What capture devices feed; the receiver owns the packet. This default deletes it.
    virtual void AddPacket(Packet* packet);
    virtual double AddDtToAverage(long long dt);
    virtual bool NeedLog();
    // Called on the sender's thread just before the packet is queued for this commander (the
    // hook must leave the packet alone) and just after. A commander that takes its packets on the
    // sender's thread (takesPacketsOnSendersThread) is handed every packet here instead, and owns
    // it from then on; the post notification does not follow.
    virtual void ReceivePacketNotification(Packet* packet, int inputPin);
    virtual void ReceivePacketPostNotification(int inputPin);
    // The worker loop.
    virtual int ThreadFunction();

    // Counts a start or stop packet, then calls ReceiveCommandPacket.
    void ReceiveCommandPacketTarget(Packet* packet, int inputPin);
    // The target side of ConnectTo: the input pin's queue (created on first use), or null for a
    // commander without a thread.
    PacketQueue* CreateIncomingConnection(int inputPin);
    // The target side of Disconnect; at the last connection the queue and its packets go. True
    // when the record was removed.
    bool DeleteIncomingConnection(int inputPin);
    IncomingPinConnection* findIncomingConnectionById(int inputPin);
    PinConnection* findConnectionById(int outputPin);
    // Deletes every packet waiting in every input queue; the queues stay connected.
    void freeIncomingConnections();
    // Sends the packet on the first connected output pin (a packet has one owner; further connected
    // pins are named in the log); deletes it when no pin is connected.
    void sendPacketToAll(Packet* packet);
    // Stops the worker (children first when recursive). Waits up to the end time-out (5000 ms
    // unless set) for the loop to end.
    void TerminateThread(bool recursive);
    void CreateThread();
    void SetThreadPriority(QThread::Priority priority);
    static int handler(void* commander);

    int beginIterate();
    CommandTarget* nextTarget();

    void trackCommand(Command*) {}
    void trackEndCommand() {}
    void trackTick() {}
    void trackEndTick() {}
    void lastExecutedCommandTree(std::string&) {}

    const std::string& name() const { return m_name; }
    CommandTarget* parent() const { return m_parent; }
    int childCount();
    CommandTarget* child(int index);
    bool isThreaded() const { return m_threaded; }
    // True when SendPacket hands every packet for this commander to ReceivePacketNotification on
    // the sender's thread and queues nothing, although the commander has a worker of its own.
    bool takesPacketsOnSendersThread() const { return m_takesPacketsOnSendersThread; }
    bool isRunning() const { return m_running.load(); }
    // True while the worker thread of a threaded commander has not returned; any thread.
    bool isWorkerRunning() const { return m_thread.isRunning(); }
    // Start packets received minus stop packets received.
    int startCounter() const { return m_startCounter.load(); }
    bool isStarted() const { return m_started.load(); }
    // The class name of the concrete commander, for log lines.
    std::string className() const;
    int scheduledCount() const { return int(m_scheduled.size()); }

    // The time base of the scheduler, shared by every commander and made by the first one.
    static Clock* m_pClock;

    int m_commander_id = 0;

protected:
    // Enter and leave lines around a handler, as every handling commander writes them.
    void logHandlerEnter(Command* command);
    void logHandlerLeave(Command* command);
    // Moves the start counter for a start or stop packet and notes when a hook is due.
    void countCommandPacket(Packet* packet);
    // True once per due hook: the first start, the last stop.
    bool takeStartHook() { return m_startHookDue.exchange(false); }
    bool takeStopHook() { return m_stopHookDue.exchange(false); }
    // Held across counting a start or stop packet and running the hook it makes due, for commanders
    // that count packets on their own path.
    Mutex& hookLock() { return m_hookLock; }

    // For commanders that replace the worker loop: the start hand-shake (signals the start, then
    // waits up to 1000 ms for initialize to finish), the semaphore every append releases, the
    // incoming records in table order (the caller holds the incoming lock; null past the last)
    // and the end signal TerminateThread waits for.
    void beginThreadLoop();
    void endThreadLoop();
    Semaphore& queueSemaphore() { return *m_queueSemaphore; }
    // Set in the constructor, before any connection: senders read it without a lock.
    void setTakesPacketsOnSendersThread(bool on) { m_takesPacketsOnSendersThread = on; }
    IncomingPinConnection* incomingConnectionAt(size_t index);

    Thread m_thread;
    Mutex m_incomingLock;

private:
    // Reads child `index`; false past the last child. Lock-free for the first children while no
    // other thread changes them, under the children lock otherwise.
    bool childAt(int index, CommandTarget*& found);
    int publishedChildAt(size_t index, CommandTarget*& found) const;
    bool lockedChildAt(size_t index, CommandTarget*& found);
    void publishChildren();
    double schedulerTime() const;
    void applyThreadPriority();

    const bool m_threaded;
    bool m_takesPacketsOnSendersThread = false;
    std::atomic<bool> m_running;
    Event m_threadStarted;
    Event m_initialised;
    Mutex m_childrenLock;
    // Held across counting a start or stop packet and running its hook (ReceiveCommandPacketTarget).
    Mutex m_hookLock;
    std::atomic<int> m_startCounter{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_startHookDue{false};
    std::atomic<bool> m_stopHookDue{false};
    std::vector<CommandTarget*> m_children;
    // The first children and the count, as childAt reads them without the lock.
    static constexpr size_t kPublishedChildren = 16;
    std::atomic<uint32_t> m_childrenVersion{0};
    std::atomic<size_t> m_publishedChildCount{0};
    std::array<std::atomic<CommandTarget*>, kPublishedChildren> m_publishedChildren{};
    CommandTarget* m_parent;
    size_t m_cursor = 0;

    // Scheduler state: GUI thread only.
    std::list<std::unique_ptr<CommandNode>> m_scheduled;
    int m_nextScheduledId = 1;
    int m_runningNodeId = 0;
    bool m_runningNodeRemoved = false;

    // Wiring: changed only while no packets flow.
    std::vector<std::unique_ptr<PinConnection>> m_outputPins;
    std::vector<std::unique_ptr<IncomingPinConnection>> m_incoming;

    std::shared_ptr<Semaphore> m_queueSemaphore;
    Event m_threadEnded;
    std::atomic<int> m_priority{QThread::InheritPriority};
    std::string m_name;
};
