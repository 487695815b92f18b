/*
 * Exercises RtmpIoStream as a bare byte buffer, without a network. Each test calls Initialize with
 * a capacity, writes or receives bytes, and then checks the contents together with Pos, Used, Size
 * and Error. Writing moves Pos, while reading is bounded by Used, so a test that reads back its
 * own output first copies Pos into Used and rewinds. The tests cover chunk continuation bytes,
 * big-endian values, growth, compaction and the table of last chunk headers.
 */
#include "RTMP/RtmpIoStream.h"

#include "LogCapture.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

namespace {

// The multiplier is odd, so the values repeat only after 256 bytes: index 0 gives 1 and index 128
// gives 129 (897 modulo 256). Neighbouring 128-byte blocks therefore differ, and a shifted or
// repeated block shows up in a comparison.
Bytes pattern(int n) {
    Bytes body = Bytes(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        body[size_t(i)] = uint8_t(i * 7 + 1);
    return body;
}

} // namespace

TEST(RtmpIoStream, ContinuationBytesAreInsertedAfterEveryChunkAndSkippedOnReading) {
    struct Case {
        const char* name;
        int length;
        int continuations;
    };
    // A continuation byte goes in front of the first byte of each further block of 128. 300 bytes
    // cross the marks at 128 and 256, while 256 bytes cross only the one at 128, because nothing
    // follows the last byte.
    const Case cases[] = {{"300 bytes", 300, 2}, {"exactly two chunks", 256, 1}, {"one short chunk", 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = pattern(c.length);
        RtmpIoStream out;
        out.Initialize(1024);
        out.SetCheckByteCode(0xC5);
        out.StartCheckByte();
        ASSERT_EQ(out.WriteBuffer(body.data(), c.length), 0);
        EXPECT_EQ(out.CheckedBytes(), c.continuations);
        ASSERT_EQ(out.Pos(), c.length + c.continuations);

        Bytes expected;
        for (int i = 0; i < c.length; ++i) {
            if (i > 0 && i % 128 == 0)
                expected.push_back(0xC5);
            expected.push_back(body[size_t(i)]);
        }
        EXPECT_EQ(written(out), expected);

        RtmpIoStream in;
        in.Initialize(1024);
        receive(in, expected);
        in.SetCheckByteCode(0);
        in.StartCheckByte();
        Bytes back;
        for (int i = 0; i < c.length; ++i)
            back.push_back(in.ReadByte());
        EXPECT_EQ(back, body);
        EXPECT_EQ(in.Error(), 0);
        // The reader starts with code 0 and picks up 0xC5 from the marker it skips. Without a
        // continuation there is no marker to learn from.
        if (c.continuations > 0) {
            EXPECT_EQ(in.CheckByteCode(), 0xC5);
        }
    }
}

TEST(RtmpIoStream, ByteWritesInContinuationModeMatchBlockWrites) {
    const Bytes body = pattern(300);
    RtmpIoStream block, single;
    block.Initialize(1024);
    single.Initialize(1024);
    block.StartCheckByte();
    single.StartCheckByte();
    block.WriteBuffer(body.data(), 300);
    for (uint8_t b : body)
        single.WriteByte(b);
    EXPECT_EQ(written(block), written(single));
}

TEST(RtmpIoStream, FailedWriteSetsAStickyErrorFlag) {
    RtmpIoStream s;
    s.Initialize(8);
    // Four bytes from position 5 would end at 9, past the capacity of 8.
    s.SetPos(5);
    EXPECT_EQ(s.WriteFlashInt4(0x01020304), 1);
    EXPECT_EQ(s.Error(), 1);
    s.Clean();
    EXPECT_EQ(s.Error(), 1);
    EXPECT_EQ(s.Pos(), 0);
}

TEST(RtmpIoStream, BigEndianValuesRoundTrip) {
    RtmpIoStream s;
    s.Initialize(64);
    ASSERT_EQ(s.WriteFlashWord(0x1234) | s.WriteFlashInt3(0xABCDEF) | s.WriteFlashInt4(0xDEADBEEF) |
                  s.WriteFlashDouble(-2.5),
              0);
    EXPECT_EQ(Bytes(s.Buffer(), s.Buffer() + 9),
              bytesOf({0x12, 0x34, 0xAB, 0xCD, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF}));
    s.SetUsed(s.Pos());
    s.SetPos(0);
    EXPECT_EQ(s.ReadFlashWord(), 0x1234);
    EXPECT_EQ(s.ReadFlashInt3(), 0xABCDEF);
    EXPECT_EQ(s.ReadFlashInt4(), 0xDEADBEEFu);
    EXPECT_EQ(s.ReadFlashDouble(), -2.5);
    EXPECT_EQ(s.Error(), 0);
    // The values took 2 + 3 + 4 + 8 = 17 bytes, and Used was set to that. The next read fails at
    // Used, although the buffer holds 64, and yields 0 with the error set.
    EXPECT_EQ(s.ReadByte(), 0);
    EXPECT_EQ(s.Error(), 1);
}

TEST(RtmpIoStream, ClearOldBufMovesTheUnreadBytesToTheStart) {
    RtmpIoStream s;
    s.Initialize(64);
    receive(s, pattern(25));
    s.SetPos(10);
    EXPECT_EQ(s.clear_old_buf(), 15);
    EXPECT_EQ(s.Pos(), 0);
    EXPECT_EQ(s.Used(), 15);
    EXPECT_EQ(s.Buffer()[0], pattern(25)[10]);
    // With the position already at 0 there is nothing to drop, so a second call keeps the same 15
    // bytes.
    EXPECT_EQ(s.clear_old_buf(), 15);
}

TEST(RtmpIoStream, GrowthKeepsTheData) {
    RtmpIoStream s;
    s.Initialize(16536);
    receive(s, pattern(16500));
    s.IncreaseSize(s.Size());
    EXPECT_EQ(s.Size(), 33073);
    EXPECT_EQ(Bytes(s.Buffer(), s.Buffer() + 16500), pattern(16500));

    RtmpIoStream out;
    out.Initialize(100);
    out.SetPos(50);
    out.CheckFreeSpace(10000);
    // The new size is the position, the requested space, an eighth of that request (10000 / 8 =
    // 1250) and 3 bytes more: 11303.
    EXPECT_EQ(out.Size(), 50 + 10000 + 1250 + 2 + 1);
}

TEST(RtmpIoStream, DeleteByteAndSwap) {
    RtmpIoStream s;
    s.Initialize(8);
    receive(s, bytesOf({1, 2, 3}));
    EXPECT_EQ(s.DelleteByte(2), 1);
    EXPECT_EQ(s.Used(), 2);
    EXPECT_EQ(s.DelleteByte(0), 1);
    EXPECT_EQ(s.Buffer()[0], 2);
    EXPECT_EQ(s.DelleteByte(5), 0);
    EXPECT_EQ(s.Error(), 1);

    int id = 1;
    RtmpIoStream::buffer_swap(&id, 4);
    EXPECT_EQ(id, 0x01000000);
}

TEST(RtmpIoStream, HeaderTableOverflowsIntoEntryZeroWithALogLine) {
    LogCapture log;
    RtmpIoStream s;
    // Each id stores ten times itself as its timestamp, so a later lookup shows which entry
    // answered. The loop fills the table, and the id after it finds no room.
    for (int id = 2; id < 2 + RtmpIoStream::kHeaderTableSize; ++id)
        s.set_last_header(0, id, id * 10, 100, 0, 9, 9, 1, id);
    s.set_last_header(1, 99, 7, 8, 0, 8, 8, 0, 99);
    EXPECT_TRUE(log.contains("ERROR TO SET RTMP HEADER 99"));

    int form, id, timestamp, length, offset, kind, streamId;
    uint8_t type;
    s.get_last_header(form, id, timestamp, length, offset, type, kind, streamId, 1000);
    EXPECT_TRUE(log.contains("ERROR TO GET RTMP HEADER 1000"));
    EXPECT_EQ(id, 99);
    EXPECT_EQ(timestamp, 7);
    s.get_last_header(form, id, timestamp, length, offset, type, kind, streamId, 30);
    EXPECT_EQ(timestamp, 300);
}
