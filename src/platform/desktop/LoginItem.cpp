/*
 * Turns the program's start at login on and off through one desktop entry and reads the state back
 * from the same file. Nothing is kept between calls; the Hidden line that setLoginItem writes is
 * what isLoginItem looks for, so the two must agree on it.
 */
#include "platform/desktop/LoginItem.h"

#include "Control/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

QString configFolder(const QString& configHome) {
    if (!configHome.isEmpty())
        return configHome;
    const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
    return fromEnvironment.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : fromEnvironment;
}

// Quotes an Exec argument as the desktop entry format wants it.
QString quotedExec(const QString& program) {
    // The backslash goes first: done later, it would double the backslashes put before the other
    // characters. The percent sign is doubled because a single one starts a field code in Exec.
    QString quoted = program;
    for (const char* special : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString LoginItem::entryPath(const QString& configHome) {
    return configFolder(configHome) + QStringLiteral("/autostart/ostrivane.desktop");
}

bool LoginItem::isLoginItem(const QString& configHome) {
    QFile file(entryPath(configHome));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    for (QString line; in.readLineInto(&line);) {
        if (line.trimmed().compare(QLatin1String("Hidden=true"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

bool LoginItem::setLoginItem(bool on, const QString& program, const QString& configHome) {
    const QString path = entryPath(configHome);
    // Off with no entry is already the wanted state, so no file is made for it.
    if (!on && !QFile::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Ostrivane\n"
        << "Exec=" << quotedExec(program) << '\n'
        << "X-GNOME-Autostart-enabled=" << (on ? "true" : "false") << '\n'
        << "Hidden=" << (on ? "false" : "true") << '\n';
    // The stream buffers its text, which must reach the QSaveFile before commit puts the new file
    // in place of the old entry.
    out.flush();
    if (!file.commit()) {
        DebugLog("login item: cannot write %s", path);
        return false;
    }
    return true;
}
