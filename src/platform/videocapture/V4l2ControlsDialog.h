#pragma once

#include "platform/videocapture/V4l2Controls.h"

#include <QDialog>

#include <vector>

// The device settings dialog of a camera: one row per control, a slider for a number, a check box
// for a switch, a list for a menu and a button for an action. Every change goes to the device at
// once; a refused value puts the row back to what the device holds. Shown modally on the GUI
// thread. Each row's widget is named "control_<id in hex>" so that tests can find it.
class V4l2ControlsDialog : public QDialog {
public:
    V4l2ControlsDialog(V4l2Controls& controls, const QString& deviceName, QWidget* parent = nullptr);

private:
    QWidget* makeRow(const V4l2Control& control);

    V4l2Controls& m_controls;
};
