/*
 * Drives the preview step by step on the test's own thread, with time, the audio player and the
 * root replaced by doubles. Packets enter as from a connected sender and leave on three pins to a
 * recorder, while pictures come back to the root as commands. Nothing is presented until a test
 * calls one of the PreviewFrame methods, which does one step. A start has to come before the
 * frames, and beginPresentation before a test relies on the player.
 */
#include "Commanders/PreviewCommander.h"

#include "Control/AudioFrame.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/PacketMemoryAllocator.h"
#include "StageRig.h"
#include "audio/AudioPlayBase.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

namespace {

// A root that answers the preview's settings, keeps every picture and text line that reaches it
// and lets commands walk down to its children.
class PreviewRoot : public StageRoot {
public:
    // Keeps its own copy of the bytes, so a picture can be compared after the buffer it came from
    // was reused or freed.
    struct Picture {
        int width = 0;
        int height = 0;
        int bitsPerPixel = 0;
        int kind = 0;
        bool flip = false;
        std::vector<uint8_t> bytes;
    };

    // A key that no test has set gives the caller's default, so a test names only the settings it
    // changes.
    bool globalBoolSetting(const std::string& key, bool defaultValue) override {
        const auto it = bools.find(key);
        return it == bools.end() ? defaultValue : it->second;
    }
    PacketMemoryAllocator* packetMemory() override { return memory; }
    void execCommand(Command* command) override {
        if (auto* preview = dynamic_cast<PreviewCmd*>(command)) {
            Picture picture{preview->width, preview->height, preview->bitsPerPixel,
                            preview->kind,  preview->flip,   {}};
            // Rows are taken as packed: 320 * 240 * 24 / 8 = 230400 bytes. The first factor is
            // widened so that the product is not computed in int.
            const size_t size = size_t(preview->width) * preview->height * preview->bitsPerPixel / 8;
            picture.bytes.assign(preview->data, preview->data + size);
            // The bytes are copied before the lock is taken; only the push happens under it.
            std::lock_guard<std::mutex> lock(m_pictures);
            pictures.push_back(std::move(picture));
        }
        if (auto* text = dynamic_cast<DisplayTextCmd*>(command))
            texts.push_back(text->text.toStdString());
        // Passing the command on is what brings monitoring, overlay and text commands to the
        // preview, which is a child of this root.
        CommandTarget::execCommand(command);
    }
    // Returns a copy made under the lock, so the caller can read it freely while more pictures
    // arrive.
    std::vector<Picture> shown() {
        std::lock_guard<std::mutex> lock(m_pictures);
        return pictures;
    }

