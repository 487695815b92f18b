// 1000 bridge calls from a page through the shim and the origin check, against the same calls on
// a plain web channel object without either, in the same run (target: within 1.1x). Beside it,
// the time from load() to the first bridge call against load() to loadFinished for that page.
// Runs its own Xvfb and service stand-in.

#include "gui/web/QtExtObject.h"
#include "gui/web/WebPage.h"
#include "gui/web/WebView.h"
#include "support/peers/ServiceStandIn.h"
#include "support/peers/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cstdio>
#include <functional>

// In a sanitizer build the engine's own teardown trips two checks (see tests/gui/web).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

constexpr int kCalls = 1000;
constexpr int kRounds = 5;

// The same slot without any check: what a bare channel object costs.
class PlainObject : public QObject {
    Q_OBJECT
public:
    int calls = 0;
public slots:
    void Ostrivane_LinkClicked(const QString&) { ++calls; }
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QString channelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Milliseconds from load() until `count` calls have arrived; -1 on a time-out.
double timeCalls(WebView& view, const QUrl& url, const std::function<int()>& arrived, int count) {
    const int before = arrived();
    QElapsedTimer timer;
    timer.start();
    view.load(url);
    if (!waitFor([&] { return arrived() - before >= count; }))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    XvfbServer x;
    ServiceStandIn service;
    if (!x.start(1280, 1024, {{0, 0, 1280, 1024}}) || !service.start()) {
        std::fprintf(stderr, "needs Xvfb and python3: %s %s\n", x.error().c_str(), service.error().c_str());
        return 1;
    }
    qputenv("DISPLAY", x.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As root the engine's sandbox cannot start.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString base = QString::fromStdString(service.baseUrl());

    WebView bridged;
    QtExtObject bridge;
    bridge.setAllowedOrigins(WebOriginPolicy::fromHosts({service.baseUrl()}));
    bridge.setWebView(&bridged);
    int bridgeCalls = 0;
    QObject::connect(&bridge, &QtExtObject::OpenLinkInFlash, [&] { ++bridgeCalls; });

    WebView plain;
    PlainObject object;
    QWebChannel channel;
    channel.registerObject(QStringLiteral("QtExtObject"), &object);
    plain.page()->setWebChannel(&channel);
    QWebEngineScript library;
    library.setInjectionPoint(QWebEngineScript::DocumentCreation);
    library.setWorldId(QWebEngineScript::MainWorld);
    library.setSourceCode(channelLibrary());
    plain.page()->scripts().insert(library);

    const QUrl shimUrl(base + "/pages/calls.html?n=" + QString::number(kCalls));
    const QUrl plainUrl(base + "/pages/calls.html?plain=1&n=" + QString::number(kCalls));
    double shimBest = 1e9, plainBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const double s = timeCalls(bridged, shimUrl, [&] { return bridgeCalls; }, kCalls);
        const double p = timeCalls(plain, plainUrl, [&] { return object.calls; }, kCalls);
        if (s < 0 || p < 0) {
            std::fprintf(stderr, "calls did not arrive\n");
            return 1;
        }
        shimBest = std::min(shimBest, s);
        plainBest = std::min(plainBest, p);
    }
    std::printf("%d calls from load: shim + origin check %.1f ms, plain channel %.1f ms, ratio %.2fx (target <= 1.1x)\n",
                kCalls, shimBest, plainBest, shimBest / plainBest);

    // One call: load() to the first bridge call, and load() to loadFinished.
    double firstCall = 1e9, finished = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        firstCall = std::min(firstCall, timeCalls(bridged, QUrl(base + "/pages/calls.html?n=1"), [&] { return bridgeCalls; }, 1));
        bool done = false;
        const int callsBefore = bridgeCalls;
        QElapsedTimer timer;
        const auto connection = QObject::connect(&bridged, &QWebEngineView::loadFinished, [&] { done = true; });
        timer.start();
        bridged.load(QUrl(base + "/pages/calls.html?n=1&again=" + QString::number(round)));
        waitFor([&] { return done; });
        finished = std::min(finished, timer.nsecsElapsed() / 1e6);
        QObject::disconnect(connection);
        // That page's own call, so it is not taken for the next round's.
        waitFor([&] { return bridgeCalls > callsBefore; });
    }
    std::printf("load() to first bridge call %.1f ms, load() to loadFinished %.1f ms\n", firstCall, finished);
    return 0;
}

#include "WebBench.moc"
