/*
 * Joins a web channel to a view's page and turns script calls into signals. setWebView inserts the
 * shim script, follows the page's navigations and publishes for the current URL; publishFor then
 * sets or removes the channel as the origin policy decides. The slots that emit ask pageAllowed
 * first.
 */
#include "gui/web/QtExtObject.h"

#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "gui/web/BridgeScript.h"
#include "gui/web/WebPage.h"
#include "gui/web/WebView.h"
#include "platform/desktop/UrlOpener.h"

#include <QWebChannel>
#include <QWebEngineScriptCollection>

namespace {

RateLimitedLog s_refusedCall;
RateLimitedLog s_refusedLink;

// Each name must match a slot exactly, because the shim looks it up on the published object. The
// names are pasted between single quotes, so they must not contain one.
const QStringList kScriptMethods = {QStringLiteral("Ostrivane_SendChatMessage"), QStringLiteral("Ostrivane_LinkClicked"),
                                    QStringLiteral("OstrivaneLinkClicked"), QStringLiteral("Ostrivane_LoginResult")};

} // namespace

QtExtObject::QtExtObject(QObject* parent) : QObject(parent), m_channel(new QWebChannel(this)) {
    m_channel->registerObject(QStringLiteral("QtExtObject"), this);
}

QtExtObject::~QtExtObject() {
    // The channel is a child of this object and is deleted after this body, so the page has to let
    // go of it first.
    if (m_view)
        m_view->page()->setWebChannel(nullptr);
}

void QtExtObject::setWebView(WebView* view) {
    // A second call would insert the script and connect the signals again.
    if (!view || m_view)
        return;
    m_view = view;
    WebPage* page = view->webPage();
    page->scripts().insert(bridgeScript(kScriptMethods));
    connect(page, &WebPage::mainFrameNavigation, this, &QtExtObject::publishFor);
    // Checked again once the navigation has committed (the page's URL is then the new one).
    connect(page, &QWebEnginePage::urlChanged, this, &QtExtObject::publishFor);
    // A page that is already loaded sends no navigation signal, so it is handled here.
    attachObject();
}

void QtExtObject::attachObject() {
    if (m_view)
        publishFor(m_view->page()->url());
}

void QtExtObject::publishFor(const QUrl& url) {
    QWebEnginePage* page = m_view ? m_view->page() : nullptr;
    if (!page)
        return;
    const bool allowed = m_origins.allows(url);
    if (allowed && page->webChannel() != m_channel)
        page->setWebChannel(m_channel);
    else if (!allowed && page->webChannel())
        page->setWebChannel(nullptr);
}

bool QtExtObject::pageAllowed(const char* slot) const {
    const QUrl url = m_view ? m_view->page()->url() : QUrl();
    if (m_view && m_origins.allows(url))
        return true;
    s_refusedCall.log("QtExtObject: %s refused for a page of another origin (%s)", slot, WebOriginPolicy::loggable(url));
    return false;
}

void QtExtObject::Ostrivane_SendChatMessage(const QString& channel, const QString& message) {
    if (pageAllowed("Ostrivane_SendChatMessage"))
        emit SendChatMessage(channel, message);
}

void QtExtObject::Ostrivane_LinkClicked(const QString& url) {
    if (!pageAllowed("Ostrivane_LinkClicked"))
        return;
    const QUrl link(url);
    if (!isOpenableUrl(link.toEncoded())) {
        s_refusedLink.log("QtExtObject: refused a link that is not http, https or mailto (%s)",
                          WebOriginPolicy::loggable(link));
        return;
    }
    emit OpenLinkInFlash(link);
}

// Goes through the same origin and link checks; a refusal is logged under the other name.
void QtExtObject::OstrivaneLinkClicked(const QString& url) { Ostrivane_LinkClicked(url); }

void QtExtObject::Ostrivane_LoginResult(const QString& result) {
    if (pageAllowed("Ostrivane_LoginResult"))
        emit TwitterLogin(result);
}
