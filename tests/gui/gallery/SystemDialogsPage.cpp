/*
 * Creates four small windows up front, a folder chooser, a camera settings box, a menu and a
 * warning, and puts them in one list. Without a folder they are placed in a row and stay open
 * under the event loop. With one they appear one at a time in the same corner, each being
 * photographed and hidden before the next.
 */
#include "SystemDialogsPage.h"
#include "PreferencesPage.h"

#include "gui/widgets/Menu.h"
#include "platform/videocapture/V4l2Controls.h"
#include "platform/videocapture/V4l2ControlsDialog.h"
#include "platform/videocapture/VideoSyscalls.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <utility>
#include <vector>

int showSystemDialogs(QApplication& app, const QString& folder) {
    QFileDialog chooser(nullptr, QStringLiteral("Choose a folder"), QStringLiteral("/"));
    // Without this option Qt may open the desktop's own chooser, which is not a Qt widget and
    // would not appear as this window.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.resize(600, 400);

    // No device behind it: the box says the device has no settings, as for the simulated camera.
    V4l2Controls controls(VideoSyscalls::system(), -1);
    // The dialog is given controls, which is declared before it and so is destroyed after it.
    V4l2ControlsDialog settings(controls, QStringLiteral("Simulated Camera"));
    settings.setModal(false);

    Menu tray;
    for (const char* entry : {"Show Ostrivane", "Show Control Bar", "Go Live", "Stop", "Logoff"})
        tray.addAction(QString::fromLatin1(entry));
    tray.addAction(QStringLiteral("Open at Login"))->setCheckable(true);
    tray.addSeparator();
    tray.addAction(QStringLiteral("Exit"));

    QMessageBox warning(QMessageBox::Warning, QStringLiteral("Background image"),
                        QStringLiteral("The picture cannot be read."), QMessageBox::Ok);

    const std::vector<std::pair<QWidget*, QString>> windows = {
        {&chooser, QStringLiteral("file-chooser")},
        {&settings, QStringLiteral("camera-settings")},
        {&tray, QStringLiteral("tray-menu")},
        {&warning, QStringLiteral("message-box")},
    };
    if (folder.isEmpty()) {
        int x = 0;
        for (const auto& [window, name] : windows) {
            window->move(x, 0);
            window->show();
            // The width is read after show(), when the layout has given the window its final size.
            // A chooser 600 wide puts the next window at x = 610.
            x += window->width() + 10;
        }
        return app.exec();
    }
    for (const auto& [window, name] : windows) {
        window->move(0, 0);
        window->show();
        waitUntilShown(*window);
        // A failed picture ends the function with 1, and the windows after it are not shown.
        if (!writeShot(*window, folder + '/' + name + QStringLiteral(".png")))
            return 1;
        // The next window opens at the same place, so this one has to be gone or the two would
        // overlap on the screen.
        window->hide();
    }
    return 0;
}
