#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/Event.h"
#include "Control/RootServices.h"
#include "capture/FrameClockTime.h"
#include "capture/FrameGrabberCommander.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A root of its own for the clock: it records what is posted to the GUI thread and answers the
// settings from a table. With answerHandshake set it carries out a posted StartBroadcastFinishedCmd
// at once, as the GUI thread would, so the clock's wait ends.
class ClockTestRoot : public CommandTarget, public RootServices {
public:
    ClockTestRoot() : CommandTarget(this, "GlobalCommander") {}

    void execCommand(Command* command) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            executed.push_back(command->type());
        }
        CommandTarget::execCommand(command);
    }
    void execCommandInQtThread(std::unique_ptr<Command> command) override {
        if (answerHandshake && command->type() == StartBroadcastFinishedCmd::kTypeId)
            execCommand(command.get());
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto* error = dynamic_cast<BroadcastErrorNotifyCmd*>(command.get()))
            errors.push_back(error->m_error_code);
        posted.push_back(command->type());
        m_changed.notify_all();
    }
    // Bounded real wait until `count` commands of the type were posted.
    bool waitPosted(int type, int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return std::count(posted.begin(), posted.end(), type) >= count; });
    }
    int globalIntSetting(const std::string& key, int defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ints.try_emplace(key, defaultValue).first->second;
    }
    bool globalBoolSetting(const std::string& key, bool defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return bools.try_emplace(key, defaultValue).first->second;
    }
    std::string levelName(int level) override { return std::to_string(level); }

    std::vector<int> errorCodes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return errors;
    }
    int postedCount(int type) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count(posted.begin(), posted.end(), type));
    }
    int executedCount(int type) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count(executed.begin(), executed.end(), type));
    }

    bool answerHandshake = true;
    std::map<std::string, int> ints;
    std::map<std::string, bool> bools;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> executed;
    std::vector<int> posted;
    std::vector<int> errors;
};

// Stepped time: a wait moves the reading to its deadline at once. The first step past the horizon
// parks the clock thread until the test lets it go, so a test inspects a finished run.
class SteppedTime : public FrameClockTime {
public:
    double now() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    void startTimer(double ms) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deadline = m_now + ms;
    }
    void waitTimer() override {
        double deadline;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            deadline = m_deadline;
        }
        advanceTo(deadline);
    }
    bool waitFor(Event& event, int timeoutMs) override {
        if (event.Wait(0))
            return true;
        if (duringWait)
            duringWait();
        if (event.Wait(0))
            return true;
        advanceTo(now() + timeoutMs);
        return false;
    }

    // Moves the reading forward (never back); past the horizon, first parks.
    void advanceTo(double t) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (t > m_horizon && !m_released) {
            m_parked = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        }
        if (t > m_now)
            m_now = t;
    }
    void setHorizon(double ms) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_horizon = ms;
    }
    // True once the clock thread has parked (bounded real wait, so a fault fails instead of hanging).
    bool waitParked() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_parked; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    // Runs on the clock thread inside the start handshake, before the wait times out.
    std::function<void()> duringWait;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    double m_now = 1000;
    double m_deadline = 1000;
    double m_horizon = std::numeric_limits<double>::infinity();
    bool m_parked = false;
    bool m_released = false;
};

// What the clock sent on its output pin, in order.
struct SentPacket {
    int32_t kind = 0;
    int32_t code = 0;
    int32_t id = 0;
    double time = 0;
    bool waitForFrame = false;
    double dropFactor = 0;
};

class RecordingSink : public CommandTarget {
public:
    RecordingSink() : CommandTarget(nullptr, "SourceCommander") {}

    void ReceivePacket(Packet* packet, int) override { record(packet); }
    void ReceiveCommandPacket(Packet* packet, int) override { record(packet); }

    std::vector<SentPacket> sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    // Bounded real wait for the count-th packet of this kind and code.
    bool waitFor(int32_t kind, int32_t code, int count = 1) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count_if(m_sent.begin(), m_sent.end(), [&](const SentPacket& p) {
                       return p.kind == kind && p.code == code;
                   }) >= count;
        });
    }

    // Run on the clock thread for every tick, and for the stop copy, after it was recorded.
    std::function<void(const CommandPacket&)> onTick;
    std::function<void()> onStop;

private:
    void record(Packet* packet) {
        SentPacket entry{packet->kind, 0, packet->id, packet->time, false, 0};
        const CommandPacket* command = nullptr;
        if (packet->kind == Packet::CommandPacketKind) {
            command = static_cast<CommandPacket*>(packet);
            entry.code = command->code;
            entry.waitForFrame = command->waitForFrame;
            entry.dropFactor = command->dropFactor;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back(entry);
        }
        m_changed.notify_all();
        if (command && command->code == CommandPacket::FrameTick && onTick)
            onTick(*command);
        if (command && command->code == CommandPacket::Stop && onStop)
            onStop();
        delete packet;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SentPacket> m_sent;
};

// The clock between a test root and a recording sink, on stepped time.
class ClockRig {
public:
    explicit ClockRig(FrameClockStart start = {}) {
        auto stepped = std::make_unique<SteppedTime>();
        time = stepped.get();
        clock = std::make_unique<FrameGrabberCommander>(&root, "FrameGrabberCommander");
        clock->setTime(std::move(stepped));
        clock->setStartSource([this] { return startValues; });
        startValues = start;
        root.addCommandTarget(clock.get());
        root.ConnectTo(*clock, 0, 0);
        clock->ConnectTo(sink, 0, 9);
        clock->initialize();
    }
    ~ClockRig() {
        time->release();
        clock->TerminateThread(false);
        root.Disconnect(0);
        root.removeCommandTarget(clock.get());
    }

    void sendStart() { root.SendPacket(new CommandPacket(CommandPacket::Start), 0); }
    void sendStop() { root.SendPacket(new CommandPacket(CommandPacket::Stop), 0); }
    // Runs until stepped time passes the horizon, then stops the broadcast and waits for the stop
    // copy; answers what was sent.
    std::vector<SentPacket> runUntil(double horizonMs) {
        time->setHorizon(horizonMs);
        sendStart();
        parked = time->waitParked();
        sendStop();
        time->release();
        stopped = root.waitPosted(StopBroadcastFinishedCmd::kTypeId, 1);
        return sink.sent();
    }

    ClockTestRoot root;
    RecordingSink sink;
    SteppedTime* time = nullptr;
    std::unique_ptr<FrameGrabberCommander> clock;
    FrameClockStart startValues;
    bool parked = false;
    bool stopped = false;
};

inline std::vector<SentPacket> ticksOf(const std::vector<SentPacket>& sent) {
    std::vector<SentPacket> ticks;
    for (const SentPacket& p : sent)
        if (p.kind == Packet::CommandPacketKind && p.code == CommandPacket::FrameTick)
            ticks.push_back(p);
    return ticks;
}
