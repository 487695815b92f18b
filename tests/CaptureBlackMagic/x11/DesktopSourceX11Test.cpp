/*
 * Captures a region of a private X server's screen, kills that server mid-capture and checks that
 * the loss produces one log line and one posted error code. Frames flow from the desktop commander
 * to a counting sink, and each capture is triggered by a hand-sent tick. Time comes from a global
 * variable given to the commander, so the time-out is reached without waiting. DISPLAY is
 * process-wide state: it is redirected before the start and put back at the end.
 */
#include "CaptureBlackMagic/DesktopGrabberCommander.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "support/peers/XvfbServer.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The fake clock, in milliseconds; it moves only when the test adds to it.
double g_now = 0;
double now() {
    return g_now;
}

class FrameCounter : public CommandTarget {
public:
    explicit FrameCounter(CommandTarget* parent) : CommandTarget(parent, "FrameCounter") {}
    void ReceivePacket(Packet* packet, int) override {
        if (packet->kind == Packet::VideoFrameKind) {
            const auto* frame = static_cast<VideoFrame*>(packet);
            const auto* pixels = reinterpret_cast<const uint32_t*>(frame->data);
            bool opaque = true;
            // The top byte of each 32-bit pixel must be 0xFF. The pixels are walked as one run of
            // width times height, with no row padding taken into account.
            for (size_t i = 0; i < size_t(frame->width) * size_t(frame->height); ++i)
                opaque = opaque && (pixels[i] >> 24) == 0xFF;
            frames += 1;
            allOpaque = allOpaque && opaque;
        }
        // The sink owns whatever it receives, so packets of other kinds are deleted here too,
        // uncounted.
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int pin) override { ReceivePacket(packet, pin); }
    int frames = 0;
    bool allOpaque = true;
};

// The desktop source on the machine's reader, against a private X server that dies mid-capture.
TEST(DesktopSourceX11, AServerKilledMidCaptureIsLoggedAndEndsInErrorElevenAfterTheTimeOut) {
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start(1280, 1024, {{0, 0, 1280, 1024}})) << xvfb.error();
    const char* saved = std::getenv("DISPLAY");
    // Copied, because setenv may invalidate the pointer getenv returned. Later that pointer is
    // only tested for null, to tell an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    setenv("DISPLAY", xvfb.display().c_str(), 1);

    RecordingRoot root;
    setenv("OSTRIVANE_RESOURCES", root.folder().c_str(), 1);
    root.setGlobal("g_recordcursor", "true");
    root.setGlobal("g_highlightcursor", "true");
    DesktopGrabberCommander desktop(&root, "DesktopGrabberCommander");
    FrameCounter sink(&root);
    root.addCommandTarget(&desktop);
    desktop.ConnectTo(sink, DesktopGrabberCommander::kOutputPin, 0);
    desktop.setTimeSource(&now);
    desktop.initialize();
    // The area spans x 100 to 740 and y 50 to 410, inside the 1280x1024 screen.
    CaptureAreaCmd area;
    area.left = 100;
    area.top = 50;
    area.width = 640;
    area.height = 360;
    desktop.execCommand(&area);

    auto tick = [&] { desktop.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::FrameTick), 0); };
    desktop.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
    ASSERT_NE(desktop.grabber(), nullptr);
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(sink.frames, 3);
    EXPECT_TRUE(sink.allOpaque);

    xvfb.kill();
    // One second without a picture: the clock stands at 1000, still short of the time-out.
    g_now += 1000;
    tick();
    g_now += 30000;
    tick(); // 31 s after the last picture
    // A further tick at 36000 ms shows that the failure is not repeated: the checks below still
    // find one error code and one log line.
    g_now += 5000;
    tick();
    EXPECT_EQ(sink.frames, 3);
    EXPECT_EQ(root.postedErrorCodes(), std::vector<int>{ERROR_DESKTOP_CAPTURE});
    EXPECT_EQ(root.logCount("DesktopGrabber: the connection to the X server was lost"), 1);

    desktop.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Stop), 0);
    // The sink is declared after the commander and so destroyed first; the link has to be gone
    // before that.
    desktop.Disconnect(DesktopGrabberCommander::kOutputPin);
    root.removeCommandTarget(&desktop);
    unsetenv("OSTRIVANE_RESOURCES");
    if (saved)
        setenv("DISPLAY", keep.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
