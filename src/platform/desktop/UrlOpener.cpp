/*
 * Hands a link to the desktop after isOpenableUrl has accepted it; both functions parse the bytes
 * alike, so what was checked is what is opened.
 */
#include "platform/desktop/UrlOpener.h"

#include "Control/DebugLog.h"

#include <QDesktopServices>
#include <QUrl>

bool isOpenableUrl(const QByteArray& url) {
    const QUrl parsed(QString::fromLatin1(url), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    // A mailto URL has no host; its address is the path.
    if (scheme == QLatin1String("mailto"))
        return !parsed.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

bool openUrl(const QByteArray& url) {
    if (!isOpenableUrl(url)) {
        // The log takes at most 200 bytes of the link.
        DebugLog("openUrl: refused a link that is not http, https or mailto (%s)",
                 QString::fromLatin1(url.left(200)));
        return false;
    }
    return QDesktopServices::openUrl(QUrl(QString::fromLatin1(url), QUrl::StrictMode));
}
