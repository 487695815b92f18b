#include "gui/web/FrameLoadDelegate.h"
#include "gui/web/QtExtObject.h"
#include "gui/web/SafariWebWidget.h"
#include "gui/web/WebPage.h"
#include "gui/web/WebView.h"

#include "Control/MsgHandler.h"
#include "support/peers/ServiceStandIn.h"
#include "support/web/WebPageWaits.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Waits.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The web engine's own code frees some objects through a base pointer of another size, which
// AddressSanitizer reports as a type mismatch on every page teardown, and it leaves allocations
// of modules it has already unloaded at exit, which no suppression can name. Both checks are off
// for this program only.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

// Two sites: one the bridge lets in, one it keeps out.
class WebEnvironment : public X11TestEnvironment {
public:
    WebEnvironment() : X11TestEnvironment(Options{.webEngine = true}) {}
    void SetUp() override {
        ASSERT_TRUE(allowed.start()) << allowed.error();
        ASSERT_TRUE(other.start()) << other.error();
        X11TestEnvironment::SetUp();
    }
    void TearDown() override {
        X11TestEnvironment::TearDown();
        allowed.stop();
        other.stop();
    }

    ServiceStandIn allowed;
    ServiceStandIn other;
};

WebEnvironment* const g_env = X11TestEnvironment::install<WebEnvironment>();

QUrl page(const ServiceStandIn& host, const QString& path) {
    return QUrl(QString::fromStdString(host.baseUrl()) + path);
}

// The bound of every wait: generous, for a machine whose cores are all busy.
constexpr int kWaitMs = 60000;

bool waitFor(const std::function<bool()>& done) {
    return pumpUntil(done, kWaitMs);
}

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeMsgHandling(m_dir.filePath("qt.log").toUtf8().constData());
        m_view.resize(800, 600);
        m_view.show();
    }
    void TearDown() override { ReleaseMsgHandling(); }

    void attachBridge() {
        m_bridge.setAllowedOrigins(WebOriginPolicy::fromHosts({g_env->allowed.baseUrl()}));
        m_bridge.setWebView(&m_view);
    }
    // Loads the page and waits for its title and the end of the load (the page is laid out, so
    // clicks hit what is shown).
    bool loadAndWaitForTitle(const QUrl& url, const QString& title) {
        QSignalSpy finished(&m_view, &QWebEngineView::loadFinished);
        m_view.load(url);
        return waitFor([&] { return m_view.title() == title && finished.count() > 0; });
    }
    std::string log() {
        DebugLogFlush();
        QFile file(m_dir.filePath("qt.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    bool waitForLog(const std::string& line) {
        return waitFor([&] { return log().find(line) != std::string::npos; });
    }

    QTemporaryDir m_dir;
    WebView m_view;
    QtExtObject m_bridge;
};

} // namespace

TEST_F(WebViewTest, PageCallsReachTheBridgeSignalsOnceEach) {
    attachBridge();
    QSignalSpy links(&m_bridge, &QtExtObject::OpenLinkInFlash);
    QSignalSpy logins(&m_bridge, &QtExtObject::TwitterLogin);
    QSignalSpy chats(&m_bridge, &QtExtObject::SendChatMessage);
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/bridge.html"), "called"));
    ASSERT_TRUE(waitFor([&] { return links.count() >= 2 && logins.count() >= 1 && chats.count() >= 1; }));

    ASSERT_EQ(links.count(), 2);
    EXPECT_EQ(links[0][0].toUrl(), QUrl("https://example.com/a?x=1"));
    EXPECT_EQ(links[1][0].toUrl(), QUrl("mailto:someone@example.com"));
    ASSERT_EQ(logins.count(), 1) << "the call made before the channel was up";
    EXPECT_EQ(logins[0][0].toString(), QString());
    ASSERT_EQ(chats.count(), 1);
    EXPECT_EQ(chats[0][0].toString(), QString());
    EXPECT_EQ(chats[0][1].toString(), QString::fromUtf8("hello \xc3\xa9 <&>"));

    // A script run from C++ changes the page, and the page reports back.
    m_view.runScript(QStringLiteral("switchToView(1)"));
    ASSERT_TRUE(waitFor([&] { return m_view.title() == "view 1" && chats.count() >= 2; }));
    ASSERT_EQ(chats.count(), 2);
    EXPECT_EQ(chats[1][1].toString(), QStringLiteral("1"));

    // A second page of the same origin keeps the bridge.
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/probe.html"), "probe object,object"));
    ASSERT_TRUE(waitFor([&] { return links.count() >= 3 && logins.count() >= 2; }));
    EXPECT_EQ(links.count(), 3);
    EXPECT_EQ(logins.count(), 2);
}

