#include "Commanders/ConstantFrameRate.h"

#include "Commanders/BroadcastFrameRate.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"

#include <cstring>

ConstantFrameRate::ConstantFrameRate(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

ConstantFrameRate::~ConstantFrameRate() = default;

void ConstantFrameRate::ReceivePacket(Packet* packet, int inputPin) {
    if (packet->kind != Packet::VideoFrameKind) {
        SendPacket(packet, inputPin);
        return;
    }
    std::unique_ptr<VideoFrame> frame(static_cast<VideoFrame*>(packet));
    if (m_disabled.load()) {
        SendPacket(frame.release(), 0);
        return;
    }
    if (!m_held) {
        m_held = std::move(frame);
        return;
    }
    fill(std::move(frame));
}

void ConstantFrameRate::fill(std::unique_ptr<VideoFrame> next) {
    const double index = double(m_timeScale) * next->time / (double(m_duration) * 1000.0) + 0.5;
    // A time stamp far off the time line (or not a number) cannot name a period; keep the newest.
    if (!(index > -9.0e18 && index < 9.0e18)) {
        m_held = std::move(next);
        return;
    }
    const int64_t period = int64_t(index);
    int64_t due = period - int64_t(m_counter);
    if (due <= 0) {
        m_held = std::move(next);
        return;
    }
    // A long gap is not filled: the held frame is repeated kMaxDuplicates times and the time line
    // skips to the new frame's period, so the pictures keep the time of the sound that goes with them.
    const bool skip = due > kMaxDuplicates;
    if (skip) {
        m_tooManyLog.log("ConstantFrameRate:: a gap of %d periods: %d sent, the time line skips the rest",
                         int32_t(due), int32_t(kMaxDuplicates));
        due = kMaxDuplicates;
    }
    // The held picture fills `due` periods: the first frame shows it anew, the others repeat it.
    for (int64_t copy = 1; copy < due; ++copy) {
        std::unique_ptr<VideoFrame> repeated = copyHeld();
        if (!repeated) {
            reportNoMemory();
            return; // the new frame goes, the held one stays
        }
        sendFrame(std::move(repeated), copy > 1);
    }
    sendFrame(std::move(m_held), due > 1);
    if (skip)
        m_counter = uint64_t(period);
    m_held = std::move(next);
}

void ConstantFrameRate::sendFrame(std::unique_ptr<VideoFrame> frame, bool repeated) {
    frame->repeated = repeated;
    frame->time = double(m_counter) * 1000.0 * double(m_duration) / double(m_timeScale);
    ++m_counter;
    SendPacket(frame.release(), 0);
}

std::unique_ptr<VideoFrame> ConstantFrameRate::copyHeld() const {
    auto copy = std::make_unique<VideoFrame>();
    copy->copyHeaderFrom(*m_held);
    if (m_held->length == 0)
        return copy;
    if (!copy->allocate(m_held->length, nullptr))
        return nullptr;
    std::memcpy(copy->data, m_held->data, m_held->length);
    return copy;
}

void ConstantFrameRate::reportNoMemory() {
    DebugLog("ConstantFrameRate:: *** NO Memory!!");
    if (RootServices* root = RootServices::of(this)) {
        auto alert = std::make_unique<MemoryShortageAlertCmd>();
        alert->m_level = 3;
        root->execCommandInQtThread(std::move(alert));
    }
}

void ConstantFrameRate::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("ConstantFrameRate::onStartBroadcast");
    m_counter = 0;
    m_disabled.store(false);
    const BroadcastFrameRate rate = BroadcastFrameRate::read(this);
    if (rate.duration > 0 && rate.timeScale > 0) {
        m_duration = rate.duration;
        m_timeScale = rate.timeScale;
    } else {
        DebugLog("ConstantFrameRate:: invalid frame rate %d/%d, keeping %d/%d", rate.duration, rate.timeScale,
                 m_duration, m_timeScale);
    }
    DebugLog("ConstantFrameRate:: Fps(%.2f), FrameDuration(%ld) TimeScale(%ld)",
             double(m_timeScale) / m_duration, long(m_duration), long(m_timeScale));
    m_held.reset();
    CommandTarget::OnStartCommandPacket(startPacket);
}

void ConstantFrameRate::OnStopCommandPacket() {
    if (!m_disabled.load() && m_held)
        sendFrame(std::move(m_held), false);
    CommandTarget::OnStopCommandPacket();
}

void ConstantFrameRate::execCommand(Command* command) {
    // The alert stops here: this stage is a leaf of the tree.
    if (command->type() == MemoryShortageAlertCmd::kTypeId) {
        m_disabled.store(true);
        DebugLog("ConstantFrameRate: *** Disabled!! Memory Problem");
    }
}
