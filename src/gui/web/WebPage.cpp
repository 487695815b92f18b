/*
 * Sorts main-frame navigations: with delegation on, a link the user clicked is refused and handed
 * on as a signal; the others are announced through mainFrameNavigation() and go ahead. Console
 * messages are turned into log lines.
 */
#include "gui/web/WebPage.h"

#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "gui/web/UserClickTracker.h"
#include "gui/web/WebOriginPolicy.h"
#include "platform/desktop/UrlOpener.h"

WebPage::WebPage(QObject* parent) : QWebEnginePage(parent) {}

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame)
        return true;
    // Every main-frame navigation uses up the user's last press.
    const bool userInput = m_clicks && m_clicks->takeClick();
    const bool clicked = type == NavigationTypeLinkClicked && userInput;
    // The press was taken before this test, so it is used up with delegation off as well.
    if (m_delegateLinks && clicked) {
        if (isOpenableUrl(url.toEncoded()))
            emit linkClicked(url);
        else
            DebugLog("WebView: refused a link that is not http, https or mailto (%s)", WebOriginPolicy::loggable(url));
        // Refused even when the URL was not openable; the current document stays, so no main-frame
        // navigation is announced.
        return false;
    }
    emit mainFrameNavigation(url);
    return true;
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                       const QString& sourceID) {
    // Static, so all pages share one limit.
    static RateLimitedLog s_console;
    const char* kind = level == ErrorMessageLevel     ? "error"
                       : level == WarningMessageLevel ? "warning"
                                                      : "info";
    s_console.log("WebView: script %s at %s:%d: %s", kind, WebOriginPolicy::loggable(QUrl(sourceID)), lineNumber,
                  message.left(300));
}
