#include "Control/PictureLagBound.h"
#include "Control/ThreadWrapperCommander.h"
#include "RuntimeFixtures.h"
#include "ThreadWrapperTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <sstream>
#include <string>

namespace {

constexpr int kLagTestWaitMs = 10000;

// A packet of a stream written as a letter and a time: t a sync packet, a audio, p a command packet,
// c the first camera's picture, k the second camera's, s the screen's; N for a time that is no number.
Packet* packetOf(const std::string& token) {
    const double time = token.substr(1) == "N" ? std::nan("") : std::stod(token.substr(1));
    Packet* packet = nullptr;
    switch (token[0]) {
    case 't':
        packet = Packet::createSyncPacket(0, nullptr);
        break;
    case 'a':
        packet = new AudioFrame;
        break;
    case 'p':
        packet = new CommandPacket(CommandPacket::Start);
        break;
    default: {
        auto* picture = new VideoFrame;
        picture->sourceKind = token[0] == 's' ? VideoFrame::DesktopSource : VideoFrame::DeviceSource;
        picture->sourceId = token[0] == 's' ? VideoFrame::kDesktopSourceId : token[0] == 'k' ? 1 : 0;
        packet = picture;
    }
    }
    packet->time = time;
    return packet;
}

std::string tokenOf(const Packet* packet) {
    std::string letter = "?";
    if (packet->kind == Packet::SyncPacketKind)
        letter = "t";
    else if (packet->kind == Packet::AudioFrameKind)
        letter = "a";
    else if (packet->kind == Packet::CommandPacketKind)
        letter = "p";
    else if (const auto* picture = dynamic_cast<const VideoFrame*>(packet))
        letter = picture->sourceKind == VideoFrame::DesktopSource ? "s" : picture->sourceId == 1 ? "k" : "c";
    std::ostringstream time;
    if (std::isnan(packet->time))
        time << "N";
    else
        time << packet->time;
    return letter + time.str();
}

// Appends the stream's packets one by one as the wrapper does, the bound looking at each arrival
// first ("|" starts a new broadcast); answers what is left queued.
std::string queueAfter(const std::string& stream, int& dropped) {
    PictureLagBound bound(200);
    std::deque<Packet*> queued;
    std::istringstream tokens(stream);
    dropped = 0;
    for (std::string token; tokens >> token;) {
        if (token == "|") {
            bound.reset();
            continue;
        }
        Packet* packet = packetOf(token);
        dropped += bound.onArrival(*packet, queued);
        queued.push_back(packet);
    }
    std::string left;
    for (Packet* packet : queued) {
        left += (left.empty() ? "" : " ") + tokenOf(packet);
        delete packet;
    }
    return left;
}

TEST(PictureLagBoundTest, DropsOnlyPicturesBeyondTheBoundAndKeepsEachSourcesNewest) {
    struct Case {
        const char* name;
        const char* stream;
        const char* left;
        int dropped;
    };
    const Case cases[] = {
        {"no sync packet yet: nothing to measure by", "c0 c33 s40 c1000 s1000", "c0 c33 s40 c1000 s1000", 0},
        {"a burst within the bound",
         "t0 c0 s0 a10 t33 c33 t66 c66 t100 c100 s100 t133 c133 t166 c166 t200 c200",
         "t0 c0 s0 a10 t33 c33 t66 c66 t100 c100 s100 t133 c133 t166 c166 t200 c200", 0},
        {"pictures that waited beyond the bound go, each source keeps its newest; sync, audio and commands "
         "stay",
         "t0 c0 s0 a10 t100 c100 p110 a120 t200 c200 t300 c300 a310 t400 c400 t500",
         "t0 s0 a10 t100 p110 a120 t200 c200 t300 c300 a310 t400 c400 t500", 2},
        {"an arriving picture supersedes the queued ones of its own source only",
         "s0 c0 k0 t0 t300 s300 c300", "k0 t0 t300 s300 c300", 2},
        {"the wait is measured by the sync packets behind a picture, not by its stamp",
         "t0 t100 t200 t300 c0 t400 c100", "t0 t100 t200 t300 c0 t400 c100", 0},
        {"a sync time that is no number is never taken for the stream's progress", "tN c0 c10 t300 t600",
         "tN c10 t300 t600", 1},
        {"a new broadcast measures from its own sync packets", "t5000 | c0 t0 c33 t100",
         "t5000 c0 t0 c33 t100", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int dropped = 0;
        EXPECT_EQ(queueAfter(c.stream, dropped), c.left);
        EXPECT_EQ(dropped, c.dropped);
    }
}

VideoFrame* pictureAt(double time, bool screen) {
    VideoFrame* picture = videoAt(time, screen ? 2 : 1);
    picture->sourceKind = screen ? VideoFrame::DesktopSource : VideoFrame::DeviceSource;
    picture->sourceId = screen ? VideoFrame::kDesktopSourceId : 0;
    return picture;
}

Packet* syncAt(double time) {
    Packet* sync = Packet::createSyncPacket(0, nullptr);
    sync->time = time;
    return sync;
}

// Three seconds of a stream (sync and camera every 33 ms, the screen every 100 ms, sound every 20 ms)
// reach a wrapper whose stage is held on the stream's first picture.
struct HeldStream {
    explicit HeldStream(int wrapperId) : rig(wrapperId) {
        rig.wrapper.setTimeSource(&testNow);
        rig.start();
        rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        rig.stage.holdMedia = true;
        rig.producer.SendPacket(pictureAt(0, false), 0);
        EXPECT_TRUE(rig.stage.waitUntilHeld(kLagTestWaitMs));
        for (int ms = 1; ms <= 3000; ++ms) {
            if (ms % 20 == 0)
                rig.producer.SendPacket(audioAt(ms), 1);
            if (ms % 33 == 0) {
                rig.producer.SendPacket(syncAt(ms), 0);
                rig.producer.SendPacket(pictureAt(ms, false), 0);
            }
            if (ms % 100 == 0)
                rig.producer.SendPacket(pictureAt(ms, true), 0);
        }
    }
    // Lets the stage work through the queues; answers what reached it (the start and the held
    // picture first).
    std::vector<RecordingStage::Arrival> release() {
        const int queued = rig.queueSize(0) + rig.queueSize(1);
        rig.stage.mediaGate.open();
        EXPECT_TRUE(rig.stage.waitForCount(2 + queued, kLagTestWaitMs));
        return rig.stage.arrivals();
    }
    WrapperRig rig;
};

// The processing chain's stage is far slower than the stream: the pictures it would get seconds late
// are dropped, every sync packet and every block of sound still reaches it in time order, and the
// drops are logged at a limited rate and summed up at the stop. The encoders' and the muxer's
// wrappers keep every picture.
TEST(PictureLagBoundTest, ProcessingChainBehindASlowStageKeepsItsLagWithinTheBound) {
    struct Case {
        const char* name;
        int wrapperId;
        bool bounded;
    };
    const Case cases[] = {
        {"processing chain", ThreadWrapperCommander::ProcessorWrapperId, true},
        {"video encoder", ThreadWrapperCommander::VideoEncoderWrapperId, false},
        {"muxer", ThreadWrapperCommander::MuxerWrapperId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeLog log;
        HeldStream stream(c.wrapperId);
        const auto arrivals = stream.release();

        int syncs = 0, sounds = 0, pictures = 0;
        double last = -1;
        for (size_t i = 2; i < arrivals.size(); ++i) {
            const auto& arrival = arrivals[i];
            EXPECT_GE(arrival.time, last) << "in time order, at " << i;
            last = arrival.time;
            syncs += arrival.kind == Packet::SyncPacketKind ? 1 : 0;
            sounds += arrival.kind == Packet::AudioFrameKind ? 1 : 0;
            if (arrival.kind == Packet::VideoFrameKind) {
                ++pictures;
                // A picture has waited from the sync packet after it (a period later) to the last one.
                if (c.bounded) {
                    EXPECT_GE(arrival.time, 2970 - ThreadWrapperCommander::kProcessorPictureLagMs - 33)
                        << "a picture that waited more than the bound";
                }
            }
        }
        EXPECT_EQ(syncs, 90);
        EXPECT_EQ(sounds, 150);
        // Those with no more than 200 ms of sync packets behind them (the last is 2970): eight camera
        // pictures (from 2739) and three of the screen (from 2800).
        EXPECT_EQ(pictures, c.bounded ? 11 : 90 + 30);

        const std::string dropLine = "ThreadWrapperCommander(wrapper): 1 pictures waited more than 200 ms";
        EXPECT_EQ(log.count(dropLine), c.bounded ? 1 : 0) << "one line a second, and the clock stands";
        stream.rig.producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0); // returns once it passed
        EXPECT_EQ(log.count("ThreadWrapperCommander(wrapper): 109 pictures dropped in this broadcast"),
                  c.bounded ? 1 : 0);
    }
}

// A stage that takes nothing while the bound deletes pictures is still found stuck.
TEST(PictureLagBoundTest, DroppedPicturesAreNoProgressForTheStuckTest) {
    WrapperRig rig(ThreadWrapperCommander::ProcessorWrapperId);
    rig.wrapper.setTimeSource(&testNow);
    rig.root.setSetting("tcp_time_out", 1000);
    rig.start();
    rig.producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    rig.stage.holdMedia = true;
    rig.producer.SendPacket(pictureAt(0, false), 0);
    ASSERT_TRUE(rig.stage.waitUntilHeld(kLagTestWaitMs));
    for (int step = 1; step <= 3; ++step) {
        rig.producer.SendPacket(pictureAt(1000.0 * step, false), 0); // it drops the one before
        rig.producer.SendPacket(syncAt(1000.0 * step), 0);
        g_testNow.store(g_testNow.load() + 3000);
        rig.producer.SendPacket(syncAt(1000.0 * step + 300), 0);
    }
    EXPECT_EQ(rig.root.executedCount(ForceResetCommanderOnStuckCmd::kTypeId), 1);
    EXPECT_EQ(rig.root.postedErrorCodes(), std::vector<int>{14});
    rig.stage.mediaGate.open();
}

} // namespace
