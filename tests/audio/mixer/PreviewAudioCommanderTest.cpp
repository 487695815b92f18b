/*
 * Drives a PreviewAudioCommander with audio, video and command packets and checks when it creates,
 * feeds and destroys its player, and that packets still reach the sink. The rig installs an
 * allocator whose players write into one shared PlayerLog, so a test can read what happened after
 * a player is gone. Settings go in before start(), then frames are sent and the log and sink are
 * compared.
 */
#include "MixerRig.h"

#include "Control/VideoFrame.h"
#include "audio/AudioPlayBase.h"
#include "audio/PreviewAudioCommander.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The test playback between a bare source and a collector, with a scripted player behind
// AllocateAudioPlay and a clock the test sets.
namespace {

struct PlayerLog {
    int made = 0;
    // Counts Destroy() calls, not destructors.
    int destroyed = 0;
    // 44100 Hz stereo is logged as 441002.
    std::vector<int> created; // rate × 10 + channels of every Create
    std::vector<double> played;
    bool createSucceeds = true;
};

class ScriptedPlayer : public AudioPlayBase {
public:
    // Counted on construction, so a player whose Create fails is included.
    explicit ScriptedPlayer(PlayerLog& log) : m_log(log) { ++m_log.made; }
    bool Create(int rate, int channels, int bits) override {
        EXPECT_EQ(bits, 16);
        m_log.created.push_back(rate * 10 + channels);
        return m_log.createSucceeds;
    }
    void Destroy() override { ++m_log.destroyed; }
    void PlayAudio(const void*, int, double ts) override { m_log.played.push_back(ts); }

private:
    PlayerLog& m_log;
};

struct PreviewRig {
    RecordingRoot root;
    PreviewAudioCommander preview{&root, "PreviewCommander"};
    CommandTarget source{nullptr, "source"};
    MixerCollector sink;
    PlayerLog log;
    // Milliseconds, independent of frame timestamps: sending a frame does not advance it.
    double now = 0;

    PreviewRig() {
        AudioPlayBase::setAllocator([this] { return std::make_unique<ScriptedPlayer>(log); });
        source.ConnectTo(preview, 0, 0);
        source.ConnectTo(preview, 1, 1);
        // The outputs are crossed on purpose: a packet leaving on the wrong pin would show up in
        // the sink's pin list.
        preview.ConnectTo(sink, 0, 1);
        preview.ConnectTo(sink, 1, 0);
        preview.setTimeSource([this] { return now; });
    }
    ~PreviewRig() {
        // The preview is declared before the log and so outlives it; a player kept past this point
        // would hold a dangling reference. The allocator captures this rig and must go too.
        preview.Clear();
        AudioPlayBase::setAllocator({});
    }
    void start() { source.SendPacket(new CommandPacket(CommandPacket::Start), 0); }
    void stop() { source.SendPacket(new CommandPacket(CommandPacket::Stop), 0); }
    void frame(double ts) { source.SendPacket(MixerRig::frame(AudioFrame::kMixerSourceId, ts, 441, 0), 0); }
    void setPreview(bool on) {
        AudioPreviewSetCmd command;
        command.enabled = on;
        preview.execCommand(&command);
    }
};

TEST(PreviewAudioCommander, PlaysOnlyOnceTurnedOnAndStopsAtTheNextFrame) {
    PreviewRig rig;
    rig.root.setGlobal("preview_audio", "false");
    rig.start();
    rig.frame(0);
    EXPECT_EQ(rig.log.made, 0);
    rig.setPreview(true);
    EXPECT_EQ(rig.log.made, 0); // the player comes with the next frame
    rig.frame(10);
    rig.frame(20);
    EXPECT_EQ(rig.log.created, (std::vector<int>{441002}));
    EXPECT_EQ(rig.log.played, (std::vector<double>{10, 20}));
    rig.setPreview(false);
    EXPECT_EQ(rig.log.destroyed, 0); // not at once
    rig.frame(30);
    EXPECT_EQ(rig.log.destroyed, 1);
    EXPECT_FALSE(rig.preview.hasPlayer());
    // The frames at 0, 10, 20 and 30; the start command is not among them.
    EXPECT_EQ(rig.sink.received.size(), 4u);
}

TEST(PreviewAudioCommander, RetriesAFailingPlayerAtMostOnceASecondAndForwardsEverything) {
    PreviewRig rig;
    rig.root.setGlobal("preview_audio", "true");
    rig.log.createSucceeds = false;
    rig.start();
    // Ten frames, from 0 to 2250 ms.
    for (rig.now = 0; rig.now < 2500; rig.now += 250)
        rig.frame(rig.now);
    EXPECT_EQ(rig.log.made, 3); // at 0, 1000 and 2000 ms
    // A player whose Create failed is still destroyed before the next attempt.
    EXPECT_EQ(rig.log.destroyed, 3);
    EXPECT_TRUE(rig.log.played.empty());
    rig.log.createSucceeds = true;
    // A full second after the attempt at 2000, so the next one is due.
    rig.now = 3000;
    rig.frame(3000);
    EXPECT_EQ(rig.log.played, (std::vector<double>{3000}));
    EXPECT_EQ(rig.sink.received.size(), 11u);
}

TEST(PreviewAudioCommander, ForwardsEveryPacketOnItsPinAndClearsAtStop) {
    PreviewRig rig;
    rig.root.setGlobal("preview_audio", "true");
    rig.start();
    rig.source.SendPacket(new VideoFrame, 1);
    rig.frame(0);
    ASSERT_EQ(rig.sink.pins, (std::vector<int>{0, 1})); // output 1 feeds the sink's 0, output 0 its 1
    EXPECT_TRUE(rig.preview.hasPlayer());
    rig.stop();
    EXPECT_FALSE(rig.preview.hasPlayer());
    EXPECT_EQ(rig.root.logCount("PreviewAudioCommander::StopBroadcast"), 1);
}

TEST(PreviewAudioCommander, AnUnusableLevelFormatPlaysAt44100Stereo) {
    PreviewRig rig;
    rig.root.setGlobal("preview_audio", "true");
    // Only the rate is set here, and it must be in place before the player is created at the first
    // frame.
    rig.root.settings().GetGeneralLevel()->SetItemContent("audio_samples_per_seconds", "5000000");
    rig.start();
    rig.frame(0);
    EXPECT_EQ(rig.log.created, (std::vector<int>{441002}));
    EXPECT_EQ(rig.root.logCount("PreviewAudioCommander: audio format 5000000 Hz"), 1);
}

} // namespace
