/*
 * Builds a small command tree and packet chain around a real ThreadWrapperCommander, with
 * recorders at both ends. Packets go from the producer through the wrapper's queues to
 * RecordingStage, which notes and deletes them on the wrapper's thread; commands and reports go to
 * FakeRoot, which can be called from the test's thread and the wrapper's. Each recorder guards its
 * lists with its own mutex, hands out copies and wakes waiting tests through a condition variable.
 * Ids, settings, hooks and listeners are to be in place before packets flow, and start() comes
 * last where exact queue sizes matter.
 */
#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"
#include "Control/SystemUtils.h"
#include "Control/ThreadWrapperCommander.h"
#include "Control/VideoFrame.h"
#include "support/Gate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// A stand-in for the root commander: its own parent, as the real one is. It records every command
// executed on it (and forwards it down the tree), keeps what was handed to the GUI thread, and
// answers the settings from a table.
class FakeRoot : public CommandTarget, public RootServices {
public:
    FakeRoot() : CommandTarget(this, "GlobalCommander") {}

    // Records under the lock, but runs the hook and forwards after releasing it. Both can lead
    // back into this object, for instance to read a setting, and the mutex is not recursive.
    void execCommand(Command* command) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_executed.push_back(command->type());
            // All four size reports go into one list, in order of execution. Those with a single
            // figure leave the second size and the profile at 0.
            if (auto* muxer = dynamic_cast<NotifyAudioVideoMuxerQueueSizeCmd*>(command))
                m_queueSizes.push_back(
                    {muxer->type(), muxer->videoQueueSize, muxer->audioQueueSize, muxer->profileIndex});
            if (auto* video = dynamic_cast<NotifyVideoEncoderQueueSizeCmd*>(command))
                m_queueSizes.push_back({video->type(), video->queueSize, 0, 0});
            if (auto* audio = dynamic_cast<NotifyAudioEncoderQueueSizeCmd*>(command))
                m_queueSizes.push_back({audio->type(), audio->queueSize, 0, 0});
            if (auto* processor = dynamic_cast<NotifyProcessorQueueSizeCmd*>(command))
                m_queueSizes.push_back({processor->type(), processor->queueSize, 0, 0});
            // Stored as a copy, because the command belongs to the caller and may be gone after
            // this call.
            if (auto* text = dynamic_cast<DisplayTextCmd*>(command))
                m_displayed.push_back(*text);
            if (command->type() == ForceResetCommanderOnStuckCmd::kTypeId)
                hook = onForceReset;
        }
        // Waiters are woken before the hook and the forwarding, so a test that waits for a command
        // may go on while these are still running.
        m_changed.notify_all();
        if (hook)
            hook();
        CommandTarget::execCommand(command);
    }

    // Takes ownership and keeps the command without executing it; tests look at what was posted
    // through postedErrorCodes and postedDrops.
    void execCommandInQtThread(std::unique_ptr<Command> command) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_posted.push_back(std::move(command));
        }
        m_changed.notify_all();
    }
    int globalIntSetting(const std::string& key, int defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first question fixes the value: a key asked with default 5 is stored as 5, and a
        // later question with default 9 still gets 5. setSetting overwrites it at any time.
        return m_ints.try_emplace(key, defaultValue).first->second;
    }
    bool globalBoolSetting(const std::string& key, bool defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bools.try_emplace(key, defaultValue).first->second;
    }
    std::string levelName(int level) override { return "Level " + std::to_string(level); }
    std::vector<CommandTarget*> queueSizeListeners() override { return listeners; }

    // The type of the argument picks the overload and with it the table. A switch must be passed
    // as a bool: a plain 1 would land among the ints, where globalBoolSetting does not look.
    void setSetting(const std::string& key, int value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ints[key] = value;
    }
    void setSetting(const std::string& key, bool value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bools[key] = value;
    }

    // Counts from the construction of the root; nothing resets it between steps of a test.
    int executedCount(int type) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int count = 0;
        for (int executed : m_executed)
            count += executed == type ? 1 : 0;
        return count;
    }
    struct QueueSizeNotice {
        int type;
        int first;
        int second;
        int profile;
        // Lets whole vectors of notices be compared with EXPECT_EQ.
        bool operator==(const QueueSizeNotice&) const = default;
    };
    std::vector<QueueSizeNotice> queueSizes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queueSizes;
    }
    struct Displayed {
        QString text;
        int line;
        uint32_t colour;
        int32_t background;
    };
    std::vector<Displayed> displayed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Displayed> result;
        for (const DisplayTextCmd& text : m_displayed)
            result.push_back({text.text, text.line, text.textColour, text.backgroundColour});
        return result;
    }
    std::vector<int> postedErrorCodes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> codes;
        for (const auto& command : m_posted) {
            if (auto* error = dynamic_cast<BroadcastErrorNotifyCmd*>(command.get()))
                codes.push_back(error->m_error_code);
        }
        return codes;
    }
    std::vector<NotifyMuxerInternetDropCmd> postedDrops() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<NotifyMuxerInternetDropCmd> drops;
        for (const auto& command : m_posted) {
            if (auto* drop = dynamic_cast<NotifyMuxerInternetDropCmd*>(command.get())) {
                // Builds a new command and copies these four figures, since the posted one stays
                // owned by m_posted. Other fields keep their defaults.
                drops.emplace_back();
                drops.back().droppedVideoFrames = drop->droppedVideoFrames;
                drops.back().droppedAudioFrames = drop->droppedAudioFrames;
                drops.back().droppedMs = drop->droppedMs;
                drops.back().dropPercent = drop->dropPercent;
            }
        }
        return drops;
    }
    // Waits until `type` was executed `count` times; false after timeoutMs.
    bool waitForExecuted(int type, int count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is checked before sleeping, so executions that happened before the call
        // count too.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            int seen = 0;
            for (int executed : m_executed)
                seen += executed == type ? 1 : 0;
            return seen >= count;
        });
    }

    // Runs on the thread that executes a ForceResetCommanderOnStuckCmd. Set before packets flow.
    std::function<void()> onForceReset;
    // What queueSizeListeners answers. Set before packets flow.
    std::vector<CommandTarget*> listeners;

