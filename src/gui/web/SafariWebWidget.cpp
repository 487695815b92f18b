/*
 * Hosts a web engine view and decides, at each main-frame navigation, whether the next page gets
 * the script bridge. load() makes a new channel and delegate, and mainFrameNavigation() attaches
 * or detaches that channel by the target's origin, for load() as for navigations the page reports.
 * Script calls come in through the delegate, are checked again in pageAllowed() and leave as
 * signals. Links from the page, from new-window requests and from scripts meet in
 * emitLinkClicked(), which filters them by scheme.
 */
#include "gui/web/SafariWebWidget.h"

#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "gui/web/BridgeScript.h"
#include "gui/web/FrameLoadDelegate.h"
#include "gui/web/UserClickTracker.h"
#include "platform/desktop/UrlOpener.h"

#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

RateLimitedLog s_refused;

// The page a new-window request opens: it reports the first URL it is asked for when a link or
// a form asked for it, loads nothing and deletes itself.
class NewWindowCatcher : public QWebEnginePage {
public:
    // Uses the opener's profile, and is a child of the widget so that a page never asked for a URL
    // still goes with it.
    NewWindowCatcher(SafariWebWidget* owner, QWebEngineProfile* profile) : QWebEnginePage(profile, owner), m_owner(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        if (m_owner && (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted))
            m_owner->emitLinkClicked(url);
        // Cleared so that a further request arriving before the deferred deletion reports nothing.
        m_owner = nullptr;
        // Deferred, because the engine is still inside a call on this object.
        deleteLater();
        return false;
    }

private:
    QPointer<SafariWebWidget> m_owner;
};

} // namespace

class SafariPage : public QWebEnginePage {
public:
    explicit SafariPage(SafariWebWidget* owner) : QWebEnginePage(owner), m_owner(owner) {}
    void setClickTracker(UserClickTracker* tracker) { m_clicks = tracker; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // Frames inside the page load freely; they neither use up the press nor touch the bridge.
        if (!isMainFrame)
            return true;
        // Every main-frame navigation uses up the user's last press.
        const bool userInput = m_clicks && m_clicks->takeClick();
        if (type == NavigationTypeLinkClicked && userInput)
            m_owner->emitLinkClicked(url);
        // The bridge must be settled before this returns true, or the next document would start
        // with the choice made for the last one.
        m_owner->mainFrameNavigation(url);
        return true;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return new NewWindowCatcher(m_owner, profile()); }

private:
    SafariWebWidget* m_owner;
    // The tracker belongs to the view, not to this page, so the pointer clears itself if the view
    // goes first.
    QPointer<UserClickTracker> m_clicks;
};

SafariWebWidget::SafariWebWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    m_page = new SafariPage(this);
    m_view->setPage(m_page);
    // The tracker becomes a child of the view, which deletes it.
    m_page->setClickTracker(new UserClickTracker(m_view));
    layout->addWidget(m_view);
    m_page->scripts().insert(
        bridgeScript({QStringLiteral("OstrivaneLinkClicked"), QStringLiteral("OstrivaneSendChatMessage")}));
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            emitLoadFinished(true);
    });
    m_ready = true;
}

// m_delegate is freed with the members, before the base class deletes the child page and channel.
// Cutting both ties first keeps script calls from reaching a widget half taken down.
SafariWebWidget::~SafariWebWidget() {
    if (m_delegate)
        m_delegate->setOwner(nullptr);
    if (m_page)
        m_page->setWebChannel(nullptr);
}

void SafariWebWidget::load(const QUrl& url) {
    if (!m_ready || !url.isValid())
        return;
    // A fresh channel with a fresh delegate: a channel tells no page of objects added later.
    m_page->setWebChannel(nullptr);
    // The old channel still has the old delegate registered, so it goes before the delegate is
    // replaced.
    delete m_channel;
    if (m_delegate)
        m_delegate->setOwner(nullptr);
    // The assignment frees the previous delegate, whose owner was cleared just above.
    m_delegate = std::make_unique<FrameLoadDelegate>(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("QtExtObject"), m_delegate.get());
    mainFrameNavigation(url);
    m_view->load(url);
}

// Changes the page's channel only when the answer changes, so a repeated call for the same URL
// does nothing. Going from an allowed origin to another one detaches the channel; coming back
// attaches the same m_channel. Before the first load there is no delegate, hence no bridge.
void SafariWebWidget::mainFrameNavigation(const QUrl& url) {
    const bool allowed = m_delegate && m_origins.allows(url);
    if (allowed && m_page->webChannel() != m_channel)
        m_page->setWebChannel(m_channel);
    else if (!allowed && m_page->webChannel())
        m_page->setWebChannel(nullptr);
}

// The script runs asynchronously and its result is dropped; the returned string is empty whatever
// the script yields.
QString SafariWebWidget::evaluateJavaScript(const QString& script) {
    if (m_ready && !script.isEmpty())
        m_page->runJavaScript(script);
    return QString();
}

void SafariWebWidget::goForward() {
    if (m_ready)
        m_view->forward();
}

void SafariWebWidget::goBackward() {
    if (m_ready)
        m_view->back();
}

void SafariWebWidget::emitLinkClicked(const QUrl& url) {
    if (!isOpenableUrl(url.toEncoded())) {
        s_refused.log("SafariWebWidget: refused a link that is not http, https or mailto (%s)", WebOriginPolicy::loggable(url));
        return;
    }
    emit linkClicked(url);
}

void SafariWebWidget::emitLoadFinished(bool ok) { emit loadFinished(ok); }

void SafariWebWidget::Ostrivane_LinkClicked(const QString& url) { emitLinkClicked(QUrl(url)); }

void SafariWebWidget::Ostrivane_SendChatMessage(const QString& channel, const QString& message) {
    emit SendChatMessage(channel, message);
}

// Judges by the URL the page has at the time of the call, not by whether a channel is attached,
// since calls arrive asynchronously.
bool SafariWebWidget::pageAllowed() const {
    if (m_ready && m_origins.allows(m_page->url()))
        return true;
    s_refused.log("SafariWebWidget: a script call refused for a page of another origin (%s)",
                  WebOriginPolicy::loggable(m_page->url()));
    return false;
}

void SafariWebWidget::delegateLinkClicked(const QString& url) {
    if (pageAllowed())
        Ostrivane_LinkClicked(url);
}

void SafariWebWidget::delegateSendChatMessage(const QString& channel, const QString& message) {
    if (pageAllowed())
        Ostrivane_SendChatMessage(channel, message);
}
