// The IPP encoder stage on real pictures: the order and key frames of 300 frames over three
// instances, the stream as ffmpeg reads it, a slow instance and settings changes while frames flow.
#include "IppRig.h"
#include "MediaTools.h"

#include "h264vsofts/H264EncoderCommanderInternal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <thread>

namespace {

// The frames' length-prefixed NAL units as an Annex B stream.
std::vector<uint8_t> annexB(const std::vector<StreamSink::Frame>& frames) {
    std::vector<uint8_t> stream;
    for (const StreamSink::Frame& frame : frames) {
        const std::vector<uint8_t>& b = frame.bytes;
        for (size_t at = 0; at + 4 <= b.size();) {
            const size_t length = size_t(b[at]) << 24 | size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3];
            at += 4;
            if (length > b.size() - at) {
                ADD_FAILURE() << "a NAL unit runs past its frame " << frame.id;
                return stream;
            }
            stream.insert(stream.end(), {0, 0, 0, 1});
            stream.insert(stream.end(), b.begin() + long(at), b.begin() + long(at + length));
            at += length;
        }
    }
    return stream;
}

} // namespace

TEST(IppReadBack, ThreeInstancesGiveOneStreamInInputOrder) {
    ASSERT_EQ(mediatools::missingTools(), "");
    IppRig rig(3, 320, 240, 30, 500);
    constexpr int kFrames = 300;
    // The instance that encoded each picture: each id is written once, by its instance's thread.
    std::vector<std::atomic<int>> encodedBy(kFrames);
    for (auto& instance : encodedBy)
        instance = -1;
    for (int k = 0; k < rig.ipp.instanceCount(); ++k)
        rig.ipp.instance(k).setBeforeEncode([&encodedBy, k](const VideoFrame& frame) {
            if (frame.id >= 0 && frame.id < int(encodedBy.size()))
                encodedBy[size_t(frame.id)] = k;
        });
    rig.start();
    mediatools::RawVideo pattern("testsrc2=size=320x240:rate=30", 320, 240, kFrames);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(pattern.next(bytes));
        rig.send(i, &bytes);
    }
    rig.stop();
    ASSERT_TRUE(rig.sink.waitForStops(1));

    const auto frames = rig.sink.frames();
    ASSERT_EQ(frames.size(), size_t(kFrames));
    // Runs are 30 pictures long. Each run goes to the next instance, unless that one is more than a
    // second behind, when the least loaded one takes it: a run that moves to another instance starts
    // with a key frame there, one that stays on its instance goes on without.
    int moves = 0;
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(frames[size_t(i)].id, i);
        const int instance = encodedBy[size_t(i)];
        ASSERT_GE(instance, 0) << "frame " << i << " was not encoded";
        const bool moved = i > 0 && instance != encodedBy[size_t(i - 1)];
        if (moved) {
            EXPECT_EQ(i % 30, 0) << "frame " << i << " left its run's instance";
            ++moves;
        }
        EXPECT_EQ(frames[size_t(i)].key, i == 0 || moved) << "frame " << i << " on instance " << instance;
    }
    EXPECT_GT(moves, 0) << "the runs never left the first instance";
    ASSERT_EQ(rig.root.videoAnnouncements().size(), 1u);

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/ipp.h264";
    const std::vector<uint8_t> stream = annexB(frames);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    EXPECT_EQ(mediatools::run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", true), "");
    EXPECT_EQ(mediatools::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of default=nw=1:nk=1 '" + path + "'"),
              "300\n");
}

// The first instance holds its first frame until the other two have encoded their runs: those wait
// in the distributor, then everything leaves in order once it goes on.
TEST(IppReadBack, BacklogBehindASlowInstanceDrains) {
    IppRig rig(3, 64, 48, 30);
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    rig.ipp.instance(0).setBeforeEncode([&](const VideoFrame&) {
        std::unique_lock<std::mutex> lock(gateLock);
        gateChanged.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    });
    rig.start();
    for (int i = 0; i < 120; ++i)
        rig.send(i);
    // Frames 30-89 come back from instances 1 and 2 and wait for frame 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rig.ipp.waitingFrames() < 60 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(rig.ipp.waitingFrames(), 60u);
    EXPECT_EQ(rig.sink.frameCount(), 0u);
    {
        std::lock_guard<std::mutex> lock(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    rig.stop();
    ASSERT_TRUE(rig.sink.waitForStops(1));
    const auto frames = rig.sink.frames();
    ASSERT_EQ(frames.size(), 120u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].id, int(i));
    EXPECT_EQ(rig.ipp.waitingFrames(), 0u);
}

// Settings queries and applies from another thread replace the encoders while frames flow: every
// frame that leaves is whole and in order.
TEST(IppReadBack, SettingsStormWhileFramesFlow) {
    IppRig rig(3, 64, 48, 30);
    rig.start();
    std::atomic<bool> done{false};
    std::thread storm([&] {
        for (int round = 0; !done.load() && round < 200; ++round) {
            auto query = videoSettings<TryToApplyVideoSettingsCmd>(64, 48, 30, 300, 2);
            rig.ipp.execCommand(&query);
            auto apply = videoSettings<ApplyVideoSettingsCmd>(64, 48, 30, 300, 2);
            rig.ipp.execCommand(&apply);
            EXPECT_FALSE(apply.failed);
        }
    });
    for (int i = 0; i < 300; ++i)
        rig.send(i);
    done = true;
    storm.join();
    rig.stop();
    ASSERT_TRUE(rig.sink.waitForStops(1));
    const auto frames = rig.sink.frames();
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LT(frames[i - 1].id, frames[i].id);
    for (const auto& frame : frames)
        EXPECT_EQ(frame.format, VideoFrame::H264IPP);
    EXPECT_EQ(rig.ipp.waitingFrames(), 0u);
}