    std::map<std::string, bool> bools;
    PacketMemoryAllocator* memory = nullptr;
    std::vector<std::string> texts;

private:
    std::mutex m_pictures;
    std::vector<Picture> pictures;
};

// Time that moves only when the preview waits: every wait ends at its deadline.
class ManualPacing : public PreviewCommander::Pacing {
public:
    // Holds a reference to the fixture's clock, so the test and the preview see the same time.
    explicit ManualPacing(double& clock) : m_clock(clock) {}
    double now() override { return m_clock; }
    // Only notes the deadline and the length; time moves in waitTimer. At clock 1000 a wait of 40
    // sets the deadline to 1040.
    void startTimer(double ms) override {
        m_deadline = m_clock + ms;
        waits.push_back(ms);
    }
    // The maximum keeps the clock from running backwards when the deadline has already passed.
    void waitTimer() override { m_clock = std::max(m_clock, m_deadline); }
    // The lengths asked for, in order and in milliseconds. Tests check these instead of measuring
    // real time.
    std::vector<double> waits;

private:
    double& m_clock;
    double m_deadline = 0;
};

// A player whose clock the test sets; it keeps what it was given to play.
class ScriptedPlayer : public AudioPlayBase {
public:
    // Lives in the fixture and not in the player, because the preview owns its player and may
    // delete it before the test reads the counters.
    struct Script {
        bool createFails = false;
        double playing = 0;
        double buffered = 0;
        std::vector<double> played;
        int created = 0;
        int destroyed = 0;
    };
    explicit ScriptedPlayer(Script& script) : m_script(script) {}
    bool Create(int, int, int) override {
        // Counts attempts, failed ones included.
        ++m_script.created;
        return !m_script.createFails;
    }
    void Destroy() override { ++m_script.destroyed; }
    // A call counts as 50 ms of buffered sound whatever its size, so two calls give 100. Nothing
    // drains it; a test sets it back to 0 itself.
    void PlayAudio(const void*, int, double timeStampMs) override {
        m_script.played.push_back(timeStampMs);
        m_script.buffered += 50;
    }
    double PlayingTimeStamp() override { return m_script.playing; }
    double BufferedDuration() override { return m_script.buffered; }

private:
    Script& m_script;
};

// Returns an empty block for any size, which is how an allocation fails.
class NoMemory : public PacketMemoryAllocator {
public:
    MemoryBlock AllocateMemory(unsigned int) override { return {}; }
};

// What leaves the preview, by output pin.
class PinRecorder : public CommandTarget {
public:
    PinRecorder() : CommandTarget(nullptr, "PinRecorder") {}
    void ReceivePacket(Packet* packet, int inputPin) override {
        // The kind has to be read before the packet is deleted.
        arrivals.emplace_back(inputPin, packet->kind);
        delete packet;
    }
    // Command packets go into the same list as the others, so their order among the frames can be
    // checked too.
    void ReceiveCommandPacket(Packet* packet, int inputPin) override { ReceivePacket(packet, inputPin); }
    std::vector<std::pair<int, int>> arrivals;
};

// Builds a stereo 16-bit frame; samples counts per channel, so 480 samples are 1920 bytes and last
// 10 ms at 48000 Hz. clickAt is an index into the interleaved values, not a sample frame: sample
// frame 480 begins at value 960. A negative clickAt leaves the frame flat.
AudioFrame* makeAudio(double time, int samples, int16_t value = 0, int clickAt = -1) {
    auto* frame = new AudioFrame();
    frame->channels = 2;
    frame->sampleRate = 48000;
    frame->sampleFormat = SampleFormat::Int16Le;
    frame->format = AudioPayloadFormat::Pcm;
    frame->sampleCount = samples;
    frame->allocate(unsigned(samples * 2 * 2), nullptr);
    auto* values = reinterpret_cast<int16_t*>(frame->data);
    for (int i = 0; i < samples * 2; ++i)
        values[i] = value;
    if (clickAt >= 0)
        values[clickAt] = 32000;
    frame->time = time;
    return frame;
}

// Wires one preview to all the doubles. The clock, the script and the root are declared before the
// preview, so they outlive it.
class PreviewCommanderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.addCommandTarget(&preview);
        preview.ConnectTo(out, 0, 0);
        preview.ConnectTo(out, 1, 1);
        preview.ConnectTo(out, 2, 2);
        auto pacing = std::make_unique<ManualPacing>(clock);
        // The raw pointer is kept because ownership moves into the preview on the next line; it is
        // valid only while the preview keeps this pacing.
        timer = pacing.get();
        preview.setPacing(std::move(pacing));
        // The allocator is shared by the whole program, so it must be set before a player is
        // created.
        AudioPlayBase::setAllocator([this] { return std::make_unique<ScriptedPlayer>(script); });
    }
    // The lambda holds this fixture, so it must not stay behind for a later test.
    void TearDown() override { AudioPlayBase::setAllocator({}); }

    void start() { send(new CommandPacket(CommandPacket::Start), 0); }
    void stop() { send(new CommandPacket(CommandPacket::Stop), 0); }
    // As a connected sender delivers it.
    void send(Packet* packet, int pin) { preview.ReceivePacketNotification(packet, pin); }
    void sendFrames(std::initializer_list<double> times) {
        for (double t : times)
            send(makeFrame(VideoFrame::RGB24, 4, 2, t), 0);
    }
    // Valid only after a start: with no picture at all the subtraction would wrap around. After a
    // second start its black picture is counted as well.
    size_t shownFrames() { return root.shown().size() - 1; } // the first is the start's black picture

    double clock = 1000;
    ManualPacing* timer = nullptr;
    ScriptedPlayer::Script script;
    PreviewRoot root;
    PreviewCommander preview{&root};
    PinRecorder out;
};

