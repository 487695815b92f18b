// The effects stage's renderer choice: the candidate order from the stored method and the crash
// flags, failed candidates, the stored result, the background picture, and runs that die inside
// the guarded steps (a forked child killed by the crash-point hook).
#include "Commanders/EffectsCommander.h"
#include "Commanders/RenderSoftware.h"
#include "StageRig.h"
#include "platform/gl/GlContext.h"
#include "support/root/RecordingRoot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A renderer whose outcome the case decides: the type it reports, whether Create succeeds and the
// largest texture side it claims.
class FakeRenderer : public RenderBase {
public:
    FakeRenderer(int type, bool createWorks, int largest) : m_works(createWorks), m_largest(largest) { m_type = type; }
    bool Create(int width, int height) override {
        RenderBase::Create(width, height);
        // Set after the base class's Create, so that the case's limit is the one the stage sees.
        m_maxTextureWidth = m_maxTextureHeight = m_largest;
        return m_works;
    }

private:
    bool m_works;
    int m_largest;
};

std::string globalText(RecordingRoot& root, const char* key) {
    return root.settings().GetGlobal()->GetItemContent(key);
}

// Stores the output size in the general level. Call it before Start, which is when the stage takes
// the size up.
void configure(RecordingRoot& root, int width, int height) {
    root.settings().GetGeneralLevel()->SetItemContent("widget_width", std::to_string(width));
    root.settings().GetGeneralLevel()->SetItemContent("widget_height", std::to_string(height));
}

