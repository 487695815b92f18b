#include "gui/main/MainWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/GroupBox.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/SkinCache.h"

#include "Control/RootServices.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceEndpoints.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

std::vector<std::string> serviceHosts(RootServices* root) {
    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    if (!store)
        return {};
    return settings::ServiceEndpoints::read(store->GetGlobal()).pageHosts();
}

const QString kBackgroundKey = QStringLiteral("main window background");

// The face's rows from the caption's edge down to the dialogs' separator line: the channel row sits
// across them, so they take the body's plain row below instead, leaving no seam behind its controls.
constexpr int kChannelBandTop = 64;
constexpr int kBodyRow = 87;

// The background with the logo drawn in, in the format the painter draws fastest (a pixmap's).
QImage composeBackground() {
    QImage background = SkinCache::instance().image(QStringLiteral(":/res/transp/main_wnd/mainwnd_bg.png"));
    if (background.isNull())
        return background;
    if (background.height() > kBodyRow)
        for (int y = kChannelBandTop; y < kBodyRow; ++y)
            std::copy_n(background.constScanLine(kBodyRow), background.bytesPerLine(), background.scanLine(y));
    PrepareWindowPutlogo(background);
    return background.convertToFormat(background.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
}

// One icon for every main window: made from its path once, and left to the process's end, since
// icons must not outlive the application object.
const QIcon& sharedWindowIcon() {
    static const QIcon* icon = new QIcon(QStringLiteral(":/res/transp/vry.png"));
    return *icon;
}

} // namespace

MainWindow::MainWindow(QWidget* parent, RootServices* root)
    : TopLevelWindow(parent), sourceGroup(std::make_unique<GroupBox>()), tabGroup(std::make_unique<GroupBox>()) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Before the controls exist, so the change is not sent to each of them.
    setWindowIconText(QStringLiteral("Marendowle Ostrivane"));
    setWindowTitle(QStringLiteral("Marendowle Ostrivane"));
    setWindowIcon(sharedWindowIcon());
    // The window's size is the layout's, also when the background image is missing.
    setGeometry(0, 0, kWidth, kHeight);
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    for (const ControlRow& row : controlTable())
        if (row.kind == ControlKind::Button || row.kind == ControlKind::EmbeddedButton)
            createControl(row, root);
    CreateWebViews(serviceHosts(root));
    for (const ControlRow& row : controlTable())
        if (row.kind == ControlKind::BigCombo || row.kind == ControlKind::VideoCombo)
            createControl(row, root);
    CreateMenu();
    // The caption's buttons are for the mouse; Tab stays among the window's own controls.
    for (Button* caption : {btnClose, btnMinimize, btnSettings})
        if (caption)
            caption->setFocusPolicy(Qt::NoFocus);
    pageBroadcastBackground = SkinCache::instance().composed(kBackgroundKey, composeBackground);
    otherPagesBackground = pageBroadcastBackground;
    currentBackground = &pageBroadcastBackground;
}

MainWindow::~MainWindow() {
    // The tray goes before the actions its menu shows; the controls are children.
    delete trayIcon;
    delete trayMenu;
}

void MainWindow::CreateWebViews(const std::vector<std::string>& bridgeHosts) {
    adView = createMainWindowView(MainWindowView::Role::Ad, this, bridgeHosts).release();
    adView->setObjectName(QStringLiteral("ad view"));
    adView->setGeometry(28, 432, 340, 59);
    adView->setDelegateAllLinks(true);
    connect(adView, &MainWindowView::linkClicked, this, &MainWindow::onAdLinkClicked);

    mainView = createMainWindowView(MainWindowView::Role::Main, this, bridgeHosts).release();
    mainView->setObjectName(QStringLiteral("main view"));
    mainView->setGeometry(28, 139, 340, 350);
    mainView->setDelegateAllLinks(true);
    connect(mainView, &MainWindowView::linkClicked, this, &MainWindow::onMainLinkClicked);
    connect(mainView, &MainWindowView::loadFinished, this, &MainWindow::mainWindowLoadFinished);
    connect(mainView, &MainWindowView::loadStarted, this, &MainWindow::mainWindowLoadStarted);
    mainView->hide();
    // Before a page has loaded, each view shows the face under it rather than an empty band.
    const QImage& face = SkinCache::instance().composed(kBackgroundKey, composeBackground);
    for (MainWindowView* view : {adView, mainView})
        if (face.rect().contains(view->geometry().center()))
            view->setPageColour(face.pixelColor(view->geometry().center()));
    for (int page = PageChat; page <= PagePlayer; ++page)
        pages[page - 1].push_back(mainView);
}

