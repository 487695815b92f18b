// The effects stage on a deterministic tick simulator: sync packets at 30 Hz, screen frames at
// 30 Hz and camera frames at 25 Hz, delivered only while the root has the source started, into a
// recording root and the software renderer.
#include "Commanders/EffectsCommander.h"
#include "Commanders/RenderSoftware.h"
#include "StageRig.h"
#include "support/Becomes.h"
#include "support/Gate.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the source commands in order and keeps the simulated sources' on/off state.
class SimRoot : public RecordingRoot {
public:
    void execCommand(Command* command) override {
        if (command->type() == StartSourceCmd::kTypeId || command->type() == StopSourceCmd::kTypeId) {
            const bool start = command->type() == StartSourceCmd::kTypeId;
            const int bits = start ? static_cast<StartSourceCmd*>(command)->mask
                                   : static_cast<StopSourceCmd*>(command)->mask;
            std::lock_guard<std::mutex> lock(m_sourcesMutex);
            sourceCommands.push_back((start ? "start " : "stop ") + std::to_string(bits));
            if (bits & 1)
                cameraOn = start;
            if (bits & 2)
                screenOn = start;
        }
        RecordingRoot::execCommand(command);
    }
    std::vector<std::string> takeSourceCommands() {
        std::lock_guard<std::mutex> lock(m_sourcesMutex);
        return std::exchange(sourceCommands, {});
    }

    std::vector<std::string> sourceCommands;
    std::atomic<bool> screenOn{false};
    std::atomic<bool> cameraOn{false};

private:
    std::mutex m_sourcesMutex;
};

// The software renderer that also keeps the quads of the last frame it drew.
class SpyRenderer : public RenderSoftware {
public:
    void DrawRect(const TexturedCorners& corners, TextureBase* texture) override {
        RenderSoftware::DrawRect(corners, texture);
        if (m_alpha == 255 && texture)
            last.push_back({corners[0], corners[1], corners[15], corners[16], texture->width()});
        if (m_alpha == 255 && texture && !drawnWidths.empty())
            drawnWidths.back().push_back(texture->width());
    }
    bool RenderBegin(uint8_t* buffer) override {
        last.clear();
        drawnWidths.emplace_back();
        return RenderSoftware::RenderBegin(buffer);
    }
    // Whether frame n (in drawing order) showed a texture of this width.
    bool drew(size_t n, int textureWidth) const {
        return n < drawnWidths.size() && std::count(drawnWidths[n].begin(), drawnWidths[n].end(), textureWidth) > 0;
    }
    struct Quad {
        float x0, y0, x3, y3;
        int textureWidth;
    };
    std::vector<Quad> last;
    std::vector<std::vector<int>> drawnWidths;
};

struct Simulator {
    static constexpr int kScreenWidth = 48, kCameraWidth = 32;

    explicit Simulator(int width = 64, int height = 48) {
        root.settings().GetGeneralLevel()->SetItemContent("widget_width", std::to_string(width));
        root.settings().GetGeneralLevel()->SetItemContent("widget_height", std::to_string(height));
        root.setGlobal("effect_render_mothod", "2");
        EffectsCommander::RendererMakers makers = EffectsCommander::defaultRendererMakers();
        makers.software = [this] {
            auto renderer = std::make_unique<SpyRenderer>();
            spy = renderer.get();
            return std::unique_ptr<RenderBase>(std::move(renderer));
        };
        stage.setRendererMakers(makers);
        stage.ConnectTo(recorder, 0, 0);
        sendCode(stage, CommandPacket::Start);
    }
    ~Simulator() { sendCode(stage, CommandPacket::Stop); }

    void mode(int value) {
        BroadcastingModeCmd command;
        command.BroadcastingMode = value;
        stage.execCommand(&command);
    }
    double syncTime(int n) const { return n * 1000.0 / 30.0; }

