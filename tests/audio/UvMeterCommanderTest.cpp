/*
 * Drives the metering stage between a packet source and a collector, with a clock that the tests
 * move by hand. Frames sent by the source pass through the stage to the collector, while level
 * notices go to a recording root that also supplies settings and packet memory. Settings are read
 * at the start command, so a test must fill the table before sending it. Notices are limited per
 * source by the clock, which stands still unless a test advances it.
 */
#include "audio/UvMeterCommander.h"
#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"
#include "Control/LogCapture.h" // tests/Control
#include "Control/MsgHandler.h"
#include "Control/PacketMemoryAllocator.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The root as the stage sees it: its own parent, answering the settings from a table (writing the
// default of a missing item) and keeping what was handed to the GUI thread.
class RecordingRoot : public CommandTarget, public RootServices {
public:
    RecordingRoot() : CommandTarget(this, "GlobalCommander") {}
    // Copies the notice out, since the command is destroyed when this returns. Other kinds of
    // command are dropped.
    void execCommandInQtThread(std::unique_ptr<Command> command) override {
        if (auto* notice = dynamic_cast<AudioMixerUvMeterValueCmd*>(command.get()))
            notices.push_back(*notice);
    }
    int globalIntSetting(const std::string& key, int defaultValue) override {
        // An item already in the table wins over the default, so a test can preset a value. A
        // missing one is inserted and can be checked afterwards.
        return settings.try_emplace(key, defaultValue).first->second;
    }
    bool globalBoolSetting(const std::string&, bool defaultValue) override { return defaultValue; }
    std::string levelName(int) override { return {}; }
    PacketMemoryAllocator* packetMemory() override { return &memory; }

    // Counts the buffers the stage's convertors take from the root.
    class CountingMemory : public PacketMemoryAllocator {
    public:
        MemoryBlock AllocateMemory(unsigned int size) override {
            ++served;
            return PacketMemoryAllocator::AllocateMemory(size);
        }
        int served = 0;
    } memory;
    std::map<std::string, int> settings;
    std::vector<AudioMixerUvMeterValueCmd> notices;
};

// Takes whatever leaves the stage.
class Collector : public CommandTarget {
public:
    Collector() : CommandTarget(nullptr, "Collector") {}
    // Takes ownership of the packet. Command packets are deleted instead of stored, so start and
    // stop never add to the received count.
    void ReceivePacket(Packet* packet, int) override { received.emplace_back(packet); }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    std::vector<std::unique_ptr<Packet>> received;
};

// Members are destroyed in reverse order, so the collector frees its packets before the root goes,
// whose memory some of them came from. The root must stay first and the collector after it.
struct Rig {
    RecordingRoot root;
    UvMeterCommander meter{&root, "UvMeter"};
    CommandTarget source{nullptr, "source"};
    Collector out;
    double now = 1000.0;

    Rig() {
        source.ConnectTo(meter, 0, 0);
        meter.ConnectTo(out, 0, 0);
        meter.setTimeSource([this] { return now; });
    }
    void start() { source.SendPacket(new CommandPacket(CommandPacket::Start), 0); }
    void stop() { source.SendPacket(new CommandPacket(CommandPacket::Stop), 0); }
    // A frame of `frames` frames holding `value` in every sample.
    AudioFrame* send(int sourceId, int rate, int channels, int frames, int16_t value = 0, bool mute = false) {
        auto* frame = new AudioFrame;
        frame->allocate(unsigned(frames * channels * 2), nullptr);
        std::vector<int16_t> samples(size_t(frames * channels), value);
        std::memcpy(frame->data, samples.data(), samples.size() * 2);
        frame->sampleRate = rate;
        frame->channels = channels;
        frame->sampleFormat = SampleFormat::Int16Le;
        frame->sourceId = sourceId;
        frame->mute = mute;
        source.SendPacket(frame, 0);
        return frame;
    }
    int noticesOf(int sourceId) const {
        return int(std::count_if(root.notices.begin(), root.notices.end(),
                                 [&](const auto& n) { return n.sourceId == sourceId; }));
    }
};

