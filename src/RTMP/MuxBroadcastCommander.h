#pragma once

#include "Control/CommandTarget.h"

#include <array>
#include <atomic>

// The broadcast output: one chain per enabled quality profile (muxer, publisher, recorder) behind
// input pin 0 (encoded video) and input pin 1 (encoded audio). Not threaded: packets arrive on the
// senders' threads. Without a chain in place, packets end here and are counted per input pin.
class MuxBroadcastCommander : public CommandTarget {
public:
    static constexpr int kVideoIn = 0;
    static constexpr int kAudioIn = 1;

    MuxBroadcastCommander(CommandTarget* parent, const char* name);
    ~MuxBroadcastCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;

    // Packets of every kind that arrived on the input pin (0 or 1); 0 for any other pin.
    int receivedCount(int inputPin) const;

private:
    void count(int inputPin);

    std::array<std::atomic<int>, 2> m_received{};
};
