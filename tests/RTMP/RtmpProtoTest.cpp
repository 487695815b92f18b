/*
 * Checks how RtmpProto gathers output in its send buffer and when it transmits. A subclass notes
 * the size of each transmission instead of using a socket, so the batches can be compared
 * directly.
 */
#include "RTMP/RtmpProto.h"

#include "WireBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every transmission instead of sending it.
class RecordingProto : public RtmpProto {
public:
    // The fill level is noted after the base call and before control returns to the caller, while
    // it still gives the size of this batch.
    bool SendBufferedData() override {
        RtmpProto::SendBufferedData();
        transmissions.push_back(m_send_fill);
        return true;
    }
    std::vector<int> transmissions;
};

void queue(RtmpProto& proto, int n) {
    proto.Clean(2);
    Bytes bytes(size_t(n), 0x11);
    proto.Output().CheckFreeSpace(n);
    proto.WriteBuffer(bytes.data(), n);
}

} // namespace

TEST(RtmpProto, SendBatchesIntoTheSendBuffer) {
    struct Case {
        const char* name;
        int bytes;
        bool flush;
        std::vector<int> sent;
        int kept;
    };
    // The send buffer holds 65536 bytes by default, so 70000 bytes cause one full transmission and
    // leave 4464 waiting for the flush.
    const Case cases[] = {
        {"small, buffered", 100, false, {}, 100},
        {"small, flushed", 100, true, {100}, 0},
        {"larger than the send buffer", 70000, false, {65536}, 4464},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProto proto;
        queue(proto, c.bytes);
        EXPECT_TRUE(proto.Send(c.flush));
        EXPECT_EQ(proto.transmissions, c.sent);
        EXPECT_EQ(proto.SendBufferFill(), c.kept);
        EXPECT_TRUE(proto.FlushSendBuffer());
        EXPECT_EQ(proto.SendBufferFill(), 0);
        EXPECT_EQ(proto.BytesSent(), int64_t(c.bytes));
    }
}

TEST(RtmpProto, InitializeAndClean) {
    RecordingProto proto;
    proto.Initialize("127.0.0.1", 1935, 50, 4096);
    // A time-out of 50 is raised to 100.
    EXPECT_EQ(proto.TimeOut(), 100);
    EXPECT_EQ(proto.SendBufferCapacity(), 4096);

    receive(proto.Input(), bytesOf({1, 2, 3}));
    queue(proto, 5);
    proto.Clean(3);
    EXPECT_EQ(proto.Input().Used(), 3);
    proto.Clean(1);
    EXPECT_EQ(proto.Input().Used(), 0);
    EXPECT_EQ(proto.Output().Pos(), 5);

    // With a capacity of 0 nothing is held back: even an unflushed Send transmits its 10 bytes at
    // once.
    proto.Initialize("127.0.0.1", 1935, 2000, 0);
    queue(proto, 10);
    (void)proto.Send(false);
    EXPECT_EQ(proto.transmissions.back(), 10);
}
