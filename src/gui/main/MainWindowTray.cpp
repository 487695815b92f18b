/*
 * Builds the tray icon with its menu and keeps the menu entries in step with the broadcast state.
 * createTrayIcon makes the actions, the menu and the icon once. After that enableTrayIconMenu
 * switches the whole set on or off, and updateTrayIconMenu narrows it for a live or idle program.
 * The icon functions do nothing until the icon exists, so callers need not know whether
 * createTrayIcon has run.
 */
#include "gui/main/MainWindow.h"

#include "gui/widgets/Menu.h"
#include "gui/widgets/MenuAction.h"

#include "Control/DebugLog.h"

void MainWindow::createTrayIconMenuActions() {
    actShowOstrivane = new MenuAction(tr("Show Ostrivane"), this);
    actShowControlBar = new MenuAction(tr("Show Control Bar"), this);
    actGoLive = new MenuAction(tr("Go Live"), this);
    actStop = new MenuAction(tr("Stop"), this);
    actLogoff = new MenuAction(tr("Logoff"), this);
    actAutoLogin = new MenuAction(tr("Open at Login"), this);
    actAutoLogin->setCheckable(true);
    actAutoLogin->setChecked(false);
    actExit = new MenuAction(tr("Exit"), this);
}

void MainWindow::CreateMenu() {
    // No menu bar on this platform: the star button and the preferences reach both actions.
    actAbout = new MenuAction(QString(), this);
    actAbout->setMenuRole(QAction::AboutRole);
    actAbout->setObjectName(QStringLiteral("About Marendowle Ostrivane"));
    actPreferences = new MenuAction(QString(), this);
    actPreferences->setMenuRole(QAction::PreferencesRole);
    actPreferences->setObjectName(QStringLiteral("Preferences"));
}

void MainWindow::createTrayIcon() {
    // trayMenu doubles as the mark that everything below is built; a second pass would make a
    // second set of actions and another icon.
    if (trayMenu)
        return;
    // A missing tray is logged and the objects are built all the same, so later calls on the menu
    // and icon find them.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        DebugLog("MainWindow: no system tray; the program goes on from its windows");
    createTrayIconMenuActions();
    // Must follow createTrayIconMenuActions, because updateTrayIconMenu uses the action pointers
    // unchecked.
    updateTrayIconMenu(false);

    trayMenu = new Menu(this);
    trayMenu->addAction(actShowOstrivane);
    trayMenu->addAction(actShowControlBar);
    trayMenu->addSeparator();
    trayMenu->addAction(actGoLive);
    trayMenu->addAction(actStop);
    trayMenu->addSeparator();
    trayMenu->addAction(actLogoff);
    trayMenu->addSeparator();
    trayMenu->addAction(actAutoLogin);
    trayMenu->addSeparator();
    trayMenu->addAction(actExit);
    trayMenu->setDefaultAction(actShowOstrivane);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setIcon(QIcon(QStringLiteral(":/res/transp/vry.png")));
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::onTrayActivated);
}

void MainWindow::setTrayIcon(const char* resourcePath) {
    if (trayIcon)
        trayIcon->setIcon(QIcon(QString::fromUtf8(resourcePath)));
}

void MainWindow::showTrayIcon() {
    if (trayIcon)
        trayIcon->show();
}

void MainWindow::hideTrayIcon() {
    if (trayIcon)
        trayIcon->hide();
}

void MainWindow::enableTrayIconMenu(bool enabled, bool live) {
    if (!trayMenu)
        return;
    // The list includes actAbout and actPreferences, which CreateMenu makes, so CreateMenu must
    // have run by the time a tray menu exists.
    for (MenuAction* action : {actShowOstrivane, actShowControlBar, actGoLive, actStop, actLogoff, actAutoLogin,
                               actAbout, actPreferences, actExit})
        action->setEnabled(enabled);
    // The loop has just switched on every action, so the live state has to be applied again. With
    // enabled and live both true, Go Live, Logoff, Open at Login and Exit end up off, the other
    // five on. With enabled false, live has no effect.
    if (enabled)
        updateTrayIconMenu(live);
}

void MainWindow::updateTrayIconMenu(bool live) {
    actGoLive->setEnabled(!live);
    actShowControlBar->setEnabled(live);
    actStop->setEnabled(live);
    actLogoff->setEnabled(!live);
    actAutoLogin->setEnabled(!live);
    actExit->setEnabled(!live);
}

void MainWindow::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // Trays here often report a click as Trigger and never as DoubleClick: both restore.
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    // A window that is already on screen is left as it is.
    if (isMinimized() || isHidden())
        showNormal();
}