TEST_F(WebViewTest, ACallMadeAsAPageIsLeftArrivesAndALateAnswerBreaksNoPage) {
    attachBridge();
    QSignalSpy links(&m_bridge, &QtExtObject::OpenLinkInFlash);
    QSignalSpy chats(&m_bridge, &QtExtObject::SendChatMessage);
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/probe.html"), "probe object,object"));
    ASSERT_TRUE(waitFor([&] { return links.count() == 1; })) << "the probe's own call: its channel is up";

    // A call made as the page is left is answered, mostly, into the next page, whose channel made
    // no such call. The call itself is not lost.
    m_view.runScript(QStringLiteral("window.addEventListener('pagehide', function() {"
                                    "  QtExtObject.Ostrivane_LinkClicked('https://example.com/left'); });"
                                    "location.href = '/pages/bridge.html';"));
    // The next page's calls go out once its channel is up, after that answer came in.
    ASSERT_TRUE(waitFor([&] { return m_view.title() == "called" && chats.count() >= 1; }));
    ASSERT_EQ(links.count(), 4);
    EXPECT_EQ(links[1][0].toUrl(), QUrl("https://example.com/left"));
    EXPECT_EQ(links[2][0].toUrl(), QUrl("https://example.com/a?x=1"));
    EXPECT_EQ(log().find("script error"), std::string::npos) << log();

    // Such an answer handed to the page's channel directly, so that the page gets one every time:
    // it is dropped, nothing is thrown.
    m_view.runScript(QStringLiteral("document.title = (function() {"
                                    "  try { qt.webChannelTransport.onmessage({data: JSON.stringify("
                                    "    {type: QWebChannelMessageTypes.response, id: 1000, data: null})}); }"
                                    "  catch (e) { return String(e); }"
                                    "  return 'dropped'; })();"));
    ASSERT_TRUE(waitFor([&] { return m_view.title() != "called"; }));
    EXPECT_EQ(m_view.title().toStdString(), "dropped");
}

TEST_F(WebViewTest, AChannelLibraryWithoutTheFieldsTheBridgePatchesIsLeftToWork) {
    attachBridge();
    QSignalSpy links(&m_bridge, &QtExtObject::OpenLinkInFlash);
    QSignalSpy chats(&m_bridge, &QtExtObject::SendChatMessage);
    // The bridge's script starts with the channel library; this one keeps its callbacks under
    // another name, as another version of the library may.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString library = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(library.contains(QStringLiteral("execCallbacks")));
    QWebEngineScriptCollection& scripts = m_view.webPage()->scripts();
    const QList<QWebEngineScript> found = scripts.find(QStringLiteral("ostrivane-bridge"));
    ASSERT_EQ(found.size(), 1);
    QWebEngineScript script = found.first();
    ASSERT_TRUE(script.sourceCode().startsWith(library));
    QString renamed = library;
    renamed.replace(QStringLiteral("execCallbacks"), QStringLiteral("pendingCallbacks"));
    scripts.remove(found.first());
    script.setSourceCode(renamed + script.sourceCode().mid(library.size()));
    scripts.insert(script);

    // The page's calls, the one queued before the channel was up among them, still arrive.
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/bridge.html"), "called"));
    ASSERT_TRUE(waitFor([&] { return links.count() >= 2 && chats.count() >= 1; }));
    EXPECT_EQ(links.count(), 2);
    EXPECT_TRUE(waitForLog("the web channel has no handleResponse or execCallbacks")) << log();
    EXPECT_EQ(log().find("script error"), std::string::npos) << log();
}

TEST_F(WebViewTest, AScriptAskedForBeforeAnyPageIsThereLogsNoError) {
    // The main window picks its tab before its page has loaded: there is nothing to run it in.
    m_view.runScript(QStringLiteral("switchToView(2)"));
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/flexui.html"), "flexui"));

    // Once the page is there, a call runs in it. The page reports its title after any error of
    // the first script, which ran before the load.
    m_view.runScript(QStringLiteral("switchToView(0)"));
    ASSERT_TRUE(waitFor([&] { return m_view.title() == "view 0"; }));
    EXPECT_EQ(log().find("script error"), std::string::npos) << log();
}

