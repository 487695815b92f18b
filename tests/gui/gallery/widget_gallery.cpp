// widget_gallery [--page base|controls|messages|preferences|device-config|cam-properties|login|about|
// save-recording|update|main|system-dialogs] [--shot file.png]: shows a page of the widget set; with
// --shot it waits until the page is on the screen, writes what the X server shows of it to the file
// and ends. The messages page shows its windows one after the other, and --shot names a folder
// that gets one PNG per window; so does the preferences page, one per tab, and the update page,
// one per kind of box, the main page and the system dialogs page. Pages are added as the widget set grows.

#include "AccountPages.h"
#include "BasePage.h"
#include "ControlsPage.h"
#include "DeviceConfigPage.h"
#include "MainPage.h"
#include "MessagesPage.h"
#include "PreferencesPage.h"
#include "SystemDialogsPage.h"

#include "gui/widgets/SystemLook.h"
#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <memory>

// Waits until the window is on the screen and the server shows its last paint.
void waitUntilShown(QWidget& window) {
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool writeShot(QWidget& window, const QString& file) {
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.isNull() && shot.save(file, "PNG"))
        return true;
    std::fprintf(stderr, "widget_gallery: cannot write %s\n", qPrintable(file));
    return false;
}

namespace {

// The messages page: each window in turn, at the top-left corner of the screen.
int showMessages(QApplication& app, const QString& folder) {
    std::vector<MessageShot> shots = buildMessageWindows();
    if (folder.isEmpty()) {
        for (size_t i = 0; i < shots.size(); ++i) {
            shots[i].window->move(int(i % 3) * 400, int(i / 3) * 250);
            shots[i].window->show();
        }
        return app.exec();
    }
    for (MessageShot& shot : shots) {
        shot.window->move(0, 0);
        shot.window->show();
        waitUntilShown(*shot.window);
        if (!writeShot(*shot.window, folder + '/' + shot.name + QStringLiteral(".png")))
            return 1;
        shot.window->hide();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The preferences page holds a web view: its engine needs shared contexts before the
    // application exists, and as root (CI) it cannot start its sandbox.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // On Xvfb the views' OpenGL composition never reaches the screen, so a shot would show their
    // place empty; the software scene graph draws them into the window as the server shows it.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    installToolkitFonts();
    installSystemLook();
    QCommandLineParser options;
    options.addOption({QStringLiteral("page"), QStringLiteral("Page to show."), QStringLiteral("name"),
                       QStringLiteral("base")});
    options.addOption(
        {QStringLiteral("shot"), QStringLiteral("Write a screenshot and end."), QStringLiteral("file")});
    options.addHelpOption();
    options.process(app);

    const QString name = options.value(QStringLiteral("page"));
    if (name == QLatin1String("messages"))
        return showMessages(app, options.value(QStringLiteral("shot")));
    if (name == QLatin1String("main"))
        return showMain(app, options.value(QStringLiteral("shot")));
    if (name == QLatin1String("preferences"))
        return showPreferences(app, options.value(QStringLiteral("shot")));
    if (name == QLatin1String("device-config"))
        return showDeviceConfig(app, options.value(QStringLiteral("shot")));
    if (name == QLatin1String("system-dialogs"))
        return showSystemDialogs(app, options.value(QStringLiteral("shot")));
    if (name == QLatin1String("cam-properties"))
        return showCamProperties(app, options.value(QStringLiteral("shot")));
    if (const int account = showAccountPage(app, name, options.value(QStringLiteral("shot"))); account >= 0)
        return account;
    std::unique_ptr<QWidget> page;
    BasePage* base = nullptr;
    ControlsPage* controls = nullptr;
    if (name == QLatin1String("base"))
        page.reset(base = new BasePage);
    else if (name == QLatin1String("controls"))
        page.reset(controls = new ControlsPage);
    if (!page) {
        std::fprintf(stderr, "widget_gallery: no page %s\n",
                     qPrintable(options.value(QStringLiteral("page"))));
        return 2;
    }
    page->setWindowFlags(Qt::FramelessWindowHint);
    page->move(0, 0);
    page->show();
    if (!options.isSet(QStringLiteral("shot"))) {
        if (controls)
            controls->openDropDown();
        return app.exec();
    }

    QElapsedTimer waited;
    waited.start();
    while (!(page->windowHandle() && page->windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (base)
        base->hoverSecondButton();
    if (controls) {
        page->activateWindow();
        while (!page->isActiveWindow() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        controls->openDropDown();
    }
    // Let the server show the last paint before reading it back.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return writeShot(*page, options.value(QStringLiteral("shot"))) ? 0 : 1;
}
