#pragma once

#include "Control/CommandTarget.h"
#include "Control/RateLimitedLog.h"

#include <atomic>
#include <cstdint>
#include <memory>

class VideoFrame;

// Turns the irregular stream of composed frames into one frame per period of the broadcast's
// frame rate, each stamped with its period's time (counter x period, starting at 0). Frames that
// come too slowly are repeated (each repeat marked `repeated`, the first frame of a picture not),
// of frames that fall into one period only the latest is kept. The
// latest frame is held until a later one (or the stop) shows how many periods it fills; a gap of
// more than kMaxDuplicates periods gets that many and the time line skips the rest, so a picture
// never leaves later on the time line than the sound of its moment.
//
// A memory shortage disables the stage until the next start: frames then pass with their own
// time stamps. Not threaded: frames and the start and stop hooks run on the chain's thread; the
// alert may come from any thread and only sets the flag.
class ConstantFrameRate : public CommandTarget {
public:
    // At most this many frames are sent for one incoming frame.
    static constexpr int64_t kMaxDuplicates = 10;

    ConstantFrameRate(CommandTarget* parent, const char* name = "ConstantFrameRateCommander");
    ~ConstantFrameRate() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;
    void execCommand(Command* command) override;

    bool isDisabled() const { return m_disabled.load(); }
    uint64_t frameCounter() const { return m_counter; }

private:
    void fill(std::unique_ptr<VideoFrame> next);
    // `repeated`: the frame shows the picture of the one sent before it.
    void sendFrame(std::unique_ptr<VideoFrame> frame, bool repeated);
    // A copy of the held frame with a buffer of its own; null when no memory came back.
    std::unique_ptr<VideoFrame> copyHeld() const;
    void reportNoMemory();

    int32_t m_duration = 9000;
    int32_t m_timeScale = 90000;
    uint64_t m_counter = 0;
    std::atomic<bool> m_disabled{false};
    std::unique_ptr<VideoFrame> m_held;
    RateLimitedLog m_tooManyLog;
};
