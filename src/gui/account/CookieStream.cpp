/*
 * Turns a cookie list into a versioned byte stream and back, so that CookieJar can keep it as a
 * single settings value. Both operators must agree on the order: version, count, entries.
 */
#include "gui/account/CookieStream.h"

#include "Control/DebugLog.h"

QDataStream& operator<<(QDataStream& stream, const QList<QNetworkCookie>& cookies) {
    stream << kCookieStreamVersion << qint32(cookies.size());
    for (const QNetworkCookie& cookie : cookies)
        stream << cookie.toRawForm(QNetworkCookie::Full);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, QList<QNetworkCookie>& cookies) {
    cookies.clear();
    qint32 version = 0;
    stream >> version;
    if (version != kCookieStreamVersion)
        return stream;
    qint32 count = 0;
    stream >> count;
    // The count is not relied on: 5 announced with 3 present gives 3, and a negative one gives
    // none.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok && !stream.atEnd(); ++i) {
        QByteArray text;
        stream >> text;
        if (stream.status() != QDataStream::Ok)
            break;
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(text);
        if (parsed.isEmpty() && !text.isEmpty())
            DebugLog(QStringLiteral("CookieJar: Unable to parse saved cookie: \"%1\"").arg(QString::fromLatin1(text)));
        // One entry may parse into several cookies, or none.
        cookies += parsed;
    }
    return stream;
}