TEST_F(PreviewCommanderTest, EveryPacketLeavesOnItsOwnPinAtOnce) {
    start();
    send(makeFrame(VideoFrame::RGB24, 4, 2, 0), 0);
    send(makeAudio(0, 16), 1);
    send(makeFrame(VideoFrame::RGB24, 4, 2, 0), 2);
    send(new CommandPacket(CommandPacket::Stop + 5), 1); // neither start nor stop: ends here
    stop();
    // No presentation step was called, so these packets went on during the sends themselves. The
    // middle command packet is missing from the list, and the start and the stop stay on pin 0
    // where they came in.
    const std::vector<std::pair<int, int>> expected = {{0, Packet::CommandPacketKind},
                                                       {0, Packet::VideoFrameKind},
                                                       {1, Packet::AudioFrameKind},
                                                       {2, Packet::VideoFrameKind},
                                                       {0, Packet::CommandPacketKind}};
    EXPECT_EQ(out.arrivals, expected);
    EXPECT_FALSE(preview.isPreviewRunning());
    EXPECT_EQ(preview.queuedVideo(), 0) << "the stop empties the queues";
}

TEST_F(PreviewCommanderTest, StartShowsABlackPicture) {
    start();
    const auto shown = root.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].width, 320);
    EXPECT_EQ(shown[0].height, 240);
    EXPECT_EQ(shown[0].bitsPerPixel, 24);
    EXPECT_EQ(shown[0].kind, 2);
    // 230400 is 320 * 240 pixels at 3 bytes each.
    EXPECT_EQ(shown[0].bytes, std::vector<uint8_t>(230400, 0));
    EXPECT_TRUE(preview.isPreviewRunning());
}

// The chain lets its frame go as soon as it passed (the recorder deletes it) and an external
// buffer's owner paints it over: the preview still shows the picture as it passed, and a pooled
// buffer goes back to its pool once, after both holders. Only a buffer that is someone else's needs
// memory for a copy; without it that picture is not shown and the frame still goes on.
TEST_F(PreviewCommanderTest, ThePreviewShowsEachPictureAsItPassedAfterTheChainLetItGo) {
    // Who holds the bytes decides the preview's way: a private or pooled buffer can be shared with
    // the frame, an external one has to be copied.
    enum class Buffer { Private, Pooled, External, ExternalWithoutMemory };
    const struct Case {
        const char* name;
        Buffer buffer;
        bool shown;
    } cases[] = {{"private", Buffer::Private, true},
                 {"pooled", Buffer::Pooled, true},
                 {"external", Buffer::External, true},
                 {"external, no memory for the copy", Buffer::ExternalWithoutMemory, false}};
    constexpr unsigned kBytes = 4 * 2 * 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so its counts start at zero.
        StageLog log;
        NoMemory none;
        GlobalMemoryAllocator pools;
        // Private and pooled buffers also run with the allocator that fails, which proves that no
        // copy is needed for them.
        root.memory = c.buffer == Buffer::External ? static_cast<PacketMemoryAllocator*>(&pools) : &none;
        out.arrivals.clear();
        std::vector<char> owners(2 * kBytes);
        start();
        const size_t pictures = root.shown().size();
        for (int i = 0; i < 2; ++i) {
            VideoFrame* frame = makeFrame(VideoFrame::RGB24, 4, 2, 40.0 * i);
            const char fill = char(0x20 + i);
            if (c.buffer == Buffer::Pooled) {
                ASSERT_TRUE(frame->allocate(kBytes, &pools));
            } else if (c.buffer != Buffer::Private) {
                frame->allocate(0, &none);
                // The two frames lie one after the other in the owner's buffer, at bytes 0 and 24,
                // filled with 0x20 and 0x21.
                frame->data = owners.data() + i * kBytes;
                frame->length = kBytes;
                frame->externalBuffer = true;
            }
            std::memset(frame->data, fill, kBytes);
            send(frame, 0);
        }
        // Painted only after both frames have passed: a preview that had kept the pointer would
        // now show 0x7F instead of 0x20.
        std::fill(owners.begin(), owners.end(), char(0x7F));
        ASSERT_EQ(out.arrivals.size(), 3u) << "the start and both frames went on";
        EXPECT_EQ(out.arrivals[2], std::make_pair(0, int(Packet::VideoFrameKind)));
        EXPECT_EQ(preview.queuedVideo(), c.shown ? 2 : 0);
        // Two frames find no memory, yet the line is logged once.
        EXPECT_EQ(log.count("PreviewCommander:: *** NO Memory!!"), c.shown ? 0 : 1);
        if (c.shown) {
            // The second picture gives the first its duration, so one step is enough to show the
            // first.
            preview.PreviewFrameNoAudio();
            ASSERT_EQ(root.shown().size(), pictures + 1);
            EXPECT_EQ(root.shown().back().bytes, std::vector<uint8_t>(kBytes, 0x20));
        }
        // The stop lets go of the picture still queued. Without it the pool check below would miss
        // a buffer.
        stop();
        if (c.buffer == Buffer::Pooled) {
            EXPECT_EQ(pools.pool(GlobalMemoryAllocator::poolIndexFor(kBytes)).freeBlockCount(), 2)
                << "both buffers back in their pool, once each";
        }
        // The allocators end with this pass of the loop, so the root must not keep pointing at
        // them.
        root.memory = nullptr;
    }
}