TEST(UvMeterCommander, ConstructionValuesHoldUntilTheFirstStart) {
    Rig rig;
    EXPECT_EQ(rig.meter.m_commander_id, 18);
    EXPECT_EQ(rig.meter.calibration(), 0.0);
    EXPECT_EQ(rig.meter.overloadThreshold(), 10);
    EXPECT_EQ(rig.meter.minimumUpdateInterval(), 100.0);
    // Before the start the 100 ms interval holds: frames every 10 ms over 200 ms give 3 notices.
    for (int t = 0; t <= 200; t += 10, rig.now += 10)
        rig.send(0, 48000, 1, 480, 32767);
    EXPECT_EQ(rig.noticesOf(0), 3);
    EXPECT_NEAR(rig.root.notices.back().level0, 0.3, 0.01); // no calibration yet

    // Set before the start because that is when the stage takes it over; until then the
    // calibration stays 0.
    rig.root.settings["uvmeter_calibration"] = 10;
    rig.start();
    EXPECT_EQ(rig.meter.minimum(), -90.0);
    EXPECT_NEAR(rig.meter.fall(), 0.14, 1e-12);
    EXPECT_EQ(rig.meter.calibration(), 10.0);
    EXPECT_EQ(rig.meter.overloadThreshold(), 50);
    EXPECT_EQ(rig.meter.minimumUpdateInterval(), 66.0);
    EXPECT_EQ(rig.root.settings.at("uvmeter_minimum_update_interval"), 66); // the default was written
}

TEST(UvMeterCommander, CadenceOfTwoSourcesAndARateChange) {
    LogCapture log;
    Rig rig;
    rig.start();
    // Each frame lasts 10 ms, matching the clock step. With a 66 ms limit the next report falls on
    // the first step at or after it, 70 and then 140 ms; the one after would be at 210 ms, past
    // the last frame. The 21 steps with two sources make the 42 frames expected below.
    for (int t = 0; t <= 200; t += 10, rig.now += 10) {
        rig.send(0, 44100, 2, 441, 1000);
        rig.send(1, 48000, 2, 480, 1000);
    }
    // Notices at 0, 70 and 140 ms for each source: never two within 66 ms.
    EXPECT_EQ(rig.noticesOf(0), 3);
    EXPECT_EQ(rig.noticesOf(1), 3);
    EXPECT_EQ(rig.out.received.size(), 42u);

    rig.root.notices.clear();
    rig.send(0, 48000, 2, 480, 1000);
    EXPECT_EQ(rig.noticesOf(0), 1) << "a new convertor reports its first frame at once";
    DebugLogFlush();
    const auto lines = log.messages();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "UvMeterCommander: Changed Source (0) [44100 2] to [48000 2]"),
        1);
}

