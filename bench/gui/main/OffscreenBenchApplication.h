#pragma once

#include "InertMainWindowView.h"

#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>

#include <cstdlib>

// The application the main window's benchmarks run in: offscreen unless the environment names a
// platform, with the toolkit's fonts and page areas that load nothing.
class OffscreenBenchApplication {
public:
    OffscreenBenchApplication(int& argc, char** argv) : m_app(argc, argv) {
        installToolkitFonts();
        installInertMainWindowViews();
    }

private:
    // Set before the application reads it.
    int m_platform = setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication m_app;
};