    // One sync period: the sources' frames due before the tick's time, then the sync packet. They
    // enter the chain at once (the stage hears of the sync time) and reach the stage chainLag later.
    void tick() {
        const double t = syncTime(tickCount);
        while (screenTime <= t) {
            if (root.screenOn) {
                VideoFrame* frame = makeFrame(VideoFrame::RGB32, kScreenWidth, 36, screenTime - 1, 0x40);
                frame->sourceKind = VideoFrame::DesktopSource;
                frame->sourceId = VideoFrame::kDesktopSourceId;
                chain.emplace_back(frame);
            }
            screenTime += 1000.0 / 30.0;
        }
        // The camera's pictures reach the stage cameraLag after their time, from cameraFrom on.
        while (cameraTime <= t - cameraLag) {
            if (root.cameraOn && cameraTime >= cameraFrom) {
                VideoFrame* frame = makeFrame(VideoFrame::RGB24, kCameraWidth, 24, cameraTime - 1, 0xC0);
                frame->sourceKind = VideoFrame::DeviceSource;
                frame->sourceId = 0;
                chain.emplace_back(frame);
            }
            cameraTime += 1000.0 / 25.0;
        }
        Packet* sync = Packet::createSyncPacket(tickCount, nullptr);
        sync->time = t;
        chain.emplace_back(sync);
        stage.noteEnteringSync(t);
        ++tickCount;
        while (!chain.empty() && chain.front()->time <= t - chainLag) {
            stage.ReceivePacket(chain.front().release(), 0);
            chain.pop_front();
        }
    }
    // Ticks until the output holds a frame of `kind` (0 mixed, 1 screen, 2 camera) after a tick;
    // how many ticks that took, or -1 after `limit`.
    int ticksUntilOnly(int sourceKind, int limit = 80) {
        for (int n = 1; n <= limit; ++n) {
            const size_t before = recorder.frames.size();
            tick();
            bool only = recorder.frames.size() > before;
            for (size_t i = before; i < recorder.frames.size(); ++i)
                only = only && recorder.frames[i]->sourceKind == sourceKind;
            if (only)
                return n;
        }
        return -1;
    }

    SimRoot root;
    EffectsCommander stage{&root};
    StageRecorder recorder{&root};
    SpyRenderer* spy = nullptr;
    // How far the newest output picture lies behind the last tick, in sync time; from the first tick
    // when nothing has come out yet.
    double outputLag() const {
        const double now = syncTime(tickCount - 1);
        return recorder.frames.empty() ? now - syncTime(1) : now - recorder.frames.back()->time;
    }

    int tickCount = 1;
    double screenTime = 0;
    double cameraTime = 0;
    double cameraLag = 0;
    double cameraFrom = 0;
    double chainLag = 0;
    std::deque<std::unique_ptr<Packet>> chain;
};

TEST(EffectsStageRules, QueueLimitsThinningAndFrameChoice) {
    struct Case {
        int width, height, limit;
    } cases[] = {{640, 480, 85}, {1280, 720, 28}, {1920, 1080, 12}, {3840, 2160, 10}, {320, 240, 150}, {0, 0, 150}};
    for (const Case& c : cases)
        EXPECT_EQ(EffectsCommander::queueLimitFor(c.width, c.height), c.limit) << c.width << "x" << c.height;

    auto queueOf = [](int n) {
        EffectsCommander::FrameQueue queue;
        for (int i = 0; i < n; ++i) {
            EffectsCommander::EffectFrame record;
            record.packet = std::make_unique<VideoFrame>();
            record.packet->id = i;
            record.packet->time = i * 10.0;
            queue.push_back(std::move(record));
        }
        return queue;
    };
    EffectsCommander::FrameQueue queue = queueOf(110);
    EXPECT_EQ(EffectsCommander::CheckQueue(queue, 100), 9);
    std::vector<int> missing;
    int expected = 0;
    for (const auto& record : queue) {
        while (record.packet->id != expected)
            missing.push_back(expected++);
        ++expected;
    }
    EXPECT_EQ(missing, (std::vector<int>{11, 22, 33, 44, 55, 66, 77, 88, 99}));
    EffectsCommander::FrameQueue small = queueOf(105);
    EXPECT_EQ(EffectsCommander::CheckQueue(small, 100), 0);

    // The newest frame older than t; the older ones are gone, the newer stay.
    EffectsCommander::FrameQueue frames = queueOf(5); // 0, 10, 20, 30, 40
    EXPECT_FALSE(EffectsCommander::GetFrameForTime(frames, 0).has_value());
    auto found = EffectsCommander::GetFrameForTime(frames, 25);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->packet->id, 2);
    EXPECT_EQ(frames.size(), 2u);

    EXPECT_EQ(EffectsCommander::CameraId2EffectId(0), 1);
    EXPECT_EQ(EffectsCommander::CameraId2EffectId(2), 3);
    EXPECT_EQ(EffectsCommander::CameraId2EffectId(3), 0);
    EXPECT_EQ(EffectsCommander::CameraId2EffectId(-1), 0);
}

