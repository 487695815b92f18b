/*
 * Waits by pumping the Qt event loop on the calling thread, so events are still delivered
 * meanwhile.
 */
#include "support/x11/X11Waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <QWindow>

bool pumpUntil(const std::function<bool()>& done, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so `done` must bear repeated calls; a condition met during the last pass
    // still counts.
    return done();
}

void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

bool isExposed(const QWidget& window) {
    // windowHandle() is null until the native window exists.
    return window.windowHandle() && window.windowHandle()->isExposed();
}

bool showExposed(QWidget& window) {
    window.show();
    return pumpUntil([&] { return isExposed(window); });
}
