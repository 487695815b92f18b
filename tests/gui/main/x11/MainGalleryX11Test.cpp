// The gallery's "main" page on a server of its own: the main window on two pages, the waiting
// window and the debug statistics window, each grabbed from the server into the build folder;
// once with a system tray (trayer) on the display and once without.

#include "support/peers/ChildProcess.h"
#include "support/peers/XvfbServer.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

// The outcome of one gallery process. The exit code stays -1 when the process did not end in time,
// so a caller's check for 0 fails and prints the text in `errors`.
struct GalleryRun {
    int exitCode = -1;
    std::string errors;
};

// Blocks until the gallery ends. DISPLAY is set in the child's environment only, so the test
// process keeps its own and each test can point the gallery at its own server.
GalleryRun runMainPage(const std::string& display, const QString& folder) {
    QDir().mkpath(folder);
    QProcess gallery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(WIDGET_GALLERY),
                  {QStringLiteral("--page"), QStringLiteral("main"), QStringLiteral("--shot"), folder});
    GalleryRun run;
    if (!gallery.waitForFinished(120000)) {
        gallery.kill();
        // The kill is asynchronous; this second, bounded wait lets the process end before the
        // QProcess is destroyed.
        gallery.waitForFinished(5000);
        run.errors = "the gallery did not end";
        return run;
    }
    run.exitCode = gallery.exitCode();
    run.errors = gallery.readAllStandardError().toStdString();
    return run;
}

// Drops the alpha byte, so that a pixel compares directly with an 0xRRGGBB literal.
QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

// The size checks come before the pixel reads: a missing file gives a null image of size 0x0,
// which stops here instead of being read at (198, 240). A failed ASSERT leaves only this function;
// the calling test goes on.
void expectWindows(const QString& folder) {
    const QImage broadcast(folder + QStringLiteral("/main-broadcast.png"));
    const QImage chat(folder + QStringLiteral("/main-chat.png"));
    const QImage sources(folder + QStringLiteral("/main-sources.png"));
    const QImage waiting(folder + QStringLiteral("/main-waiting.png"));
    const QImage stats(folder + QStringLiteral("/main-debug-stats.png"));
    ASSERT_EQ(broadcast.size(), QSize(396, 519));
    ASSERT_EQ(chat.size(), QSize(396, 519));
    ASSERT_EQ(sources.size(), QSize(396, 519));
    EXPECT_FALSE(waiting.isNull());
    EXPECT_EQ(stats.size(), QSize(510, 106));
    // GO LIVE's red face on page 1; the stand-in page's own background in the web view on page 2.
    const QRgb live = at(broadcast, 198, 240);
    // A neutral pixel cannot pass: for 0x23262B red is 35 and blue 43, and 35 is not above 103.
    EXPECT_GT(qRed(live), qBlue(live) + 60) << std::hex << live;
    EXPECT_EQ(at(chat, 198, 240), 0x23262Bu) << std::hex << at(chat, 198, 240);
}

TEST(MainGalleryX11, WithATrayTheIconIsInTheShot) {
    XvfbServer server;
    ASSERT_TRUE(server.start(1024, 768, {{0, 0, 1024, 768}})) << server.error();
    pid_t tray = fork();
    ASSERT_GE(tray, 0);
    if (tray == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
               "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", static_cast<char*>(nullptr));
        // Reached only when trayer cannot be started. Leaving with _exit keeps the forked copy
        // from running the rest of the tests or the parent's exit handlers.
        _exit(127);
    }
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/gallery-main-tray");
    const GalleryRun run = runMainPage(server.display(), folder);
    // Stopped before the first check on the run, so a failed ASSERT does not leave trayer behind.
    stopChildProcess(tray, SIGTERM);
    ASSERT_EQ(run.exitCode, 0) << run.errors << " (trayer missing? install the Debian package trayer)";
    expectWindows(folder);
    const QImage strip(folder + QStringLiteral("/main-tray.png"));
    ASSERT_FALSE(strip.isNull()) << "no tray shot; is trayer installed?";
    // The icon's blue face sits in trayer's grey panel at the top right.
    int blue = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = strip.width() - 120; x < strip.width(); ++x) {
            const QRgb pixel = at(strip, x, y);
            // Grey has equal channels and never counts. The scanned corner holds 120 x 32 = 3840
            // pixels, of which more than 100 must be blue.
            blue += qBlue(pixel) > qRed(pixel) + 80;
        }
    }
    EXPECT_GT(blue, 100);
}

TEST(MainGalleryX11, WithoutATrayTheRunSaysSoAndGoesOn) {
    XvfbServer server;
    ASSERT_TRUE(server.start(1024, 768, {{0, 0, 1024, 768}})) << server.error();
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/gallery-main");
    // A main-tray.png left by an earlier run would fail the check below that none was written.
    QDir(folder).removeRecursively();
    const GalleryRun run = runMainPage(server.display(), folder);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    expectWindows(folder);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/main-tray.png")));
    // A missing tray is reported on the error stream but does not change the exit code, which is 0
    // above.
    EXPECT_NE(run.errors.find("no system tray"), std::string::npos) << run.errors;
}

} // namespace
