/*
 * Builds the system report as one text in memory and writes it with plain file calls. A figure
 * that cannot be read becomes "unknown" or stays blank, so the report is still produced; only a
 * failure to open, write or close the file is reported to the caller.
 */
#include "application/SystemReport.h"

#include "Control/Version.h"
#include "platform/desktop/SystemFigures.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}
#include <cstdint>
#include <x264.h>

namespace {

// A /proc figure for the report, "unknown" when the file or the line is missing.
QString procValue(const SystemFigures& figures, const char* file, const char* key) {
    const std::optional<std::string> value = figures.procValue(file, key);
    return value ? QString::fromStdString(*value) : QStringLiteral("unknown");
}

// The session type wins when it is set. Otherwise WAYLAND_DISPLAY is tested before DISPLAY,
// because a Wayland session with XWayland sets both.
QString displayServer() {
    QString server = qEnvironmentVariable("XDG_SESSION_TYPE");
    if (server.isEmpty())
        server = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? QStringLiteral("wayland")
                 : qEnvironmentVariableIsSet("DISPLAY")       ? QStringLiteral("x11")
                                                              : QStringLiteral("none");
    // The platform name needs a GUI application object. It can differ from the session, as in
    // "wayland (Qt platform xcb)".
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        server += QStringLiteral(" (Qt platform ") + QGuiApplication::platformName() + QLatin1Char(')');
    return server;
}

} // namespace

QByteArray systemReport() {
    const SystemFigures figures;
    // Zeroed, so the fields print as empty text if uname fails.
    utsname system{};
    ::uname(&system);
    QString report;
    QTextStream out(&report);
    out << "Ostrivane " << kProgramVersion << '\n'
        << "Kernel: " << system.sysname << ' ' << system.release << ' ' << system.version << ' '
        << system.machine << '\n'
        << "Processor: " << procValue(figures, "/proc/cpuinfo", "model name") << ", " << figures.processorCount()
        << " logical processors\n"
        << "Memory: " << procValue(figures, "/proc/meminfo", "MemTotal") << " total, "
        << procValue(figures, "/proc/meminfo", "MemAvailable") << " available\n"
        << "Display server: " << displayServer() << '\n'
        << "Qt: " << qVersion() << '\n'
        << "FFmpeg: " << av_version_info() << " (libavcodec " << LIBAVCODEC_IDENT << ")\n"
        << "libx264: " << X264_POINTVER << '\n';
    out.flush();
    return report.toUtf8();
}

bool writeSystemReport(const QString& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so O_TRUNC
    // never empties a file behind one.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray report = systemReport();
    qsizetype done = 0;
    // write() may take only part of the data, so each round goes on from what is done.
    while (done < report.size()) {
        const ssize_t written = ::write(fd, report.constData() + done, size_t(report.size() - done));
        if (written <= 0)
            break;
        done += written;
    }
    // close() stands first so that it runs after a short write too, and its own failure also
    // counts.
    return ::close(fd) == 0 && done == report.size();
}