private:
    // Guards the containers below. The two public members above are written without it, which is
    // why they have to be set before packets flow.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_executed;
    std::vector<QueueSizeNotice> m_queueSizes;
    std::vector<DisplayTextCmd> m_displayed;
    std::vector<std::unique_ptr<Command>> m_posted;
    std::map<std::string, int> m_ints;
    std::map<std::string, bool> m_bools;
};

// The stage behind a wrapper, on the wrapper's thread: records what reaches it and deletes it.
// It can hold the first media packet or the first command packet at a gate.
class RecordingStage : public CommandTarget {
public:
    RecordingStage() : CommandTarget(nullptr, "stage") {}

    struct Arrival {
        int kind;
        double time;
        int pin;
        int queueSize;
        int wrapperId;
        int32_t id;
        int32_t code;
    };

    // Recorded before it is held or deleted: a held packet already counts as an arrival, and the
    // record keeps values, not the packet.
    void ReceivePacket(Packet* packet, int inputPin) override {
        record(packet, inputPin, 0);
        // The exchange clears the flag as it reads it, so one packet is held and those after it
        // pass.
        if (holdMedia.exchange(false))
            holdAt(mediaGate);
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int inputPin) override {
        // The cast is unchecked: whatever arrives through this method has to be a CommandPacket.
        record(packet, inputPin, static_cast<CommandPacket*>(packet)->code);
        if (holdCommands.exchange(false))
            holdAt(commandGate);
        delete packet;
    }

