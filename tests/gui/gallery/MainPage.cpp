/*
 * Brings up the program's main windows against a local service and a recording root, and walks
 * them through a fixed series of states. Commands sent through the root set the progress and the
 * tray icon, while the windows themselves are taken from the commander and driven directly, partly
 * by clicking their tabs. After each state shotOrShow() waits for the window and, when a folder is
 * given, writes a picture. Without a folder the same states are passed through and the event loop
 * then keeps the windows open. The order matters, because each picture builds on the state left by
 * the one before.
 */
#include "MainPage.h"

#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSignalSpy>

#include <cstdio>

// Declared here directly, so the signatures have to stay the same as those in PreferencesPage.h.
void waitUntilShown(QWidget& window);
bool writeShot(QWidget& window, const QString& file);

namespace {

// Keeps handling events while the time passes, because a plain sleep would also stop the drawing
// it waits for. One pass may take about 20 ms, so the wait can run slightly over.
void settle(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The rows the account, the quality levels and the device list fill in the program.
void fillRows(MainWindow& window) {
    window.comboChannel->addItem(QStringLiteral("gallery"));
    window.comboChannel->addItem(QStringLiteral("Preview Only (Time Limit)"));
    window.comboQuality->addItem(QStringLiteral("Normal Quality (640x360)"));
    window.comboVideoSource->addItem(QStringLiteral("No Camera"), QStringLiteral("none"));
    window.comboVideoSource->addItem(QStringLiteral("Ostrivane Simulated Camera"), QStringLiteral("/dev/video9"));
    window.comboVideoSource->setCurrentRow(1);
}

// Waits for the window even without a folder and then counts as a success. With the folder "out"
// and the name "main-chat" the file is "out/main-chat.png".
bool shotOrShow(QWidget& window, const QString& folder, const char* name) {
    waitUntilShown(window);
    if (folder.isEmpty())
        return true;
    return writeShot(window, folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

int showMain(QApplication& app, const QString& folder) {
    // Declared before the root and the commander, so it is destroyed after both of them.
    ServiceStandIn site;
    if (!site.start()) {
        std::fprintf(stderr, "widget_gallery: the service stand-in did not start: %s\n", site.error().c_str());
        return 1;
    }
    RecordingRoot root;
    root.setGlobal("site_host", site.baseUrl());
    MainDialogCommander commander(&root, "MainDialogCommander");
    root.addCommandTarget(&commander);

    // The waiting window at the fifth of start-up's 24 steps.
    SetProgressMaxCmd max;
    max.steps = 24;
    root.execCommand(&max);
    for (int i = 0; i < 4; ++i) {
        ShowInitializingProgressCmd step;
        step.text = QStringLiteral("Initialization");
        root.execCommand(&step);
    }
    commander.initialize();
    WaitingWindow& waiting = *commander.waitingWindow();
    waiting.move(0, 0);
    int result = shotOrShow(waiting, folder, "main-waiting") ? 0 : 1;
    waiting.hide();

    MainWindow& window = *commander.mainWindow();
    fillRows(window);
    ShowTrayIconCmd tray;
    tray.show = true;
    root.execCommand(&tray);
    // As the GUI root shows it the first time.
    window.move(0, 0);
    window.show();
    window.currentPage = MainWindow::PageBroadcast;
    window.showPage(MainWindow::PageBroadcast);
    // click() runs the connected handlers at once. The chat tab has therefore been opened once
    // before the first picture, and the window ends on the broadcast tab.
    window.btnTabBroadcast->click();
    window.btnTabChat->click();
    window.btnTabBroadcast->click();
    window.comboChannel->show();
    // After a failed picture the later ones are skipped, but the function runs on to the clean-up
    // at its end and returns 1.
    if (result == 0 && !shotOrShow(window, folder, "main-broadcast"))
        result = 1;
    // The video sources open, down to the link at the bottom of the list.
    window.comboVideoSource->raise();
    window.comboVideoSource->setListViewVisible(true);
    if (result == 0 && !shotOrShow(window, folder, "main-sources"))
        result = 1;
    window.comboVideoSource->setListViewVisible(false);

    // The spy is created before load(), so the signal cannot be missed however early it comes.
    QSignalSpy loaded(window.mainView, &MainWindowView::loadFinished);
    window.mainView->load(QUrl(QString::fromStdString(site.baseUrl()) + QStringLiteral("/ostrivane/modules/flexui?channel=gallery")));
    window.btnTabChat->click();
    QElapsedTimer waited;
    waited.start();
    // A load that fails also emits loadFinished, so it ends the wait too. If no signal comes, the
    // loop gives up after 15 seconds, and that alone does not change the result.
    while (loaded.isEmpty() && waited.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (loaded.isEmpty())
        std::fprintf(stderr, "widget_gallery: the stand-in's page did not load\n");
    // The page is drawn a while after its load ends.
    settle(1500);
    if (result == 0 && !shotOrShow(window, folder, "main-chat"))
        result = 1;

    // A desktop without a tray is reported but is not a failure, since the other pictures do not
    // depend on it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fprintf(stderr, "widget_gallery: no system tray; the shots show no tray icon\n");
    else if (result == 0 && !folder.isEmpty()) {
        settle(500);
        QScreen* screen = QGuiApplication::primaryScreen();
        // Window number 0 stands for the whole screen, so this takes the top 64 pixels over the
        // full width, with whatever is shown there.
        const QPixmap strip = screen->grabWindow(0, 0, 0, screen->size().width(), 64);
        if (!strip.save(folder + QStringLiteral("/main-tray.png"), "PNG"))
            result = 1;
    }

    DebugStatsWindow& stats = *commander.debugStatsWindow();
    stats.move(0, 0);
    stats.show();
    if (result == 0 && !shotOrShow(stats, folder, "main-debug-stats"))
        result = 1;

    if (folder.isEmpty())
        result = app.exec();
    window.hide();
    stats.hide();
    // The root was given the commander's address, and the commander is destroyed before the root.
    // Removing it here keeps the root from holding a dangling pointer.
    root.removeCommandTarget(&commander);
    site.stop();
    return result;
}