TEST(UvMeterCommander, WhatANoticeCarries) {
    // The expected levels are the -90 minimum plus 20 * log10 of the sample plus 18 of
    // calibration. A sample of 1000 gives -90 + 60 + 18 = -12, and 32767 gives -90 + 90.3 + 18 =
    // 18.3.
    struct Case {
        const char* name;
        int channels;
        int16_t value;
        bool mute;
        double level0, level1;
        bool overload0, overload1;
    } cases[] = {
        {"stereo at full scale overloads both", 2, 32767, false, 18.3, 18.3, true, true},
        {"mono reads the minimum on the second channel", 1, 1000, false, -90 + 60 + 18, -90.0, false, false},
        {"muted is metered at its level", 2, 1000, true, -90 + 60 + 18, -90 + 60 + 18, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case means its single frame is the first of its source and is
        // reported at once, with the peak equal to the level.
        Rig rig;
        rig.start();
        rig.send(5, 48000, c.channels, 480, c.value, c.mute);
        ASSERT_EQ(rig.root.notices.size(), 1u);
        const AudioMixerUvMeterValueCmd& n = rig.root.notices[0];
        EXPECT_EQ(n.sourceId, 5);
        EXPECT_EQ(n.channels, c.channels);
        EXPECT_EQ(n.mute, c.mute);
        EXPECT_NEAR(n.level0, c.level0, 0.01);
        EXPECT_NEAR(n.level1, c.level1, 0.01);
        EXPECT_NEAR(n.peak0, c.level0, 0.01);
        EXPECT_EQ(n.overload0, c.overload0);
        EXPECT_EQ(n.overload1, c.overload1);
        ASSERT_EQ(rig.out.received.size(), 1u);
        auto& frame = static_cast<AudioFrame&>(*rig.out.received[0]);
        // The stage applies the mute itself: it meters the original samples, then sends on zeros
        // with the flag cleared. The notice still tells that the source was muted.
        EXPECT_FALSE(frame.mute);
        const int16_t first = *reinterpret_cast<int16_t*>(frame.data);
        EXPECT_EQ(first, c.mute ? 0 : c.value);
    }
}

TEST(UvMeterCommander, PacketsThatAreNotMetered) {
    Rig rig;
    rig.start();
    // Source ids 32 and -1 are outside the metered range, and their frames pass through as the
    // same objects. Four packets go in and three come out, as the video frame is not passed on.
    AudioFrame* outside = rig.send(32, 48000, 2, 16);
    AudioFrame* negative = rig.send(-1, 48000, 2, 16);
    rig.source.SendPacket(Packet::createSyncPacket(7, nullptr), 0);
    rig.source.SendPacket(new VideoFrame, 0);
    EXPECT_TRUE(rig.root.notices.empty());
    ASSERT_EQ(rig.out.received.size(), 3u);
    EXPECT_EQ(rig.out.received[0].get(), outside);
    EXPECT_EQ(rig.out.received[1].get(), negative);
    EXPECT_EQ(rig.out.received[2]->kind, Packet::SyncPacketKind);
}

TEST(UvMeterCommander, RefusedFramesAreDroppedWithOneLine) {
    LogCapture log;
    Rig rig;
    rig.start();
    // The clock moves 100 ms per frame, more than the 66 ms limit, so the lack of notices comes
    // from the refusal and not from the limit. The log gets one line for all 100 frames.
    for (int i = 0; i < 100; ++i, rig.now += 100)
        rig.send(2, 7, 2, 16);
    EXPECT_TRUE(rig.root.notices.empty());
    EXPECT_TRUE(rig.out.received.empty());
    DebugLogFlush();
    const auto lines = log.messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("at 7 Hz") != std::string::npos; }),
              1);
}

TEST(UvMeterCommander, ConvertedFramesComeFromTheRootsPacketMemory) {
    Rig rig;
    rig.start();
    auto* frame = new AudioFrame;
    const float samples[4] = {0.5f, -0.5f, 0.25f, 0.0f};
    // The input is allocated without the root's memory, so the one buffer counted below is the
    // converted output.
    frame->allocate(sizeof samples, nullptr);
    std::memcpy(frame->data, samples, sizeof samples);
    frame->sampleRate = 48000;
    frame->channels = 2;
    frame->sampleFormat = SampleFormat::Float32Le;
    rig.source.SendPacket(frame, 0);
    ASSERT_EQ(rig.out.received.size(), 1u);
    EXPECT_EQ(rig.root.memory.served, 1);
    EXPECT_EQ(rig.out.received[0]->allocator, &rig.root.memory);
    EXPECT_EQ(static_cast<AudioFrame&>(*rig.out.received[0]).sampleFormat, SampleFormat::Int16Le);
}

TEST(UvMeterCommander, StopAndStartRestartTheMeters) {
    Rig rig;
    rig.start();
    rig.send(0, 48000, 2, 480, 1000);
    // The clock does not move in this test, so the second frame falls within the limit and gives
    // no notice. The frame after the restart is reported at that same instant, which shows that
    // the restart clears the time of the last report.
    rig.send(0, 48000, 2, 480, 1000);
    EXPECT_EQ(rig.noticesOf(0), 1);
    rig.stop();
    rig.start();
    rig.send(0, 48000, 2, 480, 1000);
    EXPECT_EQ(rig.noticesOf(0), 2);
}

} // namespace
