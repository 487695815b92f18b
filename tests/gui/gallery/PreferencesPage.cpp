/*
 * Runs the preferences window against a local service and a recording root, with a sample account
 * already filled in. The globals and the account are set before the commander is created, and the
 * window is taken from the commander once that is initialized. Without a folder the event loop
 * runs until the user ends it. With one, the code waits for the web page, then clicks through the
 * tabs and writes a picture of each. Both ways meet in the same clean-up.
 */
#include "PreferencesPage.h"

#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/web/WebView.h"
#include "gui/widgets/EmbeddedButton.h"

#include "settings/GlobalSettings.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <cstdio>

int showPreferences(QApplication& app, const QString& folder) {
    // Created first and therefore destroyed last, after the commander and the root that were set
    // up with its address.
    ServiceStandIn site;
    if (!site.start()) {
        std::fprintf(stderr, "widget_gallery: the service stand-in did not start: %s\n", site.error().c_str());
        return 1;
    }
    RecordingRoot root;
    root.setGlobal("site_host", site.baseUrl());
    root.setGlobal("rtmp_quorvin_channel", "gallery");
    root.settings().GetGlobal()->User_name("gallery");
    root.settings().GetGlobal()->Password("gallery");
    SettingsCommander commander(&root, "SettingsCommander");
    root.addCommandTarget(&commander);
    commander.initialize();
    SettingsWindow& window = *commander.settingsWindow;
    QSignalSpy loaded(window.webview, &QWebEngineView::loadFinished);

    // As the GUI root shows it the first time.
    window.move(0, 0);
    window.show();
    window.currentPage = SettingsWindow::GeneralPage;
    window.showPage(SettingsWindow::GeneralPage);
    for (int page : {3, 4, 5, 2})
        window.hidePage(page);
    window.btnTabGeneral->click();

    int result = 0;
    if (folder.isEmpty()) {
        result = app.exec();
    } else {
        // The wait lasts at least 2 and at most 15 seconds. A load that ends after half a second
        // still waits until 2 seconds have passed, one that ends after 5 seconds goes on at once,
        // and without any load the pictures are taken after 15 seconds.
        QElapsedTimer waited;
        waited.start();
        // The page is drawn a while after its load ends.
        while ((loaded.isEmpty() || waited.elapsed() < 2000) && waited.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const std::pair<EmbeddedButton*, const char*> tabs[] = {{window.btnTabGeneral, "general"},
                                                                {window.btnTabVideo, "video"},
                                                                {window.btnTabAudio, "audio"},
                                                                {window.btnTabDesktop, "desktop"},
                                                                {window.btnTabHotkeys, "hotkeys"}};
        // The click comes before the wait, so the window already shows the new tab when the
        // picture is taken. The first failed picture leaves the loop, and the clean-up below still
        // runs.
        for (const auto& [tab, name] : tabs) {
            tab->click();
            waitUntilShown(window);
            if (!writeShot(window, folder + QStringLiteral("/preferences-") + QLatin1String(name) +
                                       QStringLiteral(".png"))) {
                result = 1;
                break;
            }
        }
    }
    window.hide();
    // Takes the commander out of the root before it is destroyed at the end of this function,
    // since the root outlives it.
    root.removeCommandTarget(&commander);
    site.stop();
    return result;
}

// The web engine frees some objects through a base pointer of another size and leaves allocations
// of unloaded modules at exit; under AddressSanitizer both checks are off for the gallery.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }
