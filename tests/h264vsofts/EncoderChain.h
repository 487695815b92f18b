#pragma once

#include "EncoderTestRoot.h"
#include "support/QueuesTaken.h"
#include "StreamSink.h"

#include "Control/CommandPacket.h"
#include "Control/ThreadWrapperCommander.h"

#include <memory>

// One encoder behind its real thread wrapper, as the fan-out builds it: root -> "EncoderCommander"
// -> wrapper and encoder; a producer feeds the wrapper's pin (0 for video, 1 for audio) and the
// encoder's output 0 reaches the sink.
template <typename Encoder> struct EncoderChain {
    EncoderChain(EncoderTestRoot& root, int wrapperKind, int lane)
        : owner(&root, "EncoderCommander"), wrapper(&owner, "EncoderThreadWrapperCommander", true),
          encoder(&owner, Encoder::staticName()), lane(lane) {
        root.addCommandTarget(&owner);
        owner.addCommandTarget(&wrapper);
        owner.addCommandTarget(&encoder);
        wrapper.m_commander_id = wrapperKind;
        producer.ConnectTo(wrapper, lane, lane);
        wrapper.ConnectTo(encoder, lane, 0);
        encoder.ConnectTo(sink, 0, 0);
        encoder.initialize();
        wrapper.initialize();
    }
    ~EncoderChain() { wrapper.TerminateThread(false); }

    void start(int profileId) {
        auto* packet = new CommandPacket(CommandPacket::Start);
        packet->profileId = profileId;
        producer.SendPacket(packet, lane);
    }
    // Once the wrapper has taken what was sent, which the stop would overtake.
    void stop() {
        queuesTaken(owner);
        producer.SendPacket(new CommandPacket(CommandPacket::Stop), lane);
    }
    void send(Packet* packet) { producer.SendPacket(packet, lane); }

    CommandTarget owner;
    ThreadWrapperCommander wrapper;
    Encoder encoder;
    StreamSink sink;
    CommandTarget producer{nullptr, "producer"};
    int lane;
};
