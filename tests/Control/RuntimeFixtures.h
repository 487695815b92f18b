#pragma once

#include "LogCapture.h"

#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/MsgHandler.h"
#include "Control/SystemUtils.h"
#include "Control/VideoFrame.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// The program log of a test, read back by message.
class RuntimeLog : public LogCapture {
public:
    std::vector<std::string> lines() const { return fileLines(); }
    // The messages that contain `text`, in order, without their level word and time stamp.
    std::vector<std::string> matching(const std::string& text) const {
        std::vector<std::string> result;
        for (const std::string& message : messages()) {
            if (message.find(text) != std::string::npos)
                result.push_back(message);
        }
        return result;
    }
    int count(const std::string& text) const { return int(matching(text).size()); }
};

// A video frame that counts its own destruction, to see who deleted what.
class TrackedFrame : public VideoFrame {
public:
    explicit TrackedFrame(int32_t number = 0) {
        id = number;
        live.fetch_add(1);
    }
    ~TrackedFrame() override { live.fetch_sub(1); }
    static inline std::atomic<int> live{0};
};

// A commander that records what reaches it and passes every packet on at output pin 0. The
// threaded variant counts start and stop packets itself, as threaded stages do.
class RelayCommander : public CommandTarget {
public:
    RelayCommander(const char* name, bool threaded) : CommandTarget(nullptr, name, threaded) {}
    ~RelayCommander() override {
        // A worker that never started would keep TerminateThread waiting its full time-out.
        if (m_thread.isRunning())
            TerminateThread(false);
    }

    void ReceivePacket(Packet* packet, int inputPin) override {
        received.fetch_add(1);
        lastThread.store(currentThreadNumber());
        if (packet->kind == Packet::CommandPacketKind) {
            ReceiveCommandPacketTarget(packet, inputPin);
            return;
        }
        SendPacket(packet, 0);
    }
    void OnStartCommandPacket(Packet* startPacket) override {
        startHooks.fetch_add(1);
        CommandTarget::OnStartCommandPacket(startPacket);
    }
    void OnStopCommandPacket() override {
        stopHooks.fetch_add(1);
        CommandTarget::OnStopCommandPacket();
    }

    std::atomic<int> received{0};
    std::atomic<int> startHooks{0};
    std::atomic<int> stopHooks{0};
    std::atomic<int> lastThread{0};
};
