/*
 * Passes two calls from page script on to the owning widget through a QPointer, so a call arriving
 * after the widget's destruction does nothing.
 */
#include "gui/web/FrameLoadDelegate.h"

#include "gui/web/SafariWebWidget.h"

FrameLoadDelegate::FrameLoadDelegate(SafariWebWidget* owner) : QObject(nullptr), m_owner(owner) {}

void FrameLoadDelegate::OstrivaneLinkClicked(const QString& url) {
    if (m_owner)
        m_owner->delegateLinkClicked(url);
}

void FrameLoadDelegate::OstrivaneSendChatMessage(const QString& channel, const QString& message) {
    if (m_owner)
        m_owner->delegateSendChatMessage(channel, message);
}
