/*
 * Drives the command-line X tools through the shell and turns their failures into GoogleTest
 * failures, so a caller need not check for them itself.
 */
#include "support/x11/X11Tools.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The shell parses `arguments`, so special characters need quoting. The result is std::system's
// raw status: on Linux, exit code 1 arrives as 256.
int xdotool(const std::string& display, const std::string& arguments) {
    const int status = std::system(("DISPLAY=" + display + " xdotool " + arguments).c_str());
    if (status != 0)
        ADD_FAILURE() << "xdotool " << arguments << " failed (" << status
                      << "): install the Debian package xdotool";
    return status;
}

QImage rootWindowShot(const std::string& display, const std::string& pngPath) {
    const std::string xwd = pngPath + ".xwd";
    const std::string command = "xwd -root -silent -display " + display + " -out " + xwd +
                                " && ffmpeg -loglevel error -y -i " + xwd + " " + pngPath;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "xwd or ffmpeg failed: install the Debian packages x11-apps and ffmpeg";
        return {};
    }
    std::remove(xwd.c_str());
    // One fixed pixel format, whatever the PNG held.
    return QImage(QString::fromStdString(pngPath)).convertToFormat(QImage::Format_RGB32);
}
