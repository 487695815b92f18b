#pragma once

#include "gui/web/WebOriginPolicy.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class FrameLoadDelegate;
class QWebChannel;
class QWebEngineView;
class SafariPage;

// A second way of showing a page in a window: a plain widget around the same web engine, with
// its own reports. A click on a link in the main frame reports the absolute URL and still
// navigates; redirects and script navigations report nothing; a link or a form that asks for a
// new window is reported (through a throw-away page that takes the first URL and is deleted);
// loadFinished(true) comes once per successful main-frame load, failed loads report nothing.
// Each load installs a fresh FrameLoadDelegate as window.QtExtObject, under the same origin and
// scheme checks as QtExtObject.
//
// GUI thread only. Ready once the view exists; every slot does nothing while not ready.
class SafariWebWidget : public QWidget {
    Q_OBJECT
public:
    explicit SafariWebWidget(QWidget* parent = nullptr);
    ~SafariWebWidget() override;

    void setAllowedOrigins(const WebOriginPolicy& origins) { m_origins = origins; }
    bool isReady() const { return m_ready; }
    QWebEngineView* view() const { return m_view; }
    // The delegate of the current load; null before the first load.
    FrameLoadDelegate* delegate() const { return m_delegate.get(); }

    void emitLinkClicked(const QUrl& url);
    void emitLoadFinished(bool ok);
    // Calls from the delegate: the page's origin is checked before anything is emitted.
    void delegateLinkClicked(const QString& url);
    void delegateSendChatMessage(const QString& channel, const QString& message);

signals:
    void loadFinished(bool ok);
    void linkClicked(const QUrl& url);
    void SendChatMessage(const QString& channel, const QString& message);

public slots:
    void load(const QUrl& url);
    QString evaluateJavaScript(const QString& script);
    void goForward();
    void goBackward();
    void Ostrivane_SendChatMessage(const QString& channel, const QString& message);
    void Ostrivane_LinkClicked(const QString& url);

private:
    friend class SafariPage;
    void mainFrameNavigation(const QUrl& url);
    bool pageAllowed() const;

    QWebEngineView* m_view = nullptr;
    SafariPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    std::unique_ptr<FrameLoadDelegate> m_delegate;
    WebOriginPolicy m_origins;
    bool m_ready = false;
};