TEST(EffectsRendererChoice, CandidatesInOrderAndTheOneThatWorkedIsStored) {
    // The expected order is the stored method's renderer first, then OpenGL, software and plain
    // without repeating one. A stored "2" whose candidates all fail therefore gives software, gl,
    // simple. A stored value that matches no renderer leaves the first place blank, and the order
    // begins with OpenGL.
    struct Case {
        const char* name;
        const char* stored;
        bool openGlCrashed;
        bool glWorks, softwareWorks, simpleWorks;
        // With 16 the software renderer is created successfully but still loses its turn, because
        // the 64x48 output does not fit.
        int softwareLargest;
        std::vector<std::string> tried;
        // The method stored afterwards. Methods and renderer types are numbered differently:
        // OpenGL is stored as "3" while its type is 6.
        const char* written;
        // 0 stands for no renderer.
        int type;
    } cases[] = {
        {"shipped value 4: OpenGL first", "4", false, true, true, true, 4096, {"gl"}, "3", 6},
        {"2: software first", "2", false, true, true, true, 4096, {"software"}, "2", 2},
        {"1: plain first", "1", false, true, true, true, 4096, {"simple"}, "1", 1},
        {"unknown method: blank first place", "9", false, true, true, true, 4096, {"gl"}, "3", 6},
        {"2 fails to create: OpenGL next", "2", false, true, false, true, 4096, {"software", "gl"}, "3", 6},
        {"too small a texture is a failed candidate", "4", false, false, true, true, 16, {"gl", "software", "simple"}, "1", 1},
        {"OpenGL crashed before", "4", true, true, true, true, 4096, {"software"}, "2", 2},
        {"nothing works: nothing stored", "2", false, false, false, false, 4096, {"software", "gl", "simple"}, "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case keeps settings, log counts and posted messages from carrying
        // over.
        RecordingRoot root;
        configure(root, 64, 48);
        root.setGlobal("effect_render_mothod", c.stored);
        root.setGlobal("opengl_crash_fail", c.openGlCrashed ? "true" : "false");
        // Declared before the stage, so it outlives the makers that write to it by reference.
        std::vector<std::string> tried;
        EffectsCommander stage(&root);
        EffectsCommander::RendererMakers makers;
        // Each maker notes its name when the stage calls it, so the list shows both the order and
        // where the search ended.
        makers.openGl = [&] {
            tried.push_back("gl");
            return std::unique_ptr<RenderBase>(std::make_unique<FakeRenderer>(6, c.glWorks, 4096));
        };
        makers.software = [&] {
            tried.push_back("software");
            return std::unique_ptr<RenderBase>(std::make_unique<FakeRenderer>(2, c.softwareWorks, c.softwareLargest));
        };
        makers.simple = [&] {
            tried.push_back("simple");
            return std::unique_ptr<RenderBase>(std::make_unique<FakeRenderer>(1, c.simpleWorks, 4096));
        };
        stage.setRendererMakers(makers);
        sendCode(stage, CommandPacket::Start);
        // Compares the whole list: once a candidate works, the makers after it must not be called.
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(globalText(root, "effect_render_mothod"), c.written);
        EXPECT_EQ(stage.rendererType(), c.type);
        // A start that skips OpenGL leaves its flag raised, unlike the software and plain flags,
        // which are cleared after one skipped start.
        EXPECT_EQ(globalText(root, "opengl_crash_fail"), c.openGlCrashed ? "true" : "false");
        EXPECT_EQ(root.logCount("*** Previous run crashed *** OpenGl Disable"), c.openGlCrashed ? 1 : 0);
        // The user is told only when no candidate is left; falling back to another renderer posts
        // no message box.
        EXPECT_EQ(root.postedCount(MessageBoxCmd::kTypeId), c.type == 0 ? 1 : 0);
        sendCode(stage, CommandPacket::Stop);
    }
}

TEST(EffectsRendererChoice, EglFailureFallsBackToSoftware) {
    RecordingRoot root;
    configure(root, 64, 48);
    GlContext::setFailureForTests(true);
    EffectsCommander stage(&root);
    sendCode(stage, CommandPacket::Start);
    // The switch belongs to GlContext rather than to this stage, so it is put back before later
    // tests need OpenGL.
    GlContext::setFailureForTests(false);
    EXPECT_EQ(stage.rendererType(), RenderBase::SoftwareType);
    EXPECT_EQ(globalText(root, "effect_render_mothod"), "2");
    // A set-up that fails and returns is not a crash, so OpenGL remains a candidate for the next
    // start.
    EXPECT_EQ(globalText(root, "opengl_crash_fail"), "false");
    sendCode(stage, CommandPacket::Stop);
}

TEST(EffectsRendererChoice, OversizedOutputWithoutOpenGlIsReportedOnce) {
    RecordingRoot root;
    configure(root, 5000, 3000);
    // Keeps OpenGL out, leaving the software and plain renderers, which both refuse 5000x3000.
    root.setGlobal("opengl_crash_fail", "true");
    // Declared before the stage connected to it, so the stage is destroyed first.
    StageRecorder recorder(&root);
    EffectsCommander stage(&root);
    stage.ConnectTo(recorder, 0, 0);
    sendCode(stage, CommandPacket::Start);
    EXPECT_FALSE(stage.hasRenderer());
    EXPECT_EQ(root.postedCount(MessageBoxCmd::kTypeId), 1);
    // One line for each of the two refused candidates, although the message box above was posted
    // once.
    EXPECT_EQ(root.logCount("Render dont support texture resolution 5000x3000"), 2);
    // The mixing modes consume without output; the settled screen layout still passes.
    BroadcastingModeCmd mode;
    mode.BroadcastingMode = 0;
    stage.execCommand(&mode);
    for (int tick = 1; tick <= 3; ++tick) {
        // Stamped 1 ms before its tick (32 against 33, 65 against 66), because a tick takes
        // pictures older than its own time.
        VideoFrame* frame = makeFrame(VideoFrame::RGB32, 16, 16, tick * 33.0 - 1);
        frame->sourceKind = VideoFrame::DesktopSource;
        stage.ReceivePacket(frame, 0);
        Packet* sync = Packet::createSyncPacket(tick, nullptr);
        sync->time = tick * 33.0;
        stage.ReceivePacket(sync, 0);
    }
    EXPECT_FALSE(recorder.frames.empty());
    sendCode(stage, CommandPacket::Stop);
    sendCode(stage, CommandPacket::Start);
    EXPECT_EQ(root.postedCount(MessageBoxCmd::kTypeId), 2); // once per broadcast
    sendCode(stage, CommandPacket::Stop);
    // A damaged size asks for no memory at all.
    configure(root, 100000, 100000);
    // The same stage takes up the new size at this Start. At four bytes a pixel it would need
    // 40,000,000,000 bytes, more than a 32-bit length can hold, so the start has to end without a
    // renderer.
    sendCode(stage, CommandPacket::Start);
    EXPECT_FALSE(stage.hasRenderer());
    sendCode(stage, CommandPacket::Stop);
}

TEST(EffectsRendererChoice, BackgroundPictureThatCannotBeUsedKeepsTheGradient) {
    RecordingRoot root;
    const std::string huge = root.folder() + "huge.png";
    // This file loads as a picture, but the renderer refuses its width of 4100, which reaches a
    // different message than a file that cannot be read.
    ASSERT_TRUE(QImage(4100, 4, QImage::Format_RGB32).save(QString::fromStdString(huge)));
    const std::string broken = root.folder() + "broken.png";
    { FILE* file = fopen(broken.c_str(), "w"); fputs("not a picture", file); fclose(file); }
    const std::string good = root.folder() + "good.png";
    ASSERT_TRUE(QImage(32, 24, QImage::Format_RGB32).save(QString::fromStdString(good)));
    struct Case {
        std::string path;
        // The expected log text, or null when the case expects no message to be checked.
        const char* line;
        bool set;
    } cases[] = {{root.folder() + "missing.png", "Can't load image", false},
                 {broken, "Can't load image", false},
                 {huge, "Can't set background image image", false},
                 {good, nullptr, true}};
    configure(root, 64, 48);
    // Puts the software renderer first, so that the maker replaced below is the one called.
    root.setGlobal("effect_render_mothod", "2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        root.settings().GetGlobal()->EffectBackGroundImagePath(c.path);
        // Only observes the renderer, which the stage owns; it is read before Stop is sent.
        RenderSoftware* made = nullptr;
        EffectsCommander stage(&root);
        // Starts from the default makers and replaces one, so the other candidates stay real.
        EffectsCommander::RendererMakers makers = EffectsCommander::defaultRendererMakers();
        makers.software = [&] {
            auto renderer = std::make_unique<RenderSoftware>();
            made = renderer.get();
            return std::unique_ptr<RenderBase>(std::move(renderer));
        };
        stage.setRendererMakers(makers);
        sendCode(stage, CommandPacket::Start);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->hasBackgroundImage(), c.set);
        if (c.line) {
            // The root and its log are shared by the cases, but each line contains its own path,
            // so the count is still 1.
            EXPECT_EQ(root.logCount(std::string("EffectsCommander: ") + c.line + " (" + c.path + ")"), 1);
        }
        sendCode(stage, CommandPacket::Stop);
    }
}

