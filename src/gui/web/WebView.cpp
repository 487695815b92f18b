#include "gui/web/WebView.h"

#include "gui/web/UserClickTracker.h"
#include "gui/web/WebPage.h"

WebView::WebView(QWidget* parent) : QWebEngineView(parent), m_page(new WebPage(this)) {
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    m_page->setBackgroundColor(Qt::transparent);
    setPage(m_page);
    m_page->setClickTracker(new UserClickTracker(this));
    connect(m_page, &WebPage::linkClicked, this, &WebView::linkClicked);
}

WebView::~WebView() = default;

void WebView::setDelegateAllLinks(bool on) { m_page->setDelegateAllLinks(on); }

void WebView::runScript(const QString& script) { m_page->runJavaScript(script); }
