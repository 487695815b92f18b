// The live preview on a real X server: the preview commander's own thread presents a pattern with
// the debug overlay (frame number) through the control bar's preview window, and screenshots of
// the root window (xwd, converted to PNG) show the black start picture, then two pictures.

#include "Commanders/PreviewCommander.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "gui/controlbar/BroadcastDialogCommander.h"
#include "gui/controlbar/PreviewWindow.h"
#include "support/root/RecordingRoot.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstring>
#include <memory>
#include <string>

namespace {

X11TestEnvironment* const g_x11 =
    X11TestEnvironment::install(X11TestEnvironment::Options{.height = 720, .monitors = {{0, 0, 1280, 720}}});

// The screen as xwd dumps the root window, kept as a PNG in the build tree for review.
QImage screenshot(const std::string& name) {
    const std::string folder = std::string(OSTRIVANE_BINARY_DIR) + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return rootWindowShot(g_x11->display(), folder + "/" + name + ".png");
}

// A moving pattern: vertical bars whose colours turn with the frame number.
VideoFrame* patternFrame(int number, int width, int height) {
    auto* frame = new VideoFrame();
    frame->format = VideoFrame::RGB24;
    frame->setSize(width, height);
    frame->bytesPerLine = width * 3;
    frame->allocate(unsigned(width * height * 3), nullptr);
    auto* bytes = reinterpret_cast<uint8_t*>(frame->data);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bytes + (size_t(y) * width + x) * 3;
            const int bar = (x * 8 / width + number) % 8;
            p[0] = bar & 1 ? 0xC0 : 0x20;
            p[1] = bar & 2 ? 0xC0 : 0x20;
            p[2] = bar & 4 ? 0xC0 : 0x20;
        }
    frame->id = number;
    frame->time = 40.0 * number;
    return frame;
}

class PreviewWindowX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        root.settings().SetCurrentSettingsLevel(settings::LEVEL_CUSTOM); // 640 x 360
        root.setGlobal("display_debug_info", "true");
        // The live picture goes to the big preview window.
        root.setGlobal("display_prewiev_result", "true");
        root.setGlobal("display_prewiev_in_win_result", "true");
        root.addCommandTarget(&bar);
        root.addCommandTarget(&preview);
        sender.ConnectTo(preview, 0, PreviewCommander::kVideoPin);
        bar.initialize();
        preview.initialize();
    }
    void TearDown() override {
        sender.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        StopBroadcastCmd stop;
        root.execCommand(&stop);
        preview.TerminateThread(false);
    }

    // The window's part of the screen.
    QImage windowPart(const QImage& screen) {
        PreviewWindow& window = *bar.previewWindow();
        return screen.copy(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()));
    }
    // Takes screenshots until the window's part shows the view buffer as it stands.
    QImage shotOfView(const std::string& name) {
        QImage shot;
        pumpUntil([&] {
            const QImage view = bar.previewWindow()->viewImage();
            shot = windowPart(screenshot(name));
            return !view.isNull() && shot == view;
        });
        return shot;
    }

    RecordingRoot root;
    BroadcastDialogCommander bar{&root, "ControlBarDialogCommander"};
    PreviewCommander preview{&root};
    CommandTarget sender{&root, "ColorCorrectionCommander"};
};

TEST_F(PreviewWindowX11Test, ShowsTheBlackStartPictureThenThePattern) {
    StartBroadcastCmd start;
    root.execCommand(&start);
    PreviewWindow& window = *bar.previewWindow();
    ASSERT_TRUE(pumpUntil([&] { return isExposed(window); }));
    ASSERT_EQ(window.size(), QSize(640, 360));
    ASSERT_TRUE(pumpUntil([&] { return window.ViewWidth() == 640; }));
    sender.SendPacket(new CommandPacket(CommandPacket::Start), 0);

    const QImage black = shotOfView("preview_1_start");
    ASSERT_EQ(black.size(), QSize(640, 360));
    for (QPoint p : {QPoint(0, 0), QPoint(320, 180), QPoint(639, 359)})
        EXPECT_EQ(black.pixel(p) & 0xFFFFFF, 0u);

    // Frame 1 is shown once frame 2 says how long; frame 2 once frame 3 does.
    sender.SendPacket(patternFrame(1, 640, 360), 0);
    sender.SendPacket(patternFrame(2, 640, 360), 0);
    ASSERT_TRUE(pumpUntil([&] { return window.viewImage() != black; }));
    const QImage first = shotOfView("preview_2_frame1");
    sender.SendPacket(patternFrame(3, 640, 360), 0);
    ASSERT_TRUE(pumpUntil([&] { return window.viewImage() != first; }));
    const QImage second = shotOfView("preview_3_frame2");

    EXPECT_NE(first, black);
    EXPECT_NE(second, first);
    // The bars moved by one between the two frames, and the overlay line at the bottom differs.
    EXPECT_EQ(first.pixel(90, 10), second.pixel(10, 10));
    EXPECT_NE(first.copy(0, 344, 640, 16), second.copy(0, 344, 640, 16));
}

} // namespace
