/*
 * Plays scripted statuses and DV frames from memory into a frame callback. The controller gives
 * its receivers references to its own script and record, so both must outlive the controller and
 * the receivers. Each receiver counts a callback in the record once it has returned, and
 * waitForDelivered blocks on that count from the test's thread.
 */
#include "support/videocapture/DvReplayController.h"

#include <atomic>
#include <chrono>

namespace {

class ReplayReceiver : public DvDeviceController::Receiver {
public:
    ReplayReceiver(const DvReplayController::Script& script, DvReplayController::Record& record,
                   DvDeviceController::FrameCallback frame)
        : m_script(script), m_record(record), m_frame(std::move(frame)) {}
    ~ReplayReceiver() override { stop(); }

    void start() override {
        // A thread that has played to its end is still joinable, so a second start does nothing
        // until stop has joined it. After that, play begins again at the first status.
        if (m_thread.joinable())
            return;
        m_running = true;
        m_thread = std::thread([this] { play(); });
    }
    void stop() override {
        // Cleared before the join so that play ends after the callback it is in. The callback
        // itself must not call stop, as a thread cannot join itself.
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void counted() {
        std::lock_guard<std::mutex> lock(m_record.lock);
        ++m_record.delivered;
        m_record.changed.notify_all();
    }
    void play() {
        for (int status : m_script.leadingStatuses) {
            if (!m_running.load())
                return;
            m_frame(status, nullptr, 0, 0);
            counted();
        }
        // A trailing partial frame is not played: 250000 bytes at 120000 a frame give 2 frames. A
        // frame size of 0 gives none.
        const size_t frames = m_script.frameBytes ? m_script.stream.size() / m_script.frameBytes : 0;
        for (size_t i = 0; i < frames && m_running.load(); ++i) {
            m_frame(0, m_script.stream.data() + i * m_script.frameBytes, int(m_script.frameBytes), uint32_t(i));
            counted();
        }
    }

    const DvReplayController::Script& m_script;
    DvReplayController::Record& m_record;
    DvDeviceController::FrameCallback m_frame;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace

int DvReplayController::openDevice(size_t index) {
    std::lock_guard<std::mutex> lock(m_record.lock);
    m_record.openedIndex = index;
    return m_script.openResult;
}

void DvReplayController::closeDevice(size_t) {
    std::lock_guard<std::mutex> lock(m_record.lock);
    ++m_record.closes;
}

std::unique_ptr<DvDeviceController::Receiver> DvReplayController::createReceiver(size_t, int, int,
                                                                                   FrameCallback frame) {
    if (m_script.noReceiver)
        return nullptr;
    return std::make_unique<ReplayReceiver>(m_script, m_record, std::move(frame));
}

bool DvReplayController::waitForDelivered(Record& record, int count) {
    std::unique_lock<std::mutex> lock(record.lock);
    // The count runs over the record's whole life, so callbacks made before this call are
    // included.
    return record.changed.wait_for(lock, std::chrono::seconds(20), [&] { return record.delivered >= count; });
}
