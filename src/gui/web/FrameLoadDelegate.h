#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class SafariWebWidget;

// The script object a SafariWebWidget publishes into each page it loads, as window.QtExtObject.
// Its only script methods are OstrivaneLinkClicked and OstrivaneSendChatMessage; each reports to
// the owner, which checks the page's origin first. One per load; the widget replaces it.
class FrameLoadDelegate : public QObject {
    Q_OBJECT
public:
    explicit FrameLoadDelegate(SafariWebWidget* owner);
    void setOwner(SafariWebWidget* owner) { m_owner = owner; }

public slots:
    void OstrivaneLinkClicked(const QString& url);
    void OstrivaneSendChatMessage(const QString& channel, const QString& message);

private:
    QPointer<SafariWebWidget> m_owner;
};
