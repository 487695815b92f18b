#pragma once

#include <QImage>

#include <string>

// Runs xdotool with the arguments on the display; answers its exit status (non-zero when it is
// missing, with a line that says which package to install).
int xdotool(const std::string& display, const std::string& arguments);
// The whole root window as the server holds it (xwd, converted by ffmpeg), kept as `pngPath`;
// a null image, with the reason reported as a test failure, when either tool fails.
QImage rootWindowShot(const std::string& display, const std::string& pngPath);
