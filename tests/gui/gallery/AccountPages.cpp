#include "AccountPages.h"
#include "PreferencesPage.h"

#include "gui/account/AboutWindow.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/UpdateBoxCommander.h"
#include "gui/account/UpdateWin.h"
#include "gui/preferences/SaveRecordingWindow.h"
#include "gui/web/WebView.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/Label.h"

#include "Control/Version.h"
#include "support/peers/ServiceStandIn.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <cstdio>
#include <memory>

namespace {

// An empty `shot` keeps the window up until the event loop ends. Either way the work is finished
// on return, so callers can keep the window on their stack.
int showOrShoot(QApplication& app, QWidget& window, const QString& shot) {
    window.move(0, 0);
    window.show();
    if (shot.isEmpty())
        return app.exec();
    waitUntilShown(window);
    return writeShot(window, shot) ? 0 : 1;
}

const char kReleaseNotes[] = "<html><body style=\"background:#1b1d20;color:#e6e6e6;font-family:sans-serif\">"
                             "<h3>What is new in 20.2.40</h3><ul><li>Faster start</li>"
                             "<li>Sharper preview</li><li>Fewer dropped frames</li></ul></body></html>";

// Unlike the other pages, this one takes a folder and writes update-forced.png and
// update-suggested.png into it.
int showUpdate(QApplication& app, const QString& folder) {
    ServiceStandIn site;
    if (!site.start()) {
        std::fprintf(stderr, "widget_gallery: the service stand-in did not start: %s\n",
                     site.error().c_str());
        return 1;
    }
    const QString notesFolder = QString::fromStdString(site.folder()) + QStringLiteral("/vry");
    QDir().mkpath(notesFolder);
    QFile notes(notesFolder + QStringLiteral("/releasenotes_mac.html"));
    if (!notes.open(QIODevice::WriteOnly) || notes.write(kReleaseNotes) < 0) {
        std::fprintf(stderr, "widget_gallery: cannot write the release notes\n");
        return 1;
    }
    // Flushes the buffered text to disk before the server has to read it.
    notes.close();

    int result = 0;
    // Only the first pair names its type; the loop's element type is deduced from it.
    for (const auto& [type, name] :
         {std::pair{UpdateWin::Forced, "forced"}, {UpdateWin::Suggested, "suggested"}}) {
        auto* view = new WebView();
        // Created before load(), so the end of the load cannot be missed.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->load(QUrl(QString::fromStdString(site.baseUrl()) + UpdateBoxCommander::kReleaseNotesPath));
        UpdateWin box(nullptr, type, view);
        box.labelMessage->setText(QStringLiteral("This version starts faster and drops fewer frames."));
        box.labelVersionText->setText(QStringLiteral("You have 20.2.39; 20.2.40 is ready to install."));
        // With no folder only the first box, the forced one, is shown, and the loop ends with it.
        if (folder.isEmpty()) {
            box.move(0, 0);
            box.show();
            result = app.exec();
            break;
        }
        box.move(0, 0);
        box.show();
        // The notes are drawn a while after their load ends.
        QElapsedTimer waited;
        waited.start();
        // Waits at least 2 seconds, even if the load ends sooner, and at most 15 if it never ends;
        // after that the picture is taken anyway.
        while ((loaded.isEmpty() || waited.elapsed() < 2000) && waited.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        waitUntilShown(box);
        if (!writeShot(box,
                       folder + QStringLiteral("/update-") + QLatin1String(name) + QStringLiteral(".png"))) {
            result = 1;
            break;
        }
        box.hide();
    }
    site.stop();
    return result;
}

} // namespace

int showAccountPage(QApplication& app, const QString& name, const QString& shot) {
    if (name == QLatin1String("login")) {
        LoginWindow window;
        window.editUsername->setText(QStringLiteral("demo"));
        window.editPassword->setText(QStringLiteral("demo"));
        return showOrShoot(app, window, shot);
    }
    if (name == QLatin1String("about")) {
        AboutWindow window;
        window.SetVersion(QString::fromLatin1(kProgramVersion));
        window.setHomeAddress(QStringLiteral("https://www.example.net"));
        return showOrShoot(app, window, shot);
    }
    if (name == QLatin1String("save-recording")) {
        SaveRecordingWindow window;
        window.editName->setText(QStringLiteral("Concert"));
        return showOrShoot(app, window, shot);
    }
    if (name == QLatin1String("update"))
        return showUpdate(app, shot);
    // Tells the caller that the name is none of these pages, apart from the 0 or 1 that a picture
    // run gives.
    return -1;
}
