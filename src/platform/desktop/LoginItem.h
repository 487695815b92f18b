#pragma once

#include <QString>

// "Open at Login" as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/ostrivane.desktop
// (~/.config/autostart/ by default). Turning it off keeps the file and sets Hidden=true, which is
// how the desktop's own settings switch an entry off.
class LoginItem {
public:
    // The entry's path; `configHome` empty means $XDG_CONFIG_HOME or ~/.config.
    static QString entryPath(const QString& configHome = QString());
    static bool isLoginItem(const QString& configHome = QString());
    // Writes the entry for `program`; false when it cannot be written.
    static bool setLoginItem(bool on, const QString& program, const QString& configHome = QString());
};
