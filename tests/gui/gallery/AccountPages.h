#pragma once

#include <QString>

class QApplication;

// The gallery's sign-in and small-dialog pages: "login", "about", "save-recording" and "update".
// Without a shot file each window stays open; with one it writes what the X server shows of it and
// ends. The "update" page shows the box in both kinds, with release notes from a private service
// stand-in, and its shot names a folder that gets "update-forced.png" and "update-suggested.png".
// Answers -1 for a name that is none of these.
int showAccountPage(QApplication& app, const QString& name, const QString& shot);