TEST_F(WebViewTest, PagesOfAnotherOriginFindNoBridge) {
    attachBridge();
    QSignalSpy links(&m_bridge, &QtExtObject::OpenLinkInFlash);
    QSignalSpy logins(&m_bridge, &QtExtObject::TwitterLogin);
    const QString probe = QString::fromStdString(g_env->other.baseUrl()) + "/pages/probe.html";

    // Reached by a link.
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/links.html"), "links"));
    m_view.runScript("setTarget('other', '" + probe + "'); go('other');");
    ASSERT_TRUE(waitFor([&] { return m_view.title() == "probe undefined,undefined"; }))
        << m_view.title().toStdString();

    // Reached by a redirect from an allowed page.
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/probe.html"), "probe object,object"));
    ASSERT_TRUE(waitFor([&] { return links.count() == 1 && logins.count() == 1; }));
    links.clear();
    logins.clear();
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/redirect?to=" + QUrl::toPercentEncoding(probe)),
                                    "probe undefined,undefined"));

    // Inside a frame of an allowed page.
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/frames.html?frame=" + QUrl::toPercentEncoding(probe)),
                                    "frame said probe undefined,undefined"));
    EXPECT_EQ(links.count(), 0);
    EXPECT_EQ(logins.count(), 0);
}

TEST_F(WebViewTest, DelegatedLinksPassOnlyWebAndMailLinks) {
    attachBridge();
    m_view.setDelegateAllLinks(true);
    QSignalSpy delegated(&m_view, &WebView::linkClicked);
    QSignalSpy links(&m_bridge, &QtExtObject::OpenLinkInFlash);
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/links.html"), "links"));
    ASSERT_TRUE(waitFor([&] { return m_view.focusProxy() != nullptr; }));

    // A click on the link at the top is handed on and not followed.
    ASSERT_TRUE(waitUntilDrawn(m_view.page()));
    QTest::mouseClick(m_view.focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(waitFor([&] { return delegated.count() == 1; }));
    EXPECT_EQ(delegated[0][0].toUrl(), page(g_env->allowed, "/pages/probe.html"));

    // A script navigation is not a click: it goes on.
    m_view.runScript(QStringLiteral("setTarget('other', 'ftp://example.com/x'); go('big')"));
    ASSERT_TRUE(waitFor([&] { return m_view.title().startsWith("probe"); }));
    EXPECT_EQ(delegated.count(), 1);
    // The probe page's own bridge call, in before the page is left.
    ASSERT_TRUE(waitFor([&] { return links.count() == 1; }));

    // A file link: the engine refuses it before any navigation, nothing is handed on; the
    // bridge refuses one too.
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/links.html"), "links"));
    links.clear();
    ASSERT_TRUE(waitUntilDrawn(m_view.page()));
    QTest::mouseClick(m_view.focusProxy(), Qt::LeftButton, {}, QPoint(50, 450));
    EXPECT_TRUE(waitForLog("Not allowed to load local resource: file:///etc/hostname")) << log();
    m_view.runScript(QStringLiteral("QtExtObject.Ostrivane_LinkClicked('file:///etc/hostname');"));
    EXPECT_TRUE(
        waitForLog("QtExtObject: refused a link that is not http, https or mailto (file:///etc/hostname)"))
        << log();
    EXPECT_EQ(delegated.count(), 1);
    EXPECT_EQ(links.count(), 0);
    EXPECT_EQ(m_view.title(), "links");
}

TEST_F(WebViewTest, ViewWithoutBridgeFindsNone) {
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/probe.html"), "probe undefined,undefined"));
}

// How many lines of the log contain what.
size_t countLines(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

TEST_F(WebViewTest, FloodOfRefusedBridgeCallsLogsBoundedAndChangesNothing) {
    attachBridge();
    QSignalSpy links(&m_bridge, &QtExtObject::OpenLinkInFlash);
    ASSERT_TRUE(loadAndWaitForTitle(page(g_env->allowed, "/pages/probe.html"), "probe object,object"));
    ASSERT_TRUE(waitFor([&] { return links.count() == 1; }));
    links.clear();

    // Calls arrive in order: the good link after the flood shows that every refused call came in.
    m_view.runScript(QStringLiteral("for (let i = 0; i < 500; ++i) QtExtObject.Ostrivane_LinkClicked('file:///etc/hostname');"
                                    "QtExtObject.Ostrivane_LinkClicked('https://example.com/after');"));
    ASSERT_TRUE(waitFor([&] { return links.count() >= 1; }));
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][0].toUrl(), QUrl("https://example.com/after"));
    const size_t lines = countLines(log(), "QtExtObject: refused a link that is not http, https or mailto");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 2u) << "one line, and at most one more if the flood crossed the limit's interval";
}

