#pragma once

#include "platform/videocapture/DvDeviceController.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A FireWire bus of scripted AV/C devices whose receivers play DV frames from memory: each frame
// of `frameBytes` in turn, on the receiver's own thread, stamped with its number, after the
// scripted leading statuses (a status other than 0 comes without data). Open results and a
// receiver that cannot be made are scripted too.
class DvReplayController : public DvDeviceController {
public:
    struct Script {
        std::vector<Device> devices;
        int openResult = 0;
        bool noReceiver = false;
        std::vector<uint8_t> stream; // whole DV frames one after the other
        size_t frameBytes = 120000;
        std::vector<int> leadingStatuses;
    };
    // What the receivers did, shared by every controller made from one script.
    struct Record {
        std::mutex lock;
        std::condition_variable changed;
        int delivered = 0; // frames and statuses handed to the callback
        size_t openedIndex = size_t(-1);
        int closes = 0;
    };

    DvReplayController(const Script& script, Record& record) : m_script(script), m_record(record) {}

    std::vector<Device> devices() override { return m_script.devices; }
    int openDevice(size_t index) override;
    void closeDevice(size_t index) override;
    std::unique_ptr<Receiver> createReceiver(size_t index, int plug, int dvMode, FrameCallback frame) override;

    // Waits at most 20 s until `count` callbacks were made.
    static bool waitForDelivered(Record& record, int count);

private:
    const Script& m_script;
    Record& m_record;
};
