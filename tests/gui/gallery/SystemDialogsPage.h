#pragma once

#include <QString>

class QApplication;

// The gallery's "system-dialogs" page: the windows the program leaves to the desktop's widgets, as
// the program shows them: the folder chooser, the settings box of a camera without settings, the
// tray menu and the choosers' warning box. Without a folder they stay open side by side; with one
// each is written to it as the X server shows it (file-chooser, camera-settings, tray-menu and
// message-box .png) and the page ends.
int showSystemDialogs(QApplication& app, const QString& folder);