TEST(SafariWebWidgetTest, ReportsClicksNewWindowsAndLoads) {
    SafariWebWidget widget;
    widget.setAllowedOrigins(WebOriginPolicy::fromHosts({g_env->allowed.baseUrl()}));
    widget.resize(800, 600);
    widget.show();
    ASSERT_TRUE(widget.isReady());
    QSignalSpy clicked(&widget, &SafariWebWidget::linkClicked);
    QSignalSpy finished(&widget, &SafariWebWidget::loadFinished);
    QSignalSpy chats(&widget, &SafariWebWidget::SendChatMessage);
    QWebEngineView* view = widget.view();

    widget.load(page(g_env->allowed, "/pages/links.html"));
    ASSERT_TRUE(waitFor([&] { return view->title() == "links" && finished.count() == 1; }));
    QPointer<FrameLoadDelegate> first = widget.delegate();
    ASSERT_TRUE(waitFor([&] { return view->focusProxy() != nullptr; }));

    // A real click on the link: reported with the absolute URL, and the page goes there (and
    // reports its own call through the delegate).
    ASSERT_TRUE(waitUntilDrawn(view->page()));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(waitFor([&] { return clicked.count() >= 2 && view->title().startsWith("probe"); }));
    EXPECT_EQ(clicked[0][0].toUrl(), page(g_env->allowed, "/pages/probe.html"));
    EXPECT_EQ(clicked[1][0].toUrl(), QUrl("https://example.com/probe"));

    // A script navigation reports nothing.
    widget.load(page(g_env->allowed, "/pages/links.html"));
    ASSERT_TRUE(waitFor([&] { return view->title() == "links"; }));
    EXPECT_TRUE(first.isNull()) << "two loads leave one delegate";
    clicked.clear();
    widget.evaluateJavaScript(QStringLiteral("location.href = '/pages/probe.html'"));
    ASSERT_TRUE(waitFor([&] { return view->title() == "probe object,object" && clicked.count() >= 1; }));
    // The only report is the probe page's own call through the delegate.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toUrl(), QUrl("https://example.com/probe"));
    clicked.clear();

    // A form aimed at a new window is reported.
    widget.load(page(g_env->allowed, "/pages/links.html"));
    ASSERT_TRUE(waitFor([&] { return view->title() == "links"; }));
    EXPECT_EQ(widget.evaluateJavaScript(QStringLiteral("document.getElementById('form').submit(); 5")), QString());
    ASSERT_TRUE(waitFor([&] { return clicked.count() == 1; }));
    EXPECT_EQ(clicked[0][0].toUrl().toString(), page(g_env->allowed, "/pages/probe.html?q=1").toString());

    // The delegate's script methods, and one load report for a page with a frame.
    const QString probe = QString::fromStdString(g_env->other.baseUrl()) + "/pages/probe.html";
    finished.clear();
    widget.load(page(g_env->allowed, "/pages/frames.html?frame=" + QUrl::toPercentEncoding(probe)));
    ASSERT_TRUE(waitFor(
        [&] { return view->title() == "frame said probe undefined,undefined" && finished.count() >= 1; }));
    chats.clear();
    widget.load(page(g_env->allowed, "/pages/probe.html"));
    ASSERT_TRUE(waitFor([&] { return chats.count() == 1 && finished.count() >= 2; }));
    EXPECT_EQ(finished.count(), 2) << "the page with a frame reported one load, the next page one more";
    EXPECT_EQ(chats[0][0].toString(), "probe");
    EXPECT_EQ(chats[0][1].toString(), "chat");
}