TEST_F(PreviewCommanderTest, PicturesWithoutSoundFollowTheirTimeStamps) {
    start();
    sendFrames({0});
    preview.PreviewFrameNoAudio();
    EXPECT_EQ(shownFrames(), 0u) << "one picture waits for the next to know how long it shows";
    EXPECT_EQ(timer->waits.back(), PreviewCommander::kIdleSleepMs);

    sendFrames({40, 80});
    preview.PreviewFrameNoAudio();
    preview.PreviewFrameNoAudio();
    EXPECT_EQ(shownFrames(), 2u);
    // Entry 0 is the idle sleep from above. Entry 1 is the first picture's time on show, 40 - 0,
    // the distance to the next stamp.
    EXPECT_EQ(timer->waits[1], 40.0);
    EXPECT_EQ(preview.queuedVideo(), 1);

    // Twelve queued: thinned to eight before the first is shown.
    for (int i = 0; i < 11; ++i)
        sendFrames({120.0 + 40 * i});
    // One picture was left over and eleven came, which makes twelve. Eight remain after thinning
    // and one is shown, so seven stay.
    preview.PreviewFrameNoAudio();
    EXPECT_EQ(preview.queuedVideo(), 7);

    // A jump in the stamps is not waited out.
    stop();
    start();
    // The stamps lie an hour apart; the wait is cut to kLongestPictureMs.
    sendFrames({0, 3600000});
    preview.PreviewFrameNoAudio();
    EXPECT_EQ(timer->waits.back(), PreviewCommander::kLongestPictureMs);
}

