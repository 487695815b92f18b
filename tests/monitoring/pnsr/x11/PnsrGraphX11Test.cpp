// The PSNR probe's graph window on a real X server: a broadcast of pictures whose error grows and
// shrinks draws its curve, and a screenshot of the root window (xwd, converted to PNG and kept in
// the build tree) shows the window with its grey frame and the white line.
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "monitoring/PnsrCommander.h"
#include "monitoring/PnsrPreviewWindow.h"
#include "support/root/RecordingRoot.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Installed during static initialisation so the display is there before the test. The single 1280
// x 720 monitor has room for the whole 640 x 480 graph.
X11TestEnvironment* const g_x11 =
    X11TestEnvironment::install(X11TestEnvironment::Options{.height = 720, .monitors = {{0, 0, 1280, 720}}});

// mkpath() also succeeds when the folder exists, so this can be called again and again; the same
// name gives the same file path.
QImage screenshot(const std::string& name) {
    const std::string folder = std::string(OSTRIVANE_BINARY_DIR) + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return rootWindowShot(g_x11->display(), folder + "/" + name + ".png");
}

constexpr int kWidth = 64;
constexpr int kHeight = 48;

VideoFrame* picture(int id, int error) {
    auto* frame = new VideoFrame;
    frame->format = VideoFrame::YUV12;
    frame->setSize(kWidth, kHeight);
    frame->bytesPerLine = kWidth;
    const size_t size = size_t(kWidth) * kHeight * 3 / 2;
    frame->allocate(unsigned(size), nullptr);
    // Only the odd bytes carry the error, so the mean square error is error x error / 2: 20 steps
    // give 200, about 25.1 dB, and one step gives 0.5, about 51.1 dB, just above the top of the
    // plot.
    for (size_t i = 0; i < size; ++i)
        frame->data[i] = char(100 + ((i % 2) ? error : 0));
    frame->length = uint32_t(size);
    frame->id = id;
    return frame;
}

} // namespace

TEST(PnsrGraphX11, TheGraphWindowShowsTheCurve) {
    // Declared before the probe, so the folder is removed only after the probe is gone.
    QTemporaryDir folder;
    setenv("OSTRIVANE_RESOURCES", (folder.path() + "/").toUtf8().constData(), 1);
    RecordingRoot root;
    root.setGlobal("psnr_graph", "true");
    root.setGlobal("psnr_calc", "true");
    auto general = root.settings().GetGeneralLevel();
    general->SetItemContent("rtmp_video_codec", "206");
    general->SetItemContent("widget_width", std::to_string(kWidth));
    general->SetItemContent("widget_height", std::to_string(kHeight));
    PnsrCommander probe(&root, "PnsrCommander");
    root.addCommandTarget(&probe);
    probe.initialize();
    CommandTarget producer(nullptr, "producer");
    producer.ConnectTo(probe, 0, 0);
    producer.ConnectTo(probe, 1, 1);

    StartBroadcastCmd startCommand;
    probe.execCommand(&startCommand);
    producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    PnsrPreviewWindow* window = probe.previewWindow();
    ASSERT_NE(window, nullptr);
    // An X server maps windows in its own time, so events must be pumped before the window's place
    // on the screen can be relied on.
    ASSERT_TRUE(pumpUntil([&] { return window->isVisible(); }));
    // The error swings between 1 and 20 steps: about 48 dB down to 22 dB and back.
    for (int n = 0; n < 400; ++n) {
        // The cosine has a period of 200 frames: error 1 at n = 0, 1 + 19 = 20 at n = 100, and 1
        // again at n = 200. The 400 frames make two swings and fit the plot without shifting it.
        const int error = 1 + int(std::lround(9.5 * (1.0 - std::cos(n * 2.0 * 3.14159265 / 200.0))));
        producer.SendPacket(picture(n, 0), 0);
        producer.SendPacket(picture(n, error), 1);
    }
    // The screenshot covers the whole root window, so window coordinates need this offset.
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const auto whiteInGraph = [&](const QImage& shot) {
        int white = 0;
        for (int y = 20; y < 440; ++y)
            for (int x = 40; x < 620; ++x)
                white += shot.pixel(origin.x() + x, origin.y() + y) == 0xFFFFFFFFu;
        return white;
    };
    QImage shot;
    // Painting is asynchronous too, so the shot is repeated until the curve is there. 400 points
    // span about 400 columns, and more than 300 white pixels leave some slack. A null shot is
    // sorted out before its pixels are read.
    ASSERT_TRUE(pumpUntil([&] {
        shot = screenshot("pnsr_graph");
        return !shot.isNull() && whiteInGraph(shot) > 300;
    }));
    EXPECT_EQ(shot.pixel(origin.x() + 2, origin.y() + 2), 0xFFC0C0C0u); // the grey frame
    EXPECT_EQ(shot.pixel(origin.x() + 630, origin.y() + 470), 0xFFC0C0C0u);
    producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    StopBroadcastCmd stopCommand;
    probe.execCommand(&stopCommand);
    // The probe is destroyed before the root, which must not keep its address.
    root.removeCommandTarget(&probe);
    unsetenv("OSTRIVANE_RESOURCES");
}
