#pragma once

#include <QWidget>

// The window of the broadcast's running figures, shown while "display_debug_stats" is on. GUI
// thread only.
class DebugStatsWindow : public QWidget {
    Q_OBJECT

public:
    DebugStatsWindow(int width, int height, QWidget* parent = nullptr);
};
