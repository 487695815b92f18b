// The real root's capture path: the frame clock's handshake, the source fan-out and the stand-in
// desktop source feeding a recording chain in place of the processing stage.

#include "CaptureBlackMagic/DesktopGrabberCommander.h"
#include "Commanders/ProcessorCommander.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "application/GlobalCommander.h"
#include "capture/FrameGrabberCommander.h"
#include "capture/SourceCommander.h"
#include "platform/screen/DesktopGrabberSimulated.h"
#include "settings/SettingsBase.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// The processing chain's place: records what the source fan-out sends, from the clock's thread.
class ChainRecorder : public CommandTarget {
public:
    explicit ChainRecorder(CommandTarget* parent) : CommandTarget(parent, "ChainRecorder") {}
    struct Seen {
        int kind;
        int id;
        int sourceId;
        double time;
    };
    void ReceivePacket(Packet* packet, int) override {
        Seen seen{packet->kind, packet->id, 0, packet->time};
        if (packet->kind == Packet::VideoFrameKind)
            seen.sourceId = static_cast<VideoFrame*>(packet)->sourceId;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_seen.push_back(seen);
        }
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// The effects stage's part at the start: once the start is confirmed, and before the clock hears
// of it, the desktop is switched on and awaited.
class DesktopSwitch : public CommandTarget {
public:
    explicit DesktopSwitch(SourceCommander& source)
        : CommandTarget(&source, "DesktopSwitch"), m_source(source) {}
    void execCommand(Command* command) override {
        if (command->type() == StartBroadcastFinishedCmd::kTypeId) {
            BroadcastingModeCmd desktopOnly;
            desktopOnly.BroadcastingMode = 0;
            m_source.execCommand(&desktopOnly);
            StartSourceCmd desktop;
            desktop.mask = 2;
            m_source.execCommand(&desktop);
        }
        CommandTarget::execCommand(command);
    }

private:
    SourceCommander& m_source;
};

TEST(RootCapture, ThirtyFramesASecondForThreeSecondsComeAsTickAndSyncPairsFromTimeZero) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    // The clock stops itself after 90 ticks, three seconds at 30 frames a second.
    root.m_settings.GetGlobal()->SetItemContent("encode_only_x_frames", "90");
    root.m_settings.GetGlobal()->SetItemContent("device_rate", "false");
    for (int level = 0; level < 16; ++level) {
        if (auto general = root.m_settings.GetGeneralLevel(level))
            general->Frames_per_second(30.0);
    }
    ASSERT_DOUBLE_EQ(root.frameClockStart().fps, 30.0);

    ChainRecorder chain(&root);
    SourceCommander& source = *root.m_sourceCommander;
    // The simulated screen stands in for a display.
    auto* desktopSource = dynamic_cast<DesktopGrabberCommander*>(source.desktop());
    ASSERT_NE(desktopSource, nullptr);
    desktopSource->setGrabberFactory([](bool cursor, const void* bits, int32_t width, int32_t height) {
        return std::make_unique<DesktopGrabberSimulated>(cursor, bits, width, height);
    });
    for (int pin :
         {SourceCommander::kVideoPin, SourceCommander::kSecondVideoPin, SourceCommander::kAudioPin}) {
        source.Disconnect(pin);
        source.ConnectTo(chain, pin, 0);
    }
    DesktopSwitch effects(source);
    source.addCommandTarget(&effects);
    root.initialize();
    root.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    // The root's own handshake: the start-finished notice runs on the GUI thread and lets the clock go.
    ASSERT_TRUE(
        bench.waitUntil([&] { return bench.window().count(StartBroadcastFinishedCmd::kTypeId) == 1; }));
    ASSERT_TRUE(
        bench.waitUntil([&] { return bench.window().count(BroadcastErrorNotifyCmd::kTypeId) > 0; }, 30000));
    root.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    ASSERT_TRUE(
        bench.waitUntil([&] { return bench.window().count(StopBroadcastFinishedCmd::kTypeId) == 1; }));

    int syncs = 0;
    int frames = 0;
    int nextSync = 0;
    double lastFrameTime = -1;
    bool firstFrameAtZero = false;
    for (const ChainRecorder::Seen& seen : chain.seen()) {
        if (seen.kind == Packet::SyncPacketKind) {
            EXPECT_EQ(seen.id, nextSync) << "sync ids count from 0";
            nextSync = seen.id + 1;
            ++syncs;
        } else if (seen.kind == Packet::VideoFrameKind) {
            EXPECT_EQ(seen.sourceId, VideoFrame::kDesktopSourceId);
            if (frames == 0)
                firstFrameAtZero = seen.time == 0.0;
            EXPECT_GE(seen.time, lastFrameTime) << "no frame below an earlier one";
            lastFrameTime = seen.time;
            ++frames;
        }
    }
    EXPECT_NEAR(syncs, 90, 5);
    EXPECT_NEAR(frames, 90, 5);
    EXPECT_TRUE(firstFrameAtZero);
    for (int pin : {SourceCommander::kVideoPin, SourceCommander::kSecondVideoPin, SourceCommander::kAudioPin})
        source.Disconnect(pin);
    source.removeCommandTarget(&effects);
}

} // namespace
