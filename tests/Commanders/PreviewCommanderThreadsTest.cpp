/*
 * Runs the preview under load from three sides at once: a sender thread pushes pictures and sound,
 * the preview's own thread presents them, and the test's thread sends commands. The player
 * allocator, the pacing and the connections are set before the preview is initialized. At the end
 * the sender is joined and the preview's thread ended before the allocator is cleared and the
 * counters are read. Only totals that don't depend on timing are checked exactly.
 */
#include "Commanders/PreviewCommander.h"

#include "Control/AudioFrame.h"
#include "StageRig.h"
#include "audio/AudioPlayBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Time that moves by itself on every look: the preview's thread never sleeps.
class RunningPacing : public PreviewCommander::Pacing {
public:
    // A look at the clock moves it 1 ms on, so time passes even though no wait takes any.
    double now() override { return m_clock += 1.0; }
    void startTimer(double) override {}
    // Gives the processor away instead of sleeping, which lets the threads interleave often.
    void waitTimer() override { std::this_thread::yield(); }

private:
    double m_clock = 0;
};

// A player used only by the preview's thread; its clock follows what it was given.
class FollowingPlayer : public AudioPlayBase {
public:
    bool Create(int, int, int) override { return true; }
    void PlayAudio(const void*, int, double timeStampMs) override { m_last = timeStampMs; }
    // Reports the stamp of the last sound handed over, as if it were heard at once.
    double PlayingTimeStamp() override { return m_last; }
    double BufferedDuration() override { return 0; }

private:
    double m_last = 0;
};

class ThreadedPreviewRoot : public StageRoot {
public:
    // Switches on sound, overlay and sync test together, so that the code of all three runs while
    // the threads compete.
    bool globalBoolSetting(const std::string& key, bool defaultValue) override {
        return key == "preview_audio" || key == "display_debug_info" || key == "async_test_detect"
                   ? true
                   : defaultValue;
    }
    // Reads every picture on the preview's thread, as a window does, while the chain's thread lets
    // the frame sharing its buffer go.
    void execCommand(Command* command) override {
        if (command->type() == PreviewCmd::kTypeId) {
            const auto* preview = static_cast<PreviewCmd*>(command);
            const size_t size = size_t(preview->width) * preview->height * preview->bitsPerPixel / 8;
            unsigned sum = 0;
            for (size_t i = 0; i < size; ++i)
                sum += preview->data[i];
            // The sum is not compared with anything. Adding it to an atomic makes the reads of the
            // picture count, so they can't be optimized away.
            checksum.fetch_add(sum);
            pictures.fetch_add(1);
        }
        CommandTarget::execCommand(command);
    }
    // Atomic because the preview's thread writes these while the test's thread holds the root.
    std::atomic<int> pictures{0};
    std::atomic<unsigned> checksum{0};
};

class CountingSink : public CommandTarget {
public:
    CountingSink() : CommandTarget(nullptr, "CountingSink") {}
    // Command packets add 0, so the totals hold frames only and can be compared with the number
    // sent.
    void ReceivePacket(Packet* packet, int inputPin) override {
        (inputPin == 0 ? video : audio).fetch_add(packet->kind == Packet::CommandPacketKind ? 0 : 1);
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int inputPin) override { ReceivePacket(packet, inputPin); }
    std::atomic<int> video{0};
    std::atomic<int> audio{0};
};

// The chain's thread sends pictures and sound through the preview, its own thread presents them,
// and the GUI thread switches monitoring and writes text lines the while.
TEST(PreviewCommanderThreads, NotificationPresentationAndCommandsRunSideBySide) {
    AudioPlayBase::setAllocator([] { return std::make_unique<FollowingPlayer>(); });
    ThreadedPreviewRoot root;
    PreviewCommander preview(&root);
    preview.setPacing(std::make_unique<RunningPacing>());
    root.addCommandTarget(&preview);
    CountingSink sink;
    preview.ConnectTo(sink, 0, 0);
    preview.ConnectTo(sink, 1, 1);
    // A bare command target serves as the sender, so packets take the normal route through
    // connected pins.
    CommandTarget chain(&root, "ColorCorrectionCommander");
    chain.ConnectTo(preview, 0, 0);
    chain.ConnectTo(preview, 1, 1);
    preview.initialize();

    constexpr int kFrames = 300;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        chain.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        chain.SendPacket(new CommandPacket(CommandPacket::Start), 1);
        for (int i = 0; i < kFrames; ++i) {
            // Frames 0, 60, 120, 180 and 240 are bright, and the sound sent with them is loud,
            // which gives the sync test something to find.
            chain.SendPacket(makeFrame(VideoFrame::RGB24, 32, 16, i * 33.3, i % 60 ? 0x10 : 0xFF), 0);
            auto* audio = new AudioFrame();
            audio->channels = 2;
            audio->sampleRate = 48000;
            audio->sampleFormat = SampleFormat::Int16Le;
            // 1600 stereo samples of 16 bits are 6400 bytes, or 33.3 ms at 48000 Hz, the same step
            // as the pictures.
            audio->allocate(1600 * 4, nullptr);
            std::memset(audio->data, i % 60 ? 0 : 0x7F, audio->length);
            audio->time = i * 33.3;
            chain.SendPacket(audio, 1);
        }
        chain.SendPacket(new CommandPacket(CommandPacket::Stop), 1);
        chain.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        done.store(true);
    });
    // Goes on until the sender is done, but for at least 50 rounds, so the commands get their
    // share even when the sender is quick.
    for (int i = 0; !done.load() || i < 50; ++i) {
        AudioPreviewSetCmd monitoring;
        // Monitoring is off in one round of three, so the player is asked for and given up again
        // while sound arrives.
        monitoring.enabled = i % 3 != 0;
        root.execCommand(&monitoring);
        DisplayTextCmd text;
        text.text = QStringLiteral("line %1").arg(i);
        text.line = i % 12;
        root.execCommand(&text);
        std::this_thread::yield();
    }
    sender.join();
    // The preview's thread has to end before the allocator goes, since that thread creates
    // players.
    preview.TerminateThread(false);
    AudioPlayBase::setAllocator({});

    // Exact, although the preview may skip pictures on screen: skipping must not cost the
    // broadcast a frame.
    EXPECT_EQ(sink.video.load(), kFrames);
    EXPECT_EQ(sink.audio.load(), kFrames);
    EXPECT_GE(root.pictures.load(), 1) << "at least the start's black picture";
    // The stop was sent after the last frame, so nothing may be left waiting.
    EXPECT_EQ(preview.queuedVideo(), 0);
}

} // namespace
