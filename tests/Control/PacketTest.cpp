/*
 * Pins down who owns a packet's buffer and what its fields hold after construction, sizing and
 * copying. Packets are created in inner scopes so that their destructors run in mid-test, and the
 * buffer's return is then read from a recording allocator or from a pool's free blocks. An
 * allocator must therefore be declared before the packets that borrow it. Other tests compare
 * defaults, lookup tables and copied headers field by field, and a death test covers writing to a
 * shared buffer.
 */
#include "Control/AudioFrame.h"
#include "Control/CommandPacket.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/PacketWrites.h"
#include "Control/VideoFrame.h"

#include <gtest/gtest.h>

namespace {

// A heap source that notes what comes back to it.
class RecordingAllocator : public PacketMemoryAllocator {
public:
    void ReleaseMemory(char* data) override {
        released.push_back(data);
        // Noting the pointer is not enough: the base class still has to do the actual release, or
        // the buffer would leak.
        PacketMemoryAllocator::ReleaseMemory(data);
    }
    std::vector<char*> released;
};

TEST(PacketTest, DestructionGivesTheBufferBackWhereItCameFrom) {
    // External buffer: untouched (ASan would report a double free or a bad free otherwise).
    char external[16] = {};
    {
        VideoFrame frame;
        frame.data = external;
        frame.length = sizeof external;
        frame.externalBuffer = true;
    }

    // No allocator: delete[] (a leak or mismatch would fail under ASan).
    {
        AudioFrame frame;
        frame.data = new char[32];
        frame.length = 32;
    }

    // A borrowed allocator gets the buffer back and survives.
    RecordingAllocator source;
    // Kept outside the scope because the packet is gone by the time the returned pointer is
    // compared.
    char* handedOut = nullptr;
    {
        Packet packet;
        packet.allocate(100, &source);
        handedOut = packet.data;
        EXPECT_FALSE(packet.ownsAllocator());
        EXPECT_EQ(packet.length, 100u);
    }
    ASSERT_EQ(source.released.size(), 1u);
    EXPECT_EQ(source.released[0], handedOut);

    // The shared pools: the buffer goes back to the pool that served it, which reuses it.
    GlobalMemoryAllocator pools;
    char* pooled = nullptr;
    {
        VideoFrame frame;
        ASSERT_TRUE(frame.allocate(1000, &pools));
        // The pool is chosen by size: 1000 bytes come from pool 10, while the 4096 bytes in the
        // AudioCopy test come from pool 13. As 4096 is 2 to the power 12, the index is not simply
        // the exponent of the smallest power of two that holds the request.
        EXPECT_EQ(frame.allocator, &pools.pool(10));
        pooled = frame.data;
    }
    EXPECT_EQ(pools.pool(10).freeBlockCount(), 1);
    EXPECT_EQ(pools.AllocateMemory(1000).data, pooled);
    // This block was taken without a packet to own it, so it has to be given back by hand.
    pools.pool(10).ReleaseMemory(pooled);
}

TEST(PacketTest, AllocateWithoutSharedMemoryMakesAPrivateSource) {
    VideoFrame frame;
    ASSERT_TRUE(frame.allocate(64, nullptr));
    EXPECT_TRUE(frame.ownsAllocator());
    EXPECT_NE(frame.allocator, nullptr);
    // Giving it a new buffer releases the old one and its private source first.
    ASSERT_TRUE(frame.allocate(128, nullptr));
    EXPECT_EQ(frame.length, 128u);
}

TEST(PacketTest, DefaultsOfEveryKind) {
    const CommandPacket start(CommandPacket::Start);
    EXPECT_EQ(start.kind, Packet::CommandPacketKind);
    EXPECT_STREQ(start.kindName, "CommandPacket");
    EXPECT_EQ(start.code, 2);
    EXPECT_EQ(start.profileId, 10);
    EXPECT_TRUE(start.unscaled);
    EXPECT_FALSE(start.waitForFrame);
    EXPECT_FALSE(start.takeNewest);
    EXPECT_EQ(start.reservedIndex, -1);
    EXPECT_EQ(start.wrapperId, -1);

    const VideoFrame video;
    EXPECT_EQ(video.kind, Packet::VideoFrameKind);
    EXPECT_STREQ(video.kindName, "VideoFrame");
    EXPECT_EQ(video.ippSize, 0);
    EXPECT_FALSE(video.qtKeyFrame);

    const AudioFrame audio;
    EXPECT_EQ(audio.kind, Packet::AudioFrameKind);
    EXPECT_EQ(audio.sampleFormat, SampleFormat::Invalid);
    EXPECT_EQ(audio.gain, 1.0);

    const Packet plain;
    EXPECT_STREQ(plain.kindName, "Unknown packet");

    // The caller owns the packet; the first argument becomes its id, and its length is 1 although
    // no allocator was passed.
    std::unique_ptr<Packet> sync(Packet::createSyncPacket(42, nullptr));
    EXPECT_EQ(sync->kind, Packet::SyncPacketKind);
    EXPECT_STREQ(sync->kindName, "Sync Packet");
    EXPECT_EQ(sync->id, 42);
    EXPECT_EQ(sync->length, 1u);
}

TEST(PacketTest, AspectClass) {
    struct Case {
        // Expected is 1 for 4:3 (640x480, 320x240), 2 for 16:9 (1280x720, 1920x1080) and 0 for the
        // other two: 720x576 is 5:4, and a height of 0 gives no ratio at all.
        int width, height, expected;
    } cases[] = {{640, 480, 1}, {1280, 720, 2}, {720, 576, 0}, {1920, 1080, 2}, {320, 240, 1}, {100, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        VideoFrame frame;
        frame.setSize(c.width, c.height);
        EXPECT_EQ(frame.aspectClass, c.expected);
    }
}

TEST(PacketTest, FormatNames) {
    struct Case {
        int format;
        const char* processing;
        const char* stored;
        int bits;
    } cases[] = {
        {0, "None", "UNKNOWN_FORMAT", 0},
        {1, "RGB24", "BGR24", 24},
        {2, "RGB32", "BGRA32", 32},
        {3, "ARGB32", "ARGB32", 0},
        {4, "BGR32", "UNKNOWN_FORMAT", 32},
        {5, "YUV12", "UNKNOWN_FORMAT", 12},
        {6, "UYVY", "UYVY", 16},
        {7, "Unknown", "YUVU", 0},
        {8, "HDYC", "HDYC", 16},
        {9, "YUVS422", "YUYV", 16},
        {10, "V210", "V210", 20},
        {11, "Unknown", "UNKNOWN_FORMAT", 0},
        {12, "H264IPP", "H264IPP", 0},
        {13, "Unknown", "H264QT", 0},
        {14, "Unknown", "ON2", 0},
        {15, "H264VSOFTS", "H264VSOFT", 0},
        {99, "Unknown", "UNKNOWN_FORMAT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The two names are looked up separately and may differ for one format: 2 is RGB32 in the
        // first and BGRA32 in the second. An unlisted number such as 99 gives Unknown,
        // UNKNOWN_FORMAT and 0 bits.
        EXPECT_STREQ(VideoFrame::formatName(c.format), c.processing);
        EXPECT_STREQ(VideoFrame::storedFormatName(c.format), c.stored);
        EXPECT_EQ(VideoFrame::bitsPerPixel(c.format), c.bits);
    }
}

TEST(PacketTest, VideoHeaderCopy) {
    VideoFrame source;
    source.time = 123.5;
    source.id = 7;
    source.profileId = 3;
    source.unscaled = false;
    source.dropped = true;
    source.qtKeyFrame = true;
    source.ippWords[2] = 9;
    source.format = VideoFrame::UYVY;
    source.packing = ChannelsPacking::SideBySideSwapped;
    source.flipped = true;
    // This also sets the aspect class, 640x480 giving 1, which the copy must carry over.
    source.setSize(640, 480);
    source.bytesPerLine = 1280;
    source.sourceId = VideoFrame::kDesktopSourceId;
    source.generated = true;

    VideoFrame copy;
    copy.copyHeaderFrom(source);
    EXPECT_EQ(copy.time, 123.5);
    EXPECT_EQ(copy.id, 7);
    EXPECT_EQ(copy.profileId, 3);
    EXPECT_FALSE(copy.unscaled);
    EXPECT_TRUE(copy.dropped);
    EXPECT_TRUE(copy.qtKeyFrame);
    EXPECT_EQ(copy.ippWords[2], 9u);
    EXPECT_EQ(copy.format, VideoFrame::UYVY);
    EXPECT_EQ(copy.packing, ChannelsPacking::SideBySideSwapped);
    EXPECT_TRUE(copy.flipped);
    EXPECT_EQ(copy.aspectClass, 1);
    EXPECT_EQ(copy.bytesPerLine, 1280);
    EXPECT_TRUE(copy.generated);
    // The buffer is not part of the header.
    EXPECT_EQ(copy.data, nullptr);
}

TEST(PacketTest, AudioCopy) {
    AudioFrame source;
    source.id = 5;
    source.time = 40;
    source.sampleCount = 1024;
    source.samplePosition = 4096;
    source.channels = 2;
    source.sampleRate = 44100;
    source.sampleFormat = SampleFormat::Int16Le;
    source.gain = 0.5;
    source.sourceId = AudioFrame::kMixerSourceId;
    source.format = AudioFrame::Format::Aac;
    source.sourceType = AudioFrame::Source::CaptureInput;
    source.mute = true;
    source.profileId = 2;

    // Size 0 yields a copy with neither buffer nor allocator, so only the header is taken.
    std::unique_ptr<AudioFrame> empty(source.Copy(0, nullptr));
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_EQ(empty->length, 0u);
    EXPECT_EQ(empty->allocator, nullptr);

    GlobalMemoryAllocator pools;
    // The buffer size comes from the caller, as the source has no buffer here: 1024 samples of 2
    // channels at 2 bytes make 4096. The pools are declared first, so the copy is destroyed before
    // them and can return its buffer.
    std::unique_ptr<AudioFrame> copy(source.Copy(4096, &pools));
    ASSERT_NE(copy->data, nullptr);
    EXPECT_EQ(copy->length, 4096u);
    EXPECT_FALSE(copy->ownsAllocator());
    EXPECT_EQ(copy->allocator, &pools.pool(13));
    EXPECT_EQ(copy->id, 5);
    EXPECT_EQ(copy->time, 40);
    EXPECT_EQ(copy->sampleCount, 1024);
    EXPECT_EQ(copy->samplePosition, 4096);
    EXPECT_EQ(copy->channels, 2);
    EXPECT_EQ(copy->sampleRate, 44100);
    EXPECT_EQ(copy->sampleFormat, SampleFormat::Int16Le);
    EXPECT_EQ(copy->gain, 0.5);
    EXPECT_EQ(copy->sourceId, AudioFrame::kMixerSourceId);
    EXPECT_EQ(copy->format, AudioFrame::Format::Aac);
    // Of the fields compared, this one is not carried over: CaptureInput in the source becomes
    // Unknown in the copy.
    EXPECT_EQ(copy->sourceType, AudioFrame::Source::Unknown);
    EXPECT_TRUE(copy->mute);
    EXPECT_EQ(copy->profileId, 2);
}

// A stage writing in place gets its own buffer; one it shares with another holder, which may be
// reading it on another thread, stops a debug or test build before the write.
TEST(PacketDeathTest, WritingASharedBufferInPlaceStopsTheProgram) {
    if (!packetWritesChecked())
        GTEST_SKIP() << "packet contracts are checked in debug and test builds only";
    // In this style the child process runs the test again from its start instead of carrying on
    // from the fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VideoFrame frame;
    ASSERT_TRUE(frame.allocate(64, nullptr));
    // With a single holder the write is allowed and goes to the frame's own buffer.
    EXPECT_EQ(writableData(frame), frame.data);
    // The sharing happens inside the statement, thus only in the child process, and the parent's
    // frame keeps its single holder.
    EXPECT_DEATH(
        {
            VideoFrame shown;
            shown.shareBufferOf(frame);
            writableData(frame)[0] = 1;
        },
        "packet contract broken: a shared .* buffer written in place");
}

} // namespace