    std::vector<Arrival> arrivals() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrivals;
    }
    int count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_arrivals.size());
    }
    bool waitForCount(int count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return int(m_arrivals.size()) >= count; });
    }
    bool waitUntilHeld(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // m_held is not cleared when the gate opens, so this tells of the first hold of a stage
        // only.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_held; });
    }
    // Whether a command packet with this id has reached the stage.
    bool sawCommand(int32_t id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commandIds.count(id) > 0;
    }
    // Remains 0 until something has arrived.
    int threadOfLastArrival() const { return m_lastThread.load(); }

    std::atomic<bool> holdMedia{false};
    std::atomic<bool> holdCommands{false};
    Gate mediaGate;
    Gate commandGate;

private:
    void record(Packet* packet, int inputPin, int32_t code) {
        // Stored before the arrival is added, so a test that has waited for the count reads the
        // number of the thread that delivered it.
        m_lastThread.store(currentThreadNumber());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_arrivals.push_back({packet->kind, packet->time, inputPin, packet->queueSize, packet->wrapperId,
                                  packet->id, code});
            if (packet->kind == Packet::CommandPacketKind)
                m_commandIds.insert(packet->id);
        }
        m_changed.notify_all();
    }
    // Announces the hold and then blocks outside the lock. If the lock were kept, arrivals() and
    // the waits would block together with the held thread.
    void holdAt(Gate& gate) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = true;
        }
        m_changed.notify_all();
        gate.pass();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Arrival> m_arrivals;
    std::unordered_set<int32_t> m_commandIds;
    bool m_held = false;
    std::atomic<int> m_lastThread{0};
};

// The caller owns the frame until it is handed to SendPacket; at the end of the chain the stage
// deletes it.
inline VideoFrame* videoAt(double time, int32_t id = 0) {
    auto* frame = new VideoFrame;
    frame->time = time;
    frame->id = id;
    return frame;
}

inline AudioFrame* audioAt(double time) {
    auto* frame = new AudioFrame;
    frame->time = time;
    return frame;
}

// A program clock the test moves by hand.
inline std::atomic<double> g_testNow{1000.0};
// A plain function, so that its address can be given to setTimeSource. The value behind it carries
// over from test to test; move it relative to what it holds.
inline double testNow() {
    return g_testNow.load();
}

// The usual rig: root -> "EncoderCommander" -> wrapper, a producer on the wrapper's pins 0 and 1
// and a recording stage behind output pins 0 and 1. The wrapper's thread starts with start().
struct WrapperRig {
    explicit WrapperRig(int wrapperId, bool twoInputs = true)
        : owner(&root, "EncoderCommander"), wrapper(&owner, "wrapper", twoInputs) {
        // The constructors name the parents; these calls add the links downwards, by which a
        // command given to the root reaches the wrapper.
        root.addCommandTarget(&owner);
        owner.addCommandTarget(&wrapper);
        // Set before the first packet and before start(), as the id decides which reports,
        // thinning and error codes a test will see.
        wrapper.m_commander_id = wrapperId;
        producer.ConnectTo(wrapper, 0, 0);
        if (twoInputs)
            producer.ConnectTo(wrapper, 1, 1);
        // Both outputs lead to one stage, each on the input pin of the same number, so the pin of
        // an arrival tells which output it left by. This holds with a single input as well.
        wrapper.ConnectTo(stage, 0, 0);
        wrapper.ConnectTo(stage, 1, 1);
    }
    // A failed test may leave the stage held; the wrapper's thread must be able to end.
    ~WrapperRig() {
        // This body runs before any member is destroyed, so a thread blocked at a gate is released
        // before the wrapper's destructor runs.
        stage.mediaGate.open();
        stage.commandGate.open();
    }
    void start() { wrapper.initialize(); }
    // The result is used without a check, so the pin must be connected; pin 1 exists only with two
    // inputs.
    int queueSize(int pin) { return wrapper.findIncomingConnectionById(pin)->queue->Size(); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // wrapper goes while the stage, the owner and the root that its thread uses still exist.
    FakeRoot root;
    CommandTarget owner;
    RecordingStage stage;
    CommandTarget producer{nullptr, "producer"};
    ThreadWrapperCommander wrapper;
};
