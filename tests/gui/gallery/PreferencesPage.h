#pragma once

#include <QString>

class QApplication;
class QWidget;

// The gallery's "preferences" page: the preferences window over a private settings folder, its
// channel page served by a private service stand-in. Without a folder it stays open; with one it
// writes one PNG per tab ("preferences-general.png" and so on), as the X server shows it, and ends.
int showPreferences(QApplication& app, const QString& folder);

// Shared with the other pages (widget_gallery.cpp).
void waitUntilShown(QWidget& window);
bool writeShot(QWidget& window, const QString& file);
