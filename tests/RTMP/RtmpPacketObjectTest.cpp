/*
 * Checks the exact bytes that RTMP messages become on the wire. A message gets its chunk stream
 * id, type and body, then either writes itself into an RtmpIoStream with WriteFull or is passed to
 * the serialize helper. The results are compared with headers spelled out by hand, and the
 * refusals are checked by return code. The last test covers which kind CreateByType picks for a
 * message type.
 */
#include "RTMP/RtmpPacketObject.h"
#include "RTMP/RtmpPacketObjectChunkSize.h"
#include "RTMP/RtmpPacketObjectVideo.h"

#include "WireBytes.h"

#include <gtest/gtest.h>

TEST(RtmpPacketObject, MultiChunkVideoMessageIsWrittenWithContinuationBytes) {
    Bytes body(10000);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i);
    RtmpPacketObjectVideo video;
    video.m_chunk_stream_id = 6;
    video.m_type = 9;
    video.m_timestamp = 40;
    video.m_stream_id = 1;
    // The swap makes stream id 1 appear as 01 00 00 00 at the end of the header, since RTMP sends
    // this one field in little-endian order.
    RtmpIoStream::buffer_swap(&video.m_stream_id, 4);
    video.SetBorrowedBody(body.data(), 10000);
    video.m_length = 10000;

    RtmpIoStream out;
    out.Initialize(128);
    // With chunks of 4096 the body splits into 4096 + 4096 + 1808 bytes, which needs two
    // continuation bytes. Each is 0xC6: form 3 in the top two bits and chunk stream 6 below. The
    // stream starts at 128 bytes, so it also has to grow while writing.
    out.SetCheckByteMax(4096);
    ASSERT_EQ(video.WriteFull(&out), 0);
    const Bytes header = bytesOf({0x06, 0x00, 0x00, 0x28, 0x00, 0x27, 0x10, 0x09, 0x01, 0x00, 0x00, 0x00});
    const Bytes expected = header + Bytes(body.begin(), body.begin() + 4096) + bytesOf({0xC6}) +
                           Bytes(body.begin() + 4096, body.begin() + 8192) + bytesOf({0xC6}) +
                           Bytes(body.begin() + 8192, body.end());
    EXPECT_EQ(written(out), expected);
    EXPECT_EQ(video.m_length, 10000);
}

TEST(RtmpPacketObject, SetChunkSizeMessage) {
    RtmpPacketObjectChunkSize message(4096);
    message.m_chunk_stream_id = 2;
    message.m_type = 1;
    EXPECT_EQ(serialize(message), bytesOf({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x10, 0x00}));
}

TEST(RtmpPacketObject, BasicHeaderForms) {
    struct Case {
        int id;
        int form;
        Bytes expected;
    };
    // Ids up to 63 share one byte with the form: form 1 and id 8 give 0x48. From 64 to 319 the low
    // bits are 0 and a second byte holds the id minus 64. Above that the low bits are 1 and two
    // bytes follow, low byte first: 364 - 64 = 300 = 0x012C, written 2C 01.
    const Case cases[] = {
        {2, 0, bytesOf({0x02})},
        {8, 1, bytesOf({0x48})},
        {63, 3, bytesOf({0xFF})},
        {64, 3, bytesOf({0xC0, 0x00})},
        {319, 3, bytesOf({0xC0, 0xFF})},
        {320, 3, bytesOf({0xC1, 0x00, 0x01})},
        {300 + 64, 3, bytesOf({0xC1, 0x2C, 0x01})},
        {65599, 3, bytesOf({0xC1, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RtmpPacketObject message;
        message.m_chunk_stream_id = c.id;
        message.m_header_form = c.form;
        RtmpIoStream out;
        out.Initialize(64);
        ASSERT_EQ(message.write_header(&out), 0);
        EXPECT_EQ(Bytes(out.Buffer(), out.Buffer() + c.expected.size()), c.expected);
    }
    // In the low six bits 0 and 1 announce the longer forms, so they can't be ids. 65600 - 64 =
    // 65536 no longer fits in two bytes. The refusal must come before anything is written, hence
    // the position check.
    for (int id : {0, 1, 65600, 70000}) {
        SCOPED_TRACE(id);
        RtmpPacketObject message;
        message.m_chunk_stream_id = id;
        RtmpIoStream out;
        out.Initialize(64);
        EXPECT_EQ(message.write_header(&out), 2);
        EXPECT_EQ(message.m_error, 2);
        EXPECT_EQ(out.Pos(), 0);
    }
}

TEST(RtmpPacketObject, BodyThatDoesNotFitIsAnError) {
    Bytes body(100);
    RtmpPacketObjectVideo video;
    video.m_chunk_stream_id = 6;
    video.m_type = 9;
    video.SetBorrowedBody(body.data(), 100);
    video.m_length = 200;
    RtmpIoStream out;
    out.Initialize(1024);
    EXPECT_NE(video.WriteFull(&out), 0);
}

TEST(RtmpPacketObject, MultiChunkBodyOnALongChunkStreamIdIsRefused) {
    Bytes body(300);
    RtmpPacketObjectVideo video;
    // Id 64 needs a two-byte basic header, which a single continuation byte can't express. With
    // the default chunk of 128 a body of 300 bytes needs continuations and is refused, while 100
    // bytes fit in one chunk and pass.
    video.m_chunk_stream_id = 64;
    video.m_type = 9;
    video.SetBorrowedBody(body.data(), 300);
    RtmpIoStream out;
    out.Initialize(1024);
    EXPECT_EQ(video.WriteFull(&out), 2);
    video.SetBorrowedBody(body.data(), 100);
    RtmpIoStream one;
    one.Initialize(1024);
    EXPECT_EQ(video.WriteFull(&one), 0);
}

TEST(RtmpPacketObject, FactoryByType) {
    // Type 22 stands for the types without a kind of their own, which come back as 255.
    const std::pair<int, int> kinds[] = {{1, 1}, {3, 3},   {4, 4},   {5, 5},   {8, 8},
                                         {9, 9}, {18, 18}, {20, 20}, {22, 255}};
    for (auto [type, kind] : kinds) {
        SCOPED_TRACE(type);
        EXPECT_EQ(RtmpPacketObject::CreateByType(type)->m_kind, kind);
    }
}
