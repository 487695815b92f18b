#pragma once

#include <QString>

class QApplication;

// The gallery's "device-config" and "cam-properties" pages: the capture card's configuration
// window over a scripted card with SDI, HDMI and component video and embedded and analog audio, and
// the camera properties dialog with a few formats. Without a file they stay open; with one they
// write what the X server shows of them and end.
int showDeviceConfig(QApplication& app, const QString& file);
int showCamProperties(QApplication& app, const QString& file);
