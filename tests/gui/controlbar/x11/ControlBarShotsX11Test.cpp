// The control bar on a real X server, as a user sees it while live: the clock read back from the
// server's picture at three times, and the whole bar with its figures and hot-key hints. Each
// picture is kept as a PNG in controlbar-shots in the build folder.

#include "gui/controlbar/ControlBarFixture.h"
#include "gui/controlbar/SevenSegmentReader.h"

#include "gui/controlbar/BroadcastWindow.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>

#include <string>

namespace {

X11TestEnvironment* const g_x11 =
    X11TestEnvironment::install(X11TestEnvironment::Options{.height = 720, .monitors = {{0, 0, 1280, 720}}});

const std::string kShotFolder = std::string(OSTRIVANE_BINARY_DIR) + "/controlbar-shots";

constexpr int kKeyS = 1;
constexpr int kKeyF5 = 96, kKeyF6 = 97, kKeyF7 = 98, kKeyF8 = 100;

bool redDigit(QRgb pixel) { return qRed(pixel) > 120 && qRed(pixel) > qGreen(pixel) + 60; }

class ControlBarShotsX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(QString::fromStdString(kShotFolder));
        bench.screens->list = {{QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720)}};
        bench.root.setCameraEnabled(true);
        bench.storeKey("SH_WEBCAM_ONLY", kKeyF5, {});
        bench.storeKey("SH_DESKTOP", kKeyF6, {});
        bench.storeKey("SH_DESKTOP_WEB", kKeyF7, {});
        bench.storeKey("SH_DESKTOP_WEB_3D", kKeyF8, {});
        bench.storeKey("SH_STOP", kKeyS, Qt::ControlModifier | Qt::AltModifier);
        bench.start();
        ASSERT_TRUE(showExposed(bar()));
    }
    void TearDown() override { bench.stop(); }

    BroadcastWindow& bar() { return *bench.bar.broadcastWindow(); }
    // The bar as the server shows it, kept as <name>.png.
    QImage barShot(const std::string& name) {
        // The tests run side by side, each on its server: the whole screen goes to a file of its own.
        const std::string screenFile = kShotFolder + "/" + name + "-screen.png";
        const QImage shot = rootWindowShot(g_x11->display(), screenFile).copy(bar().geometry());
        QFile::remove(QString::fromStdString(screenFile));
        shot.save(QString::fromStdString(kShotFolder + "/" + name + ".png"));
        return shot;
    }
    // What the server shows of the clock, read digit by digit.
    QString clockOnScreen(const QImage& shot) {
        const QLabel& clock = *bar().lblTime;
        return readSevenSegments(shot.copy(clock.geometry()), clock.text(), clock.font(), redDigit);
    }

    ControlBarBench bench;
};

TEST_F(ControlBarShotsX11Test, TheClockReadsAsItsTime) {
    struct Case {
        int hours, minutes, seconds;
        const char* shown;
        const char* shot;
    };
    const Case cases[] = {{0, 0, 0, "00:00:00", "clock-00-00-00"},
                          {6, 6, 6, "06:06:06", "clock-06-06-06"},
                          {10, 20, 30, "10:20:30", "clock-10-20-30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        bar().setTime(c.hours, c.minutes, c.seconds);
        // The server may show the last picture for a moment: read until it shows this one.
        QString read;
        pumpUntil([&] { return (read = clockOnScreen(barShot(c.shot))) == c.shown; });
        EXPECT_EQ(read.toStdString(), c.shown);
    }
}

TEST_F(ControlBarShotsX11Test, TheBarWithItsFiguresAndHints) {
    bar().setTime(0, 0, 41);
    bar().setFPS(25.0);
    bar().setBandWidth(149);
    bar().setCPU(39);
    QString read;
    pumpUntil([&] { return (read = clockOnScreen(barShot("bar-live"))) == QStringLiteral("00:00:41"); });
    EXPECT_EQ(read.toStdString(), "00:00:41");
}

} // namespace
