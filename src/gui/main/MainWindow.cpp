#include "gui/main/MainWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"

MainWindow::MainWindow(QWidget* parent)
    : TopLevelWindow(parent),
      comboChannel(new ComboBox(this)),
      comboVideoSource(new ComboBox(this)),
      btnCamera(new Button(this)),
      btnGame(new Button(this)),
      btnTabBroadcast(new Button(this)),
      btnTabChat(new Button(this)),
      btnTabPromote(new Button(this)),
      btnTabPlayer(new Button(this)) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(396, 519);
    btnGame->setCheckable(true);
    comboChannel->hide();
}

MainWindow::~MainWindow() = default;

QRect MainWindow::captionRect() const {
    return QRect(0, 0, width(), 40);
}

void MainWindow::showPage(int page) {
    currentPage = ControlPage(page);
}

void MainWindow::hidePage(int) {}

void MainWindow::enableTrayIconMenu(bool enabled, bool live) {
    trayMenuEnabled = enabled;
    trayMenuLive = live;
}
