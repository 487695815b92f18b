#pragma once

#include <QDataStream>
#include <QList>
#include <QNetworkCookie>

// The stored form of a cookie list ("cookies" in "cookies.ini"): version 23, the count, then each
// cookie's full raw form (as in a Set-Cookie header) as a byte array. Declared beside the type so
// that the list's meta type streams through them. Reading clears the list; another version reads as
// none, an unparseable entry is skipped with a warning, and a count larger than the stream stops at
// its end.
constexpr qint32 kCookieStreamVersion = 23;
QDataStream& operator<<(QDataStream& stream, const QList<QNetworkCookie>& cookies);
QDataStream& operator>>(QDataStream& stream, QList<QNetworkCookie>& cookies);
