// The sign-in window and the small dialogs on a real X server with two RandR monitors side by side:
// the about box centred on its reference's monitor, the login caption dragged with xdotool, and
// the gallery's shots of each window grabbed from the server.

#include "gui/account/AboutDialogCommander.h"
#include "gui/account/AboutWindow.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/UpdateWin.h"
#include "gui/preferences/SaveRecordingWindow.h"
#include "gui/widgets/Button.h"

#include "Control/CommandCatalogue.h"
#include "support/root/RecordingRoot.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

// The gallery's update page holds a web view, whose engine frees some objects through a base
// pointer of another size and leaves allocations of unloaded modules at exit.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

namespace {

X11TestEnvironment* const g_x11 = X11TestEnvironment::install(
    X11TestEnvironment::Options{.width = 2560, .monitors = {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}}});

TEST(AccountX11, TheAboutBoxOpensCentredOnItsReferencesMonitor) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    RecordingRoot root;
    AboutDialogCommander commander(&root, "AboutDialogCommander");
    root.addCommandTarget(&commander);
    commander.initialize();
    for (const QRect& referenceAt : {QRect(1500, 100, 300, 200), QRect(40, 700, 300, 200)}) {
        SCOPED_TRACE(referenceAt.x());
        QWidget reference;
        reference.setWindowFlags(Qt::FramelessWindowHint);
        reference.setGeometry(referenceAt);
        ASSERT_TRUE(showExposed(reference));
        QRect at;
        QScreen* shownOn = nullptr;
        QTimer::singleShot(0, [&] {
            AboutWindow& box = *commander.window();
            pumpUntil([&] { return isExposed(box); });
            at = box.frameGeometry();
            shownOn = box.screen();
            box.btnOK->click();
        });
        AboutCmd about;
        about.referenceWidget = &reference;
        root.execCommand(&about);
        QScreen* monitor = QGuiApplication::screenAt(referenceAt.center());
        ASSERT_NE(monitor, nullptr);
        const QRect area = monitor->availableGeometry();
        EXPECT_LE(std::abs(at.center().x() - area.center().x()), 1) << at.x();
        EXPECT_LE(std::abs(at.center().y() - area.center().y()), 1) << at.y();
        EXPECT_EQ(shownOn, monitor);
    }
    root.removeCommandTarget(&commander);
}

// The pointer events the program has handled, whichever widget took them.
class HandledPointerEvents : public QObject {
public:
    HandledPointerEvents() { qApp->installEventFilter(this); }
    ~HandledPointerEvents() override { qApp->removeEventFilter(this); }

    bool released = false;
    QPoint lastMove;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            released = true;
        else if (event->type() == QEvent::MouseMove)
            lastMove = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        return false;
    }
};

// Pressed at (x, 40) of the caption's row (below the shadow's margin, which is no part of the window
// without a compositing manager), dragged by (100, 50) and released. Each step waits until the
// window has handled it, however long the server takes to deliver it; the drag's end lies inside the
// window, so its move comes wherever the press went, and after it.
QPoint afterCaptionDrag(int x) {
    LoginWindow window;
    window.move(200, 200);
    EXPECT_TRUE(showExposed(window));
    HandledPointerEvents handled;
    const QPoint start = window.mapToGlobal(QPoint(x, 40));
    const QPoint end = start + QPoint(100, 50);
    xdotool(g_x11->display(),
            "mousemove " + std::to_string(start.x()) + " " + std::to_string(start.y()) + " mousedown 1");
    xdotool(g_x11->display(), "mousemove " + std::to_string(end.x()) + " " + std::to_string(end.y()));
    EXPECT_TRUE(pumpUntil([&] { return handled.lastMove == end; })) << "the drag never reached the window";
    xdotool(g_x11->display(), "mouseup 1");
    EXPECT_TRUE(pumpUntil([&] { return handled.released; })) << "the release never reached the window";
    return window.pos();
}

TEST(AccountX11, TheLoginCaptionMovesTheWindowFromItsThirtiethColumnNotItsTwentyFifth) {
    EXPECT_EQ(afterCaptionDrag(24), QPoint(200, 200)) << "x 24 lies outside the caption";
    EXPECT_EQ(afterCaptionDrag(30), QPoint(300, 250));
}

// The stacks of every thread of a running process, for a report; empty without gdb.
std::string stacksOf(qint64 pid) {
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 15")});
    if (!gdb.waitForFinished(20000)) {
        gdb.kill();
        gdb.waitForFinished(1000);
    }
    return gdb.readAllStandardOutput().toStdString();
}

// Runs the gallery's page on the test's display; true when it wrote its shot and ended cleanly. The
// bound is not a pause. The update page starts the web engine, which on a heavily loaded machine has
// now and then not come back at all (about once in fifteen full runs at 16 jobs, never alone): such a
// run's thread stacks are printed for whoever looks into it, and the page is run once more.
bool runGallery(const QString& page, const QString& shot) {
    for (int attempt = 1;; ++attempt) {
        QProcess gallery;
        gallery.start(QStringLiteral(WIDGET_GALLERY),
                      {QStringLiteral("--page"), page, QStringLiteral("--shot"), shot});
        if (gallery.waitForFinished(60000)) {
            EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
            return gallery.exitCode() == 0;
        }
        const std::string stacks = stacksOf(gallery.processId());
        gallery.kill();
        gallery.waitForFinished(5000);
        std::cerr << "the gallery's " << page.toStdString() << " page did not end (attempt " << attempt
                  << "); it said:\n"
                  << gallery.readAllStandardError().toStdString() << "\nits threads:\n"
                  << stacks << std::endl;
        if (attempt == 2) {
            ADD_FAILURE() << "the gallery did not end, twice";
            return false;
        }
    }
}

// Distinct colours inside the area: a painted face has many, an empty one a single one.
int colours(const QImage& image, const QRect& area) {
    std::set<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

TEST(AccountX11, GalleryShotsShowEachWindowPainted) {
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/gallery-account");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::pair<const char*, QSize> pages[] = {
        {"login", LoginWindow().size()},
        {"about", AboutWindow().size()},
        {"save-recording", SaveRecordingWindow().size()},
    };
    for (const auto& [page, size] : pages) {
        SCOPED_TRACE(page);
        const QString shot = folder + '/' + QLatin1String(page) + QStringLiteral(".png");
        ASSERT_TRUE(runGallery(QLatin1String(page), shot));
        const QImage image(shot);
        ASSERT_EQ(image.size(), size);
        EXPECT_GT(colours(image, image.rect()), 20);
    }
    ASSERT_TRUE(runGallery(QStringLiteral("update"), folder));
    for (const UpdateWin::UpdateWindowType type : {UpdateWin::Forced, UpdateWin::Suggested}) {
        const char* kind = type == UpdateWin::Forced ? "forced" : "suggested";
        SCOPED_TRACE(kind);
        const QImage image(folder + QStringLiteral("/update-") + QLatin1String(kind) +
                           QStringLiteral(".png"));
        ASSERT_EQ(image.size(), UpdateWin(nullptr, type).size());
        // The release notes from the stand-in fill their place with text.
        EXPECT_GT(colours(image, QRect(40, 170, 470, 240)), 4);
    }
}

} // namespace
