/*
 * Builds the two page addresses from a host that is checked once, in the constructor. An address
 * that fails the check becomes an empty QUrl, and onHost and withAccount pass emptiness on, so the
 * account is never attached to it. An accepted stored main page is used without consulting the
 * host.
 */
#include "gui/main/MainPageAddresses.h"

#include <QHostAddress>
#include <QUrlQuery>

namespace {

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The value with every character outside the unreserved set percent-encoded.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

MainPageAddresses::MainPageAddresses(const QString& webHost, const QString& swfAppUrl, const Account& account)
    : m_host(QUrl(webHost.trimmed(), QUrl::StrictMode)), m_account(account) {
    if (!isAllowedOrigin(m_host))
        m_host = QUrl();
    if (swfAppUrl.trimmed().isEmpty())
        return;
    const QUrl stored(swfAppUrl.trimmed(), QUrl::StrictMode);
    if (isAllowedOrigin(stored))
        m_mainPage = stored;
    else
        m_refusedMainPage = true;
}

bool MainPageAddresses::isAllowedOrigin(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()));
}

// Trailing slashes are cut because path brings its own: a host path of "/" or "/a/" becomes "" or
// "/a" before the join.
QUrl MainPageAddresses::onHost(const char* path) const {
    if (m_host.isEmpty())
        return {};
    QUrl page = m_host;
    QString base = page.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    page.setPath(base + QLatin1String(path));
    page.setQuery(QString());
    page.setFragment(QString());
    return page;
}

// Values arrive already percent-encoded, as QUrlQuery expects, so "+" travels as "%2B". setQuery
// replaces any query the stored page had.
QUrl MainPageAddresses::withAccount(QUrl page, const char* noncertified) const {
    if (page.isEmpty())
        return page;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("channel"), encoded(m_account.channel));
    query.addQueryItem(QStringLiteral("userName"), encoded(m_account.userName));
    query.addQueryItem(QStringLiteral("password"), encoded(m_account.encodedPassword));
    if (noncertified)
        query.addQueryItem(QStringLiteral("noncertified"), QString::fromLatin1(noncertified));
    page.setQuery(query);
    return page;
}

// The flag is inverted: a certified user sends noncertified=false.
QUrl MainPageAddresses::promotionPage(bool certified) const {
    return withAccount(onHost("/ostrivane/modules/promo"), certified ? "false" : "true");
}

QUrl MainPageAddresses::mainPage() const {
    return withAccount(m_mainPage.isEmpty() ? onHost("/ostrivane/modules/flexui") : m_mainPage, nullptr);
}

// Keys stay readable, and so does the path; the fragment and any user info are dropped.
QString MainPageAddresses::masked(const QUrl& url) {
    QUrl shown = url;
    QUrlQuery query(url);
    const auto items = query.queryItems();
    QUrlQuery hidden;
    for (const auto& item : items)
        hidden.addQueryItem(item.first, QStringLiteral("***"));
    shown.setQuery(hidden);
    shown.setFragment(QString());
    return shown.toString(QUrl::RemoveUserInfo);
}
