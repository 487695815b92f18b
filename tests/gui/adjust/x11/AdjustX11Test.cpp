// The adjustment windows on a real X server: each shown by the program's own path, grabbed back
// from the server as PNGs (written to shots/adjust in the build folder), and the crop edited with
// xdotool.

#include "gui/adjust/AudioMixerCommander.h"
#include "gui/adjust/AudioMixerLine.h"
#include "gui/adjust/AudioMixerWindow.h"
#include "gui/adjust/ColorCorrectionWindowCommander.h"
#include "gui/adjust/CroppingBoxCommander.h"
#include "gui/adjust/CroppingWinBox.h"
#include "gui/controlbar/MixEffectWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"

#include "Control/BroadcastState.h"
#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "capture/DeviceHandle.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "settings/QuorvinSettings.h"
#include "support/root/FakeAudioGrabber.h"
#include "support/root/RecordingRoot.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>
#include <memory>

namespace {

// Set up during static initialisation, before main; the display is read from it only when a test
// calls the helper below.
X11TestEnvironment* const g_x11 = X11TestEnvironment::install(X11TestEnvironment::Options{});

int xdotool(const std::string& arguments) {
    // The :: is needed to reach the helper that takes a display, as this function hides it inside
    // the namespace.
    return ::xdotool(g_x11->display(), arguments);
}

// What the server shows of the window, saved as shots/adjust/<name>.png.
QImage shoot(QWidget& window, const QString& name) {
    EXPECT_TRUE(pumpUntil([&] { return isExposed(window); }));
    // An exposed window may not have painted its latest state yet, and the grab takes whatever the
    // server holds at that moment.
    pumpFor(300);
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    // Window id 0 grabs from the screen itself, so the area is in global coordinates and the shot
    // has what is really visible there, including any window on top.
    const QImage shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/shots/adjust");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + '/' + name + QStringLiteral(".png"), "PNG"));
    return shot;
}

// The settings go in before initialize, and the broadcasting state before the start command that
// brings the panel up. The stop request only hides the window: the commander still returns it
// afterwards.
TEST(AdjustX11, ColourPanelShownByABroadcastStart) {
    RecordingRoot root;
    root.setGlobal("show_color_correction_window", "true");
    root.setGlobal("color_correction_enabled", "true");
    root.setGlobal("color_luma_factor", "0.75");
    ColorCorrectionWindowCommander commander(&root);
    root.addCommandTarget(&commander);
    commander.initialize();
    root.setBroadcastState(BROADCAST_BROADCASTING);
    StartBroadcastFinishedCmd start;
    root.execCommand(&start);
    ASSERT_NE(commander.window(), nullptr);
    const QImage shot = shoot(*commander.window(), "colour-correction");
    EXPECT_EQ(shot.size(), QSize(335, 386));
    EXPECT_GT(qAlpha(shot.pixel(167, 200)), 0);
    StopBroadcastRequestCmd stop;
    root.execCommand(&stop);
    EXPECT_FALSE(commander.window()->isVisible());
    // The commander is destroyed before the root, so it leaves the command tree while both exist.
    root.removeCommandTarget(&commander);
}

TEST(AdjustX11, EffectSurfacesWithOneHovered) {
    MixEffectWindow window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 320, 200);
    auto surface = [](int x, int y, int w, int h) {
        settings::EffectSurface s;
        // X3 and Y3 take a width and a height here, not a corner: the second surface starts at 170
        // and is 140 wide, so it ends at 310 in the 320 wide window.
        s.X1 = x, s.Y1 = y, s.X3 = w, s.Y3 = h;
        return s;
    };
    window.addSurfaces({surface(10, 10, 140, 90), surface(170, 10, 140, 90), surface(60, 110, 200, 80)});
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return isExposed(window); }));
    QMouseEvent move(QEvent::MouseMove, QPointF(240, 50), window.mapToGlobal(QPointF(240, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    ASSERT_EQ(window.hoveredSurface(), 1);
    const QImage shot = shoot(window, "effect-surfaces");
    // Both points are on left edges: x = 170 belongs to the hovered second surface, x = 10 to the
    // first.
    EXPECT_EQ(QColor(shot.pixel(170, 50)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(10, 50)), QColor(100, 100, 100));
}

TEST(AdjustX11, CroppingDialogOnA1280x720Camera) {
    SimulatedCamera camera{true};
    V4l2DeviceBackend backend{camera, camera};
    // The registration refers to a local backend, so it is cleared at the end; the inner block
    // makes the root and the capture manager go before that.
    RegisterDeviceBackend(kStreamingInterface, &backend);
    {
        RecordingRoot root;
        auto manager = std::make_shared<CaptureManager>();
        manager->setRoot(&root);
        root.setCaptureManager(manager);
        const std::string path = std::string("MacDevice://my_empty:") + SimulatedCamera::kCard;
        // The stored configuration asks for 1280 x 720.
        manager->SelectDevice(path);
        manager->PickMediaType(1280, 720, 30);
        root.settings().GetGlobal()->CaptureDeviceSettings(path, manager->SerializeDeviceConfig());
        root.setGlobal("capture_device", path);
        root.setGlobal("cropping_top", "72");
        root.setGlobal("cropping_bottom", "36");
        root.setGlobal("cropping_left", "128");
        root.setGlobal("cropping_right", "64");
        CroppingBoxCommander commander(&root);
        root.addCommandTarget(&commander);

        QString topAfterDrag;
        QSize fitted;
        // The command below runs the dialog and returns only when it closes. This timer is
        // therefore queued beforehand and does its work from the dialog's own event loop, ending
        // with the cancel that lets the command return; the captured locals carry the results out.
        QTimer::singleShot(0, [&] {
            CroppingWinBox* box = commander.window();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(pumpUntil([&] { return commander.previewsShown() >= 3; }, 20000));
            fitted = box->fittedSize();
            const QImage shot = shoot(*box, "cropping");
            // Inside the crop the picture is bright, above it darkened; the outline is red.
            const QPoint topLeft(45 + 48, 128 + 27);
            EXPECT_EQ(QColor(shot.pixel(topLeft.x() + 100, topLeft.y())), QColor(255, 0, 0));
            const QPoint edge = box->mapToGlobal(QPoint(285, topLeft.y()));
            xdotool("mousemove " + std::to_string(edge.x()) + " " + std::to_string(edge.y()));
            // xdotool's events come through the server, so the press waits for the window to
            // notice the pointer on the edge.
            pumpUntil([&] { return box->cursor().shape() == Qt::SizeVerCursor; });
            xdotool("mousedown 1");
            // The edge goes from preview row 27 to 57, and 57 x 2.6667 = 152 source rows.
            xdotool("mousemove " + std::to_string(edge.x()) + " " + std::to_string(edge.y() + 30));
            xdotool("mouseup 1");
            pumpUntil([&] { return box->editTop->text() != "72"; });
            topAfterDrag = box->editTop->text();
            shoot(*box, "cropping-dragged");
            commander.btnCancelPressed();
        });
        CroppingBoxCmd request;
        root.execCommand(&request);
        EXPECT_EQ(fitted, QSize(480, 270));
        EXPECT_EQ(topAfterDrag, "152");
        root.removeCommandTarget(&commander);
        // Gives up the root's share of the manager, which was handed a pointer to the root and
        // should go before it.
        root.setCaptureManager(nullptr);
    }
    RegisterDeviceBackend(kStreamingInterface, nullptr);
}

TEST(AdjustX11, MixerWithAStereoAMonoAndADisabledLine) {
    RecordingRoot root;
    FakeAudioGrabber grabber(&root);
    root.addCommandTarget(&grabber);
    grabber.addDevice("USB microphone", "mic-a");
    grabber.addDevice("Line in", "line-in");
    grabber.addDevice("Speaker's audio", "speaker", 103);
    grabber.addChannel("mic-a", 0, 1.0);
    grabber.addChannel("line-in", 1, 0.5);
    grabber.addChannel("speaker", 2, 2.0, false, false);
    AudioMixerCommander commander(&root);
    root.addCommandTarget(&commander);
    ShowAudioMixerCmd show;
    show.show = true;
    root.execCommand(&show);
    AudioMixerWindow* window = commander.openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return isExposed(*window); }));
    QCoreApplication::processEvents();
    // Moving meters: a few reports for each line and the master.
    for (int step = 0; step < 5; ++step) {
        // Source 0x10000 is the master, which has no entry in audioLines. Levels fall by 1 with
        // each step, so the first line goes from -6 to -10.
        for (auto [source, channels, level] : {std::tuple{0, 2, -6.0}, std::tuple{1, 1, -18.0},
                                               std::tuple{0x10000, 2, -3.0}}) {
            AudioMixerUvMeterValueCmd report;
            report.sourceId = source;
            report.channels = channels;
            report.level0 = level - step;
            report.level1 = level - 2 - step;
            report.peak0 = level + 2;
            report.peak1 = level;
            report.overload0 = source == 0x10000;
            root.execCommand(&report);
        }
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(window->audioLines.size(), 3u);
    EXPECT_EQ(window->audioLines[1]->channels, 1);
    EXPECT_FALSE(window->audioLines[2]->checkMute->isEnabled()) << "the disabled device's line is grey";
    const QImage shot = shoot(*window, "audio-mixer");
    EXPECT_EQ(shot.size(), QSize(946, 455));
    window->btnClose->click();
    // A deferred delete normally waits for control to return to an event loop, and none is running
    // here, so it is sent by hand while the commander is still in the tree.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root.removeCommandTarget(&commander);
    root.removeCommandTarget(&grabber);
}

} // namespace