// A child process runs one start (and one mixed tick) and is killed at the crash point named.
void runChildKilledAt(RecordingRoot& root, const char* point, int rendererType) {
    // The hook lambda captures nothing, so it finds the wanted point and type in statics. They are
    // set before the fork and the child inherits them.
    static const char* s_point;
    static int s_type;
    s_point = point;
    s_type = rendererType;
    const pid_t child = fork();
    // A failed ASSERT leaves this helper only; the calling test carries on with its next
    // statement.
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Installed in the child alone, so the parent's own stages run without a hook.
        EffectsCommander::setCrashPointHook([](const char* at, int type) {
            // Both must match, so that another candidate passing a point of the same name does not
            // end the run. SIGKILL cannot be caught: no destructor or exit handler runs, and of
            // the settings only what was already on disk survives.
            if (std::string(at) == s_point && type == s_type)
                raise(SIGKILL);
        });
        EffectsCommander stage(&root);
        sendCode(stage, CommandPacket::Start);
        BroadcastingModeCmd mode;
        mode.BroadcastingMode = 2;
        stage.execCommand(&mode);
        for (int tick = 1; tick <= 2; ++tick) {
            // Mode 2 mixes screen and camera, so each tick gets one picture of each kind before
            // its sync packet.
            for (int kind : {VideoFrame::DesktopSource, VideoFrame::DeviceSource}) {
                VideoFrame* frame = makeFrame(VideoFrame::RGB32, 16, 16, tick * 33.0 - 1);
                frame->sourceKind = kind;
                stage.ReceivePacket(frame, 0);
            }
            Packet* sync = Packet::createSyncPacket(tick, nullptr);
            sync->time = tick * 33.0;
            stage.ReceivePacket(sync, 0);
        }
        // _exit also skips the exit handlers and stream buffers copied from the parent, which
        // would otherwise run or print twice.
        _exit(3); // not killed: the parent sees the wrong status
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The child changed the settings on disk, while the parent's memory still holds the values
    // from before the fork.
    root.settings().ReLoad();
}

