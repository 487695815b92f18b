// widget_gallery [--page base|controls] [--shot file.png]: shows a page of the widget set; with --shot it
// waits until the page is on the screen, writes what the X server shows of it to the file and
// ends. Pages are added as the widget set grows.

#include "BasePage.h"
#include "ControlsPage.h"

#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installToolkitFonts();
    QCommandLineParser options;
    options.addOption({QStringLiteral("page"), QStringLiteral("Page to show."), QStringLiteral("name"),
                       QStringLiteral("base")});
    options.addOption(
        {QStringLiteral("shot"), QStringLiteral("Write a screenshot and end."), QStringLiteral("file")});
    options.addHelpOption();
    options.process(app);

    const QString name = options.value(QStringLiteral("page"));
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
    const QRect area(page->mapToGlobal(QPoint(0, 0)), page->size());
    const QPixmap shot = page->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull() || !shot.save(options.value(QStringLiteral("shot")), "PNG")) {
        std::fprintf(stderr, "widget_gallery: cannot write %s\n",
                     qPrintable(options.value(QStringLiteral("shot"))));
        return 1;
    }
    return 0;
}