TEST(EffectsStage, ModeChangesSwitchSourcesAnimateAndPassThrough) {
    Simulator sim;
    ASSERT_TRUE(sim.stage.hasRenderer());
    EXPECT_EQ(sim.stage.rendererType(), RenderBase::SoftwareType);

    // Before any mode nothing is mixed or passed.
    sim.tick();
    EXPECT_TRUE(sim.recorder.frames.empty());

    // The first mode: no animation, the screen starts, then passes through once settled.
    sim.mode(0);
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 2"}));
    EXPECT_EQ(sim.ticksUntilOnly(VideoFrame::DesktopSource), 1);
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 2", "stop 1"}));
    EXPECT_FALSE(sim.stage.mixing());

    // 0 -> 2: both sources run and are mixed for the one-second animation; the camera rises from
    // below the picture to the lower-left corner.
    sim.mode(2);
    sim.tick(); // the screen frames of this tick still pass; its sync packet starts the change
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3"}));
    sim.recorder.frames.clear();
    EXPECT_TRUE(sim.stage.mixing());
    int mixedTicks = 1;
    bool sawCameraBelow = false;
    while (sim.root.sourceCommands.empty() && mixedTicks < 60) {
        sim.tick();
        ++mixedTicks;
        for (const auto& quad : sim.spy->last)
            if (quad.textureWidth == Simulator::kCameraWidth && quad.y0 < -1.01f)
                sawCameraBelow = true;
    }
    EXPECT_TRUE(sawCameraBelow);
    EXPECT_GE(mixedTicks, 30);
    EXPECT_LE(mixedTicks, 32);
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3"}));
    ASSERT_FALSE(sim.spy->last.empty());
    const auto& camera = sim.spy->last.back();
    EXPECT_EQ(camera.textureWidth, Simulator::kCameraWidth);
    EXPECT_FLOAT_EQ(camera.x0, -1);
    EXPECT_FLOAT_EQ(camera.y0, -1);
    EXPECT_FLOAT_EQ(camera.x3, -0.5f);
    for (const auto& frame : sim.recorder.frames) {
        EXPECT_EQ(frame->sourceKind, VideoFrame::NoSource);
        EXPECT_EQ(frame->format, VideoFrame::RGB32);
        EXPECT_EQ(frame->width, 64);
        EXPECT_TRUE(frame->flipped);
        EXPECT_EQ(frame->aspectClass, 1);
    }

    // 2 -> 1: once settled the camera alone passes through and the screen stops.
    sim.mode(1);
    EXPECT_GE(sim.ticksUntilOnly(VideoFrame::DeviceSource), 30);
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3", "stop 2", "start 1"}));
    EXPECT_FALSE(sim.stage.mixing());

    // 1 -> 0, redirected to 4 midway: the sources of the first change stay on until 4 settles.
    sim.mode(0);
    for (int i = 0; i < 15; ++i)
        sim.tick();
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3"}));
    const float screenXHalfway = sim.spy->last.front().x0; // from 1.4 back to -1
    EXPECT_GT(screenXHalfway, -0.9f);
    EXPECT_LT(screenXHalfway, 1.3f);
    sim.mode(4);
    sim.tick();
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3"}));
    int redirectTicks = 1;
    while (sim.root.sourceCommands.empty() && redirectTicks < 60) {
        sim.tick();
        ++redirectTicks;
    }
    EXPECT_GE(redirectTicks, 30);
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3"}));
    EXPECT_FLOAT_EQ(sim.spy->last.front().x0, -0.6f); // the 3D screen's left edge
    EXPECT_TRUE(sim.stage.mixing());

    // 4 -> 0: settles to the screen alone.
    sim.mode(0);
    EXPECT_GE(sim.ticksUntilOnly(VideoFrame::DesktopSource), 30);
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3", "start 2", "stop 1"}));

    // A mode outside the table changes no layout.
    sim.mode(7);
    sim.tick();
    sim.tick();
    EXPECT_EQ(sim.stage.currentMode(), 7);
}

