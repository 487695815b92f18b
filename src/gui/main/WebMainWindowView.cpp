/*
 * Hosts one web view in the main window's page area. The constructor prepares the profile first,
 * builds the view on it and, for the main role, adds a script bridge tied to that view. Page
 * loads, scripts, link delegation and page colour go straight to the view, and its link and load
 * signals come back out as the base class's own signals.
 */
#include "gui/main/WebMainWindowView.h"

#include "gui/web/QtExtObject.h"
#include "gui/web/WebOriginPolicy.h"
#include "gui/web/WebView.h"

#include <QResizeEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

WebMainWindowView::WebMainWindowView(Role role, QWidget* parent, const std::vector<std::string>& bridgeHosts)
    : MainWindowView(parent), m_profile(std::make_unique<QWebEngineProfile>()) {
    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_view = new WebView(m_profile.get(), this);
    if (role == Role::Main) {
        m_bridge = new QtExtObject(this);
        m_bridge->setAllowedOrigins(WebOriginPolicy::fromHosts(bridgeHosts));
        m_bridge->setWebView(m_view);
        connect(m_bridge, &QtExtObject::OpenLinkInFlash, this, &MainWindowView::linkClicked);
    }
    connect(m_view, &WebView::linkClicked, this, &MainWindowView::linkClicked);
    connect(m_view, &QWebEngineView::loadStarted, this, &MainWindowView::loadStarted);
    connect(m_view, &QWebEngineView::loadFinished, this, &MainWindowView::loadFinished);
}

// The base widget would delete its children only after m_profile is gone, so both are deleted
// here, while the profile still lives.
WebMainWindowView::~WebMainWindowView() {
    delete m_bridge;
    delete m_view;
}

void WebMainWindowView::load(const QUrl& url) {
    m_view->load(url);
}

void WebMainWindowView::runScript(const QString& script) {
    m_view->runScript(script);
}

void WebMainWindowView::setDelegateAllLinks(bool on) {
    m_view->setDelegateAllLinks(on);
}

void WebMainWindowView::setPageColour(const QColor& colour) {
    m_view->page()->setBackgroundColor(colour);
}

// No layout manages the view, so each resize stretches it over the whole widget.
void WebMainWindowView::resizeEvent(QResizeEvent* event) {
    m_view->setGeometry(0, 0, event->size().width(), event->size().height());
    MainWindowView::resizeEvent(event);
}
