#include "gui/web/WebView.h"

#include "Control/RateLimitedLog.h"
#include "gui/web/UserClickTracker.h"
#include "gui/web/WebPage.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Shared by every view: an engine that keeps failing to start logs one line, not one per view.
RateLimitedLog s_engineDown(60000.0);

} // namespace

WebView::WebView(QWidget* parent) : QWebEngineView(parent), m_page(new WebPage(this)) {
    setUp();
}

WebView::WebView(QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent), m_page(new WebPage(profile, this)) {
    setUp();
}

void WebView::setUp() {
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    m_page->setBackgroundColor(Qt::transparent);
    setPage(m_page);
    m_page->setClickTracker(new UserClickTracker(this));
    connect(m_page, &WebPage::linkClicked, this, &WebView::linkClicked);
    // The engine's render widget is not repainted when the first frame of a page arrives: until
    // something else repaints the view (the page hidden and shown again), it shows what lies
    // behind it. The page's size comes with that frame; the repaint after it puts the page up.
    connect(
        m_page, &QWebEnginePage::contentsSizeChanged, this, [this] { update(); }, Qt::QueuedConnection);
    // The page's render process did not start or died: the view stays empty, nothing is retried.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    s_engineDown.log("WebView: the web engine's render process stopped (status %d, exit code %d); "
                                     "the view stays empty",
                                     static_cast<int>(status), exitCode);
            });
}

WebView::~WebView() = default;

void WebView::setDelegateAllLinks(bool on) { m_page->setDelegateAllLinks(on); }

void WebView::runScript(const QString& script) {
    // The empty page a view holds before anything was asked of it has none of the page's
    // functions: there the script runs guarded, so their absence is no error. (It still runs: the
    // engine then draws the page that comes later as soon as the view is shown.)
    if (m_page->url().isEmpty() && m_page->requestedUrl().isEmpty()) {
        m_page->runJavaScript(QStringLiteral("try { %1 } catch (e) {}").arg(script));
        return;
    }
    m_page->runJavaScript(script);
}

bool WebView::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool WebView::eventFilter(QObject* watched, QEvent* event) {
    if (m_escapeToWindow && event->type() == QEvent::KeyPress && parentWidget() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, static_cast<QKeyEvent*>(event)->modifiers());
        QCoreApplication::sendEvent(window(), &escape);
        return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}