TEST(EffectsStage, NoticesAndQueueBound) {
    Simulator sim;
    sim.mode(2);
    for (int i = 0; i < 14; ++i)
        sim.tick();
    // Sequence numbers 7 and 14 report the queue size.
    EXPECT_EQ(sim.root.postedCount(NotifyEffectQueueSizeCmd::kTypeId), 2);
    // A burst of screen pictures stamped ahead of the ticks: the queue is thinned to its limit.
    const int limit = sim.stage.queueLimit();
    for (int i = 0; i < limit + 20; ++i) {
        VideoFrame* frame = makeFrame(VideoFrame::RGB32, Simulator::kScreenWidth, 36, 60000.0 + i, 0x40);
        frame->sourceKind = VideoFrame::DesktopSource;
        frame->sourceId = VideoFrame::kDesktopSourceId;
        sim.stage.ReceivePacket(frame, 0);
    }
    sim.tick();
    EXPECT_GT(sim.root.postedCount(NotifyEffectFrameDropCmd::kTypeId), 0);
    const auto drops = sim.root.postedOf<NotifyEffectFrameDropCmd>();
    EXPECT_GT(drops.back().droppedFrames, 0);
}

// A broadcast that starts in a mix waits for its sources' first pictures at most
// kFirstPicturesWaitMs of sync time, then mixes without the late one, which joins when it comes;
// from then on a tick waits at most kSourceWaitMs for a source that has delivered.
TEST(EffectsStageWait, StartIntoAMixWaitsABoundedTimeForTheFirstPictures) {
    constexpr double kNever = 1e9;
    constexpr double kTick = 1000.0 / 30.0;
    struct Case {
        const char* name;
        int mode;
        double cameraFrom;
        bool cameraInFirstPicture;
        bool cameraLater;
    } cases[] = {
        {"camera at once", 2, 0, true, true},
        {"camera 300 ms late, 2D", 2, 300, true, true},
        {"camera 300 ms late, 3D", 4, 300, true, true},
        {"camera 800 ms late", 2, 800, false, true},
        {"camera never", 2, kNever, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim;
        sim.cameraFrom = c.cameraFrom;
        sim.mode(c.mode);
        double startLag = 0, runningLag = 0;
        for (int n = 0; n < 90; ++n) {
            sim.tick();
            double& lag = sim.spy->drawnWidths.empty() ? startLag : runningLag;
            lag = std::max(lag, sim.outputLag());
        }
        ASSERT_FALSE(sim.recorder.frames.empty());
        EXPECT_DOUBLE_EQ(sim.recorder.frames.front()->time, sim.syncTime(1));
        EXPECT_LE(startLag, EffectsCommander::kFirstPicturesWaitMs);
        EXPECT_LE(runningLag, EffectsCommander::kFirstPicturesWaitMs + kTick);
        EXPECT_LE(sim.outputLag(), EffectsCommander::kSourceWaitMs + kTick);
        EXPECT_EQ(sim.spy->drew(0, Simulator::kCameraWidth), c.cameraInFirstPicture);
        EXPECT_EQ(sim.spy->drew(sim.spy->drawnWidths.size() - 1, Simulator::kCameraWidth), c.cameraLater);
        EXPECT_TRUE(sim.spy->drew(0, Simulator::kScreenWidth));
    }
}

// A camera whose pictures fall 4 s behind while mixed with the screen: each tick waits for it at
// most kSourceWaitMs, so the mix never falls further behind, and a switch to the screen alone shows
// the screen's next picture after the last mixed one rather than seconds of sync time later.
TEST(EffectsStageWait, ACameraFallingBehindHoldsTheMixOnlyItsBound) {
    constexpr double kTick = 1000.0 / 30.0;
    Simulator sim;
    sim.mode(2);
    for (int n = 0; n < 30; ++n)
        sim.tick();
    sim.cameraLag = 4000;
    double lag = 0;
    for (int n = 0; n < 150; ++n) {
        sim.tick();
        lag = std::max(lag, sim.outputLag());
    }
    EXPECT_LE(lag, EffectsCommander::kSourceWaitMs + kTick);
    sim.recorder.frames.clear();
    sim.mode(0);
    ASSERT_GT(sim.ticksUntilOnly(VideoFrame::DesktopSource), 0);
    double lastMixed = -1, firstScreen = -1;
    for (const auto& frame : sim.recorder.frames) {
        if (frame->sourceKind == VideoFrame::NoSource)
            lastMixed = frame->time;
        else if (firstScreen < 0)
            firstScreen = frame->time;
    }
    ASSERT_GE(lastMixed, 0);
    EXPECT_GT(firstScreen, lastMixed);
    EXPECT_LE(firstScreen - lastMixed, EffectsCommander::kSourceWaitMs + 2 * kTick);
}

// Camera only -> 2D mix while the chain runs behind: the ticks already on their way when the screen
// starts again reach the stage before its first frame can. They are mixed with the camera at once
// rather than held until that frame comes; the screen joins with its first frame.
TEST(EffectsStage, ScreenSwitchedOnByAChangeHoldsNoPictureBack) {
    Simulator sim;
    sim.mode(1);
    ASSERT_GT(sim.ticksUntilOnly(VideoFrame::DeviceSource), 0);
    sim.root.takeSourceCommands();
    sim.mode(2);
    sim.tick();
    ASSERT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3"}));
    sim.root.screenOn = false; // its frames are still behind the ticks queued before the start
    sim.recorder.frames.clear();
    const auto screenDrawn = [&] {
        for (const auto& quad : sim.spy->last)
            if (quad.textureWidth == Simulator::kScreenWidth)
                return true;
        return false;
    };
    // The camera's 25 Hz leave a tick now and then waiting for its next frame, no more.
    for (int n = 1; n <= 20; ++n) {
        sim.tick();
        ASSERT_GE(int(sim.recorder.frames.size()), n - 2) << "mixed frames after " << n << " ticks";
        EXPECT_FALSE(screenDrawn());
    }
    for (const auto& frame : sim.recorder.frames)
        EXPECT_EQ(frame->sourceKind, VideoFrame::NoSource);
    sim.root.screenOn = true;
    const size_t before = sim.recorder.frames.size();
    sim.tick();
    EXPECT_GT(sim.recorder.frames.size(), before);
    EXPECT_TRUE(screenDrawn());
}

// The chain four seconds behind its sources: CAMERA, 2D MIX a second later, SCREEN a second after
// that. The screen, started with the 2D MIX, has no picture in the media the stage works on when
// SCREEN is asked for: the change waits for its first picture, and the broadcast's pictures run on
// without a gap (before, SCREEN settled on media older than the screen's start and passed nothing
// through for seconds).
TEST(EffectsStage, ChangesMeetTheMediaOfTheirMomentWhenTheChainRunsBehind) {
    constexpr double kTick = 1000.0 / 30.0;
    Simulator sim;
    sim.chainLag = 4000;
    sim.mode(1);
    ASSERT_GT(sim.ticksUntilOnly(VideoFrame::DeviceSource, 200), 0);
    sim.root.takeSourceCommands();
    sim.recorder.frames.clear();
    sim.mode(2);
    EXPECT_EQ(sim.root.takeSourceCommands(), (std::vector<std::string>{"start 3"})) << "started at once";
    for (int n = 0; n < 30; ++n)
        sim.tick();
    sim.mode(0);
    for (int n = 0; n < 200; ++n)
        sim.tick();
    ASSERT_EQ(sim.stage.currentMode(), 0);
    ASSERT_FALSE(sim.recorder.frames.empty());
    EXPECT_EQ(sim.recorder.frames.back()->sourceKind, VideoFrame::DesktopSource);
    double largestGap = 0;
    for (size_t i = 1; i < sim.recorder.frames.size(); ++i)
        largestGap = std::max(largestGap, sim.recorder.frames[i]->time - sim.recorder.frames[i - 1]->time);
    EXPECT_LE(largestGap, 2 * kTick);
    // The screen is never stopped; the camera stops only once SCREEN has settled on the stage.
    const std::vector<std::string> commands = sim.root.takeSourceCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "stop 2"), 0);
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              (std::vector<std::string>{"start 2", "stop 1"}));
}

