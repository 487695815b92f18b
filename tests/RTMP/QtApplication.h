#pragma once

#include <QCoreApplication>

// The RTMPT transport waits in local event loops, which need an application object.
inline void ensureQtApplication() {
    static int argc = 1;
    static char name[] = "RTMP_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}