TEST(EffectsRendererChoice, RunKilledInsideOpenGlSetUpLeavesOpenGlOut) {
    RecordingRoot root;
    configure(root, 64, 48);
    // Puts the starting values on disk, because the helper ends by reloading the settings from
    // there.
    root.settings().Save();
    runChildKilledAt(root, "opengl setup", RenderBase::OpenGlOffscreenType);
    // The flag has to be on disk before the set-up begins, or a run that dies inside it would
    // leave no trace. A start that gets through leaves it "false".
    EXPECT_EQ(globalText(root, "opengl_crash_fail"), "true");

    // The next run on the same resources: OpenGL left out, the software renderer drawn and stored.
    configure(root, 64, 48);
    // A new stage on the same root plays the part of the next run.
    EffectsCommander stage(&root);
    sendCode(stage, CommandPacket::Start);
    EXPECT_EQ(root.logCount("EffectsCommander: *** Previous run crashed *** OpenGl Disable"), 1);
    EXPECT_EQ(stage.rendererType(), RenderBase::SoftwareType);
    EXPECT_EQ(globalText(root, "effect_render_mothod"), "2");
    sendCode(stage, CommandPacket::Stop);
}

TEST(EffectsRendererChoice, RunKilledInSoftwareFirstDrawingSkipsSoftwareOnceAndLeavesOpenGlAllowed) {
    RecordingRoot root;
    configure(root, 64, 48);
    root.setGlobal("effect_render_mothod", "2");
    root.settings().Save();
    runChildKilledAt(root, "first draw", RenderBase::SoftwareType);
    EXPECT_EQ(globalText(root, "software_render_crash_fail"), "true");
    // Each renderer has its own flag, so a death in software drawing does not count against
    // OpenGL.
    EXPECT_EQ(globalText(root, "opengl_crash_fail"), "false");

    configure(root, 64, 48);
    {
        EffectsCommander stage(&root);
        sendCode(stage, CommandPacket::Start);
        EXPECT_EQ(root.logCount("*** Previous run crashed *** Software Disable"), 1);
        EXPECT_EQ(root.logCount("*** Previous run crashed *** OpenGl Disable"), 0);
        // With software skipped, the next in order is OpenGL, and its method "3" replaces the
        // stored "2".
        EXPECT_EQ(stage.rendererType(), RenderBase::OpenGlOffscreenType);
        EXPECT_EQ(globalText(root, "effect_render_mothod"), "3");
        sendCode(stage, CommandPacket::Stop);
    }
    // The software renderer sat out that one start only: chosen again, it is drawn again.
    EXPECT_EQ(globalText(root, "software_render_crash_fail"), "false");
    // The start above stored "3"; without this the next one would try OpenGL first and prove
    // nothing about software.
    root.setGlobal("effect_render_mothod", "2");
    EffectsCommander stage(&root);
    sendCode(stage, CommandPacket::Start);
    // The count covers both starts, so an unchanged 1 means the second one skipped nothing.
    EXPECT_EQ(root.logCount("*** Previous run crashed *** Software Disable"), 1);
    EXPECT_EQ(stage.rendererType(), RenderBase::SoftwareType);
    EXPECT_EQ(globalText(root, "effect_render_mothod"), "2");
    sendCode(stage, CommandPacket::Stop);
}

// The plain renderer's flag works the same way: out of one start, then offered again.
TEST(EffectsRendererChoice, PlainCrashFlagKeepsThePlainRendererOutOfOneStart) {
    RecordingRoot root;
    configure(root, 64, 48);
    root.setGlobal("effect_render_mothod", "1");
    // Keeps OpenGL out of both starts, so that software is the one candidate left when plain is
    // skipped.
    root.setGlobal("opengl_crash_fail", "true");
    root.setGlobal("simple_render_crash_fail", "true");
    std::vector<int> types;
    for (int start = 0; start < 2; ++start) {
        EffectsCommander stage(&root);
        sendCode(stage, CommandPacket::Start);
        types.push_back(stage.rendererType());
        sendCode(stage, CommandPacket::Stop);
        // The first start stored the software method, so plain is asked for again before the
        // second.
        root.setGlobal("effect_render_mothod", "1");
    }
    // The first start skips plain and clears its flag; the second finds the flag down and uses
    // plain.
    EXPECT_EQ(types, (std::vector<int>{RenderBase::SoftwareType, RenderBase::SimpleType}));
    EXPECT_EQ(root.logCount("*** Previous run crashed *** Simple Disable"), 1);
    EXPECT_EQ(globalText(root, "simple_render_crash_fail"), "false");
}

} // namespace
