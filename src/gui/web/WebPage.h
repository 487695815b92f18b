#pragma once

#include "gui/web/UserClickTracker.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

// The page behind our web views. It tells its owner of every main-frame navigation before it
// happens (redirects included), so the owner can decide whether the next document may have the
// script bridge, and with link delegation on it refuses main-frame links the user clicked and
// hands their URL on instead (only http, https and mailto; anything else is refused with a log
// line). Navigations a script starts are not links the user clicked and go on. The pages' console
// messages go to our log as plain lines (rate-limited, the source address masked): left to the web
// engine they would reach the program's message handler as critical errors and open an assertion box.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPage(QObject* parent = nullptr);
    WebPage(QWebEngineProfile* profile, QObject* parent);

    void setDelegateAllLinks(bool on) { m_delegateLinks = on; }
    // What tells user clicks from script navigations; the view sets it.
    void setClickTracker(UserClickTracker* tracker) { m_clicks = tracker; }
    bool delegatesAllLinks() const { return m_delegateLinks; }

signals:
    void mainFrameNavigation(const QUrl& url);
    void linkClicked(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    bool m_delegateLinks = false;
    QPointer<UserClickTracker> m_clicks;
};