TEST(EffectsStage, OutputSizeChangeTakesEffectAtTheNextTick) {
    Simulator sim(640, 360);
    sim.mode(2);
    for (int i = 0; i < 3; ++i)
        sim.tick();
    ASSERT_FALSE(sim.recorder.frames.empty());
    EXPECT_EQ(sim.recorder.frames.back()->width, 640);
    EXPECT_EQ(sim.stage.queueLimit(), EffectsCommander::queueLimitFor(640, 360));
    ApplyVideoSettingsCmd apply;
    apply.width = 856;
    apply.height = 480;
    sim.stage.execCommand(&apply);
    const size_t before = sim.recorder.frames.size();
    sim.tick();
    ASSERT_GT(sim.recorder.frames.size(), before);
    for (size_t i = before; i < sim.recorder.frames.size(); ++i) {
        EXPECT_EQ(sim.recorder.frames[i]->width, 856);
        EXPECT_EQ(sim.recorder.frames[i]->height, 480);
        EXPECT_EQ(sim.recorder.frames[i]->length, 856u * 480u * 4u);
    }
    EXPECT_EQ(sim.stage.queueLimit(), EffectsCommander::queueLimitFor(856, 480));
}

// Commands from another thread while the chain ticks: the lock keeps the hand-over clean.
TEST(EffectsStage, CommandsFromAnotherThreadWhileTicking) {
    Simulator sim(64, 48);
    sim.mode(0);
    std::atomic<bool> done{false};
    std::thread gui([&] {
        const int modes[] = {2, 1, 4, 0};
        for (int i = 0; i < 40 && !done; ++i) {
            BroadcastingModeCmd mode;
            mode.BroadcastingMode = modes[i % 4];
            sim.stage.execCommand(&mode);
            ApplyVideoSettingsCmd apply;
            apply.width = i % 2 ? 64 : 80;
            apply.height = 48;
            sim.stage.execCommand(&apply);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i)
        sim.tick();
    done = true;
    gui.join();
    for (const auto& frame : sim.recorder.frames) {
        if (frame->sourceKind == VideoFrame::NoSource) {
            EXPECT_EQ(frame->length, uint32_t(frame->width * frame->height * 4));
        }
    }
}

// The stage behind the effects holds the picture passed through (the quality copies and the
// encoders are slow on a busy machine): a mode change from the GUI thread still returns at once.
TEST(EffectsStage, AModeChangeNeverWaitsForTheStagesBehind) {
    class HeldStage : public CommandTarget {
    public:
        HeldStage() : CommandTarget(nullptr, "HeldStage") {}
        void ReceivePacket(Packet* packet, int) override {
            delete packet;
            if (!m_held.exchange(true))
                gate.pass();
        }
        bool held() const { return m_held.load(); }
        Gate gate;

    private:
        std::atomic<bool> m_held{false};
    };

    HeldStage held; // outlives the simulator, whose stop reaches it
    Simulator sim;
    sim.mode(0);
    ASSERT_EQ(sim.ticksUntilOnly(VideoFrame::DesktopSource), 1);
    sim.stage.ConnectTo(held, 0, 0);
    std::thread chain([&] { sim.tick(); });
    ASSERT_TRUE(becomes([&] { return held.held(); }, 10000)) << "the screen picture passes through";

    std::atomic<bool> changed{false};
    std::thread gui([&] {
        sim.mode(2);
        changed = true;
    });
    EXPECT_TRUE(becomes([&] { return changed.load(); }, 10000))
        << "the mode change waited for the stage behind";
    held.gate.open();
    gui.join();
    chain.join();
}

} // namespace