TEST_F(PreviewCommanderTest, WithSoundPicturesFollowThePlayersClock) {
    root.bools["preview_audio"] = true;
    start();
    // Creates the player on the test's thread, because monitoring was switched on before the
    // start.
    preview.beginPresentation();
    ASSERT_TRUE(preview.hasPlayer());

    struct Case {
        const char* name;
        std::vector<double> video;
        std::vector<double> audio;
        double playing;
        size_t shown;
        std::vector<double> played;
        int leftVideo;
    };
    // With the sound at 170, the picture stamped 200 is 30 ms early and stays queued with its
    // successor. With the sound at 135, picture 100 is 35 ms late and is dropped, 140 is near
    // enough to be shown, and 180 stays. Where the stamps of both queues don't overlap, nothing is
    // played and nothing is shown.
    const std::vector<Case> cases = {
        {"in step", {100, 140}, {100, 120}, 100, 1, {100, 120}, 1},
        {"picture ahead of the sound", {200, 240}, {200, 220}, 170, 0, {200, 220}, 2},
        {"late picture dropped", {100, 140, 180}, {100, 120}, 135, 1, {100, 120}, 1},
        {"no overlap: audio after the video", {100, 140}, {400}, 100, 0, {}, 2},
        {"no overlap: audio before the video", {500, 540}, {100}, 100, 0, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stop and start empty the queues, so stamps may go back from one case to the next.
        stop();
        start();
        preview.beginPresentation();
        script.played.clear();
        script.buffered = 0;
        script.playing = c.playing;
        // Taken after the start, so that its black picture is not counted for the case.
        const size_t before = root.shown().size();
        for (double t : c.video)
            send(makeFrame(VideoFrame::RGB24, 4, 2, t), 0);
        for (double t : c.audio)
            send(makeAudio(t, 480), 1);
        // A single step hands over the queued sound and decides about the picture, so both are
        // checked after one call.
        preview.PreviewFrameWithAudio();
        EXPECT_EQ(root.shown().size() - before, c.shown);
        EXPECT_EQ(script.played, c.played);
        EXPECT_EQ(preview.queuedVideo(), c.leftVideo);
    }
}

TEST_F(PreviewCommanderTest, MonitoringOffDropsTheSoundAndThenThePlayer) {
    root.bools["preview_audio"] = true;
    start();
    preview.beginPresentation();
    send(makeAudio(0, 480), 1);
    send(makeAudio(10, 480), 1);
    EXPECT_EQ(preview.queuedAudio(), 2);
    AudioPreviewSetCmd off;
    off.enabled = false;
    // The queued sound goes while the command runs; the player itself is left for the next check,
    // which belongs to the preview's thread.
    root.execCommand(&off);
    EXPECT_EQ(preview.queuedAudio(), 0);
    EXPECT_TRUE(preview.hasPlayer()) << "the player goes at the thread's next check";
    preview.AudioPlayerCheck();
    EXPECT_FALSE(preview.hasPlayer());
    EXPECT_EQ(script.destroyed, 1);

    // A player that fails to start is tried again at every check.
    script.createFails = true;
    AudioPreviewSetCmd on;
    on.enabled = true;
    root.execCommand(&on);
    preview.AudioPlayerCheck();
    preview.AudioPlayerCheck();
    EXPECT_FALSE(preview.hasPlayer());
    // One successful attempt in beginPresentation and two failed ones, one for each check.
    EXPECT_EQ(script.created, 3);
}

TEST_F(PreviewCommanderTest, OverlayLineShowsFrameNumberTimeAndInterval) {
    struct Case {
        int32_t id;
        double time;
        double dt;
        const char* text;
    };
    // 3723004.5 ms is 1 h, 2 min, 3 s and 4 ms; the half millisecond is cut off, not rounded. The
    // hours have at least two digits and grow beyond them, as 360000000 ms gives 100.
    const Case cases[] = {
        {1, 0, 0, "Frame 1 Ts(00:00:00:000) Dt(0.00)"},
        {77, 3723004.5, 33.333, "Frame 77 Ts(01:02:03:004) Dt(33.33)"},
        {5, 360000000, 40, "Frame 5 Ts(100:00:00:000) Dt(40.00)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewCommander::overlayText(c.id, c.time, c.dt).toStdString(), c.text);

    root.bools["display_debug_info"] = true;
    start();
    VideoFrame* frame = makeFrame(VideoFrame::RGB24, 64, 32, 500, 0x80);
    frame->id = 9;
    send(frame, 0);
    // The interval is 0.00 because there is no earlier frame to measure from.
    EXPECT_EQ(preview.textLines()[0].text.toStdString(), "Frame 9 Ts(00:00:00:500) Dt(0.00)");
    // The line is burnt into the frame the broadcast gets: the bottom rows of a top-first picture.
    preview.PreviewFrameNoAudio();
    // The step before showed nothing, since a lone picture waits. This second frame lets the first
    // one out.
    send(makeFrame(VideoFrame::RGB24, 64, 32, 540, 0x80), 0);
    preview.PreviewFrameNoAudio();
    const auto shown = root.shown();
    ASSERT_EQ(shown.size(), 2u);
    const std::vector<uint8_t>& bytes = shown[1].bytes;
    // Tells whether any byte of the row differs from the flat fill of 0x80. A row has 64 * 3 = 192
    // bytes.
    const auto rowChanged = [&](int row) {
        for (int x = 0; x < 64 * 3; ++x)
            if (bytes[size_t(row) * 64 * 3 + size_t(x)] != 0x80)
                return true;
        return false;
    };
    EXPECT_TRUE(rowChanged(24));
    EXPECT_FALSE(rowChanged(8));
}

TEST_F(PreviewCommanderTest, TextLinesGrowOnlyWhileTheOverlayIsOn) {
    StageLog log;
    const auto display = [&](int line) {
        DisplayTextCmd text;
        text.text = QStringLiteral("line");
        text.line = line;
        root.execCommand(&text);
    };
    display(12);
    EXPECT_TRUE(preview.textLines().empty()) << "lost while the overlay is off";
    DisplayDebugInfoCmd on;
    on.show = true;
    root.execCommand(&on);
    display(12);
    EXPECT_EQ(preview.textLines().size(), 13u);
    // 64 is the first number above the range and -1 lies just below it. Both are refused and leave
    // the list as it was.
    display(64);
    display(-1);
    EXPECT_EQ(preview.textLines().size(), 13u);
    EXPECT_EQ(log.count("PreviewCommander::onDisplayTextCmd: line 64 refused (lines 0 to 63)"), 1);
    EXPECT_EQ(log.count("refused"), 1) << "logged once";
}

// The report is the click's time minus the flash's: 1033.333 - 1000 gives 33.33, and 1970 - 2000
// gives -30.00 when the sound comes first. At 200 ms apart the two no longer count as a pair.
TEST_F(PreviewCommanderTest, SyncTestReportsFlashAgainstClick) {
    root.bools["async_test_detect"] = true;
    struct Case {
        const char* name;
        double flash;
        double click;       // frame time; the click sample sits 480 sample frames (10 ms) in
        const char* report; // null: none
    };
    const Case cases[] = {
        {"click one frame after the flash", 1000, 1033.333, "TestAsync 33.33"},
        {"click before the flash", 2000, 1970, "TestAsync -30.00"},
        {"200 ms apart", 3000, 3200, nullptr},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        start();
        // Cleared after the restart, so that only this case's report is compared.
        root.texts.clear();
        const bool flashFirst = c.flash <= c.click;
        auto flash = [&] { send(makeFrame(VideoFrame::RGB24, 8, 8, c.flash, 0xFF), 0); };
        // The frame starts 10 ms early because its click sits at value 960, which is sample frame
        // 480 and so 10 ms in. The click itself then falls exactly on c.click.
        auto click = [&] { send(makeAudio(c.click - 10, 960, 0, 480 * 2), 1); };
        send(makeFrame(VideoFrame::RGB24, 8, 8, c.flash - 500, 0x10), 0); // dark: no flash
        // The earlier event is sent first, as it would arrive in a broadcast.
        flashFirst ? flash() : click();
        flashFirst ? click() : flash();
        if (c.report)
            EXPECT_EQ(root.texts, std::vector<std::string>{c.report});
        else
            EXPECT_TRUE(root.texts.empty());
    }
    // Within 200 ms of a flash, the next bright frame is the same flash.
    root.texts.clear();
    // The last case flashed at 3000, only 100 ms before this frame. The click at 3150 therefore
    // finds no new flash, and no report appears.
    send(makeFrame(VideoFrame::RGB24, 8, 8, 3100, 0xFF), 0);
    send(makeAudio(3150, 960, 0, 0), 1);
    EXPECT_TRUE(root.texts.empty());
}

} // namespace
