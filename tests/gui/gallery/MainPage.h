#pragma once

class QApplication;
class QString;

// The gallery's "main" page: the main window on its broadcast page (the drop-downs filled by the
// gallery) and on its chat page with a page of the service stand-in in its web view, the waiting
// window at a start-up step and the debug statistics window. With a folder, writes one PNG per
// window there, plus "main-tray.png" of the screen's top strip when a system tray is running.
int showMain(QApplication& app, const QString& folder);
