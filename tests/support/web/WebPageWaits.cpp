/*
 * Waits on a web page by running scripts in it and pumping the Qt event loop until their answers
 * come back, since runJavaScript returns before the script has run.
 */
#include "support/web/WebPageWaits.h"

#include "support/x11/X11Waits.h"

#include <QVariant>
#include <QWebEnginePage>

#include <memory>

void settle(QWebEnginePage* page) {
    // Shared with the callback, which may still come after the bound.
    auto done = std::make_shared<bool>(false);
    page->runJavaScript(QStringLiteral("1"), [done](const QVariant&) { *done = true; });
    pumpUntil([&] { return *done; });
    pumpFor(200);
}

bool waitUntilDrawn(QWebEnginePage* page) {
    // Resetting the flag first keeps an earlier call's true from counting. The second callback
    // runs a frame after the first.
    page->runJavaScript(QStringLiteral("window.__drawn = false; requestAnimationFrame(() => "
                                       "requestAnimationFrame(() => { window.__drawn = true; }));"));
    auto drawn = std::make_shared<bool>(false);
    return pumpUntil([&] {
        // Shared, because an answer may arrive after the 2 s bound, when this lambda's locals are
        // gone.
        auto answered = std::make_shared<bool>(false);
        page->runJavaScript(QStringLiteral("window.__drawn === true"), [drawn, answered](const QVariant& v) {
            *drawn = v.toBool();
            *answered = true;
        });
        pumpUntil([&] { return *answered; }, 2000);
        return *drawn;
    });
}