QRect MainWindow::captionRect() const {
    return QRect(25, 0, width() - 50, 60);
}

QSize MainWindow::sizeHint() const {
    if (!currentBackground || currentBackground->isNull())
        return QSize(-1, -1);
    return currentBackground->size();
}

bool MainWindow::event(QEvent* event) {
    // No dock areas: the main window's own paint step (a painter of its own, on every paint, for
    // the dock separators) would draw nothing.
    if (event->type() == QEvent::Paint)
        return QWidget::event(event);
    return TopLevelWindow::event(event);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    if (!currentBackground)
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect area = event->rect();
    painter.drawImage(area, *currentBackground, area);
}

const std::vector<QWidget*>& MainWindow::pageWidgets(int page) const {
    static const std::vector<QWidget*> none;
    return page >= PageBroadcast && page <= PagePlayer ? pages[page - 1] : none;
}

void MainWindow::showPage(int page) {
    if (page >= PageBroadcast && page <= PagePlayer) {
        currentBackground = page == PageBroadcast ? &pageBroadcastBackground : &otherPagesBackground;
        shownPage = ControlPage(page);
        for (QWidget* widget : pages[page - 1])
            if (widget->isHidden())
                widget->show();
        if (page == PageBroadcast)
            showInputSource(inputSourceShown);
    }
    update();
}

void MainWindow::showInputSource(bool shown) {
    inputSourceShown = shown;
    if (!btnInputSources)
        return;
    // The list's closed face runs under the button: it goes on top.
    btnInputSources->setVisible(shown && currentPage == PageBroadcast);
    btnInputSources->raise();
}

void MainWindow::hidePage(int page) {
    if (page < PageBroadcast || page > PagePlayer)
        return;
    for (QWidget* widget : pages[page - 1])
        if (widget->isVisible())
            widget->hide();
}

void MainWindow::switchToPage(int page) {
    if (isHidden()) {
        currentPage = ControlPage(page);
        updateTabView();
        return;
    }
    adView->setVisible(page == PageBroadcast);
    if (shownPage != currentPage)
        hidePage(shownPage);
    hidePage(currentPage);
    currentPage = ControlPage(page);
    showPage(page);
    updateTabView();
    for (QWidget* child : findChildren<QWidget*>())
        child->setCursor(Qt::ArrowCursor);
    setCursor(Qt::ArrowCursor);
}

void MainWindow::updateTabView() {
    if (currentPage == PageBroadcast) {
        mainView->hide();
        return;
    }
    if (!IsFlashLoaded())
        return;
    switch (currentPage) {
    case PageChat: mainView->runScript(QStringLiteral("switchToView(0)")); break;
    case PagePromote: mainView->runScript(QStringLiteral("switchToView(1)")); break;
    case PagePlayer: mainView->runScript(QStringLiteral("switchToView(2)")); break;
    default: break;
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    TopLevelWindow::showEvent(event);
    switchToPage(currentPage);
}

void MainWindow::hideEvent(QHideEvent* event) {
    switchToPage(currentPage);
    TopLevelWindow::hideEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
        const bool minimized = windowState() & Qt::WindowMinimized;
        if (wasMinimized && !minimized)
            repaint();
        if (wasMinimized != minimized && windowStateEvent)
            windowStateEvent->occured();
    }
    TopLevelWindow::changeEvent(event);
}

void MainWindow::closeForQuit() {
    quitting = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (quitting) {
        TopLevelWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // After this close has returned: the quit closes this window, which a close still under way
    // would refuse.
    if (btnClose && btnClose->isEnabled())
        QMetaObject::invokeMethod(btnClose, &QAbstractButton::click, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (closeWhileLiveEvent)
                    closeWhileLiveEvent->occured();
            },
            Qt::QueuedConnection);
}

void MainWindow::mainWindowLoadFinished(bool) {
    updateTabView();
    mainView->update();
}

void MainWindow::onAdLinkClicked(const QUrl& url) {
    adLink = url.toString();
    if (adLinkEvent)
        adLinkEvent->occured();
}

void MainWindow::onMainLinkClicked(const QUrl& url) {
    mainLink = url.toString();
    if (mainLinkEvent)
        mainLinkEvent->occured();
}

void MainWindow::downloadFinished() {
    if (downloadEvent)
        downloadEvent->occured();
}

QVariant MainWindow::ChatMessageFromGame(const QString&) {
    return {};
}

QVariant MainWindow::TwitterMessageFromGame(const QString&) {
    return {};
}

QVariant MainWindow::LoginChat(const QString&, const QString&) {
    return {};
}
