#pragma once

#include "gui/web/WebOriginPolicy.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWebChannel;
class WebView;

// The script bridge of a WebView: page script calls window.QtExtObject's methods and the bridge
// turns each call into a signal the owning window connects to.
//
// Only pages of an allowed origin get the bridge. The decision is made at every main-frame
// navigation (redirects included) and again when it commits: the channel is set on the page only
// while its main frame's origin is allowed, so other pages find neither window.QtExtObject nor the
// channel transport. Each slot checks the page's current origin again before it emits. Links are
// passed on only when they are http, https or mailto. Refusals are logged, rate-limited.
//
// GUI thread only; the owner passes itself as parent.
class QtExtObject : public QObject {
    Q_OBJECT
public:
    explicit QtExtObject(QObject* parent = nullptr);
    ~QtExtObject() override;

    // The origins whose pages get the bridge; set before setWebView.
    void setAllowedOrigins(const WebOriginPolicy& origins) { m_origins = origins; }
    // Attaches the bridge to the view's pages; once per bridge.
    void setWebView(WebView* view);

signals:
    void SendChatMessage(const QString& channel, const QString& message);
    void TwitterLogin(const QString& result);
    void OpenLinkInFlash(const QUrl& url);

public slots:
    void Ostrivane_SendChatMessage(const QString& channel, const QString& message);
    void Ostrivane_LinkClicked(const QString& url);
    void OstrivaneLinkClicked(const QString& url);
    void Ostrivane_LoginResult(const QString& result);
    void attachObject();

private:
    void publishFor(const QUrl& url);
    bool pageAllowed(const char* slot) const;

    QPointer<WebView> m_view;
    QWebChannel* m_channel = nullptr;
    WebOriginPolicy m_origins;
};
