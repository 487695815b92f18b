/*
 * Keeps cookies in memory and carries them to and from disk, reading on first use and writing
 * after changes. The policy and list accessors and both network overrides go through ensureLoaded,
 * which runs load and then loadSettings; that last step raises m_isLoaded. The policy and list
 * setters, clear and accepted cookies report to the AutoSaver. save does nothing until loading is
 * done, so an unloaded jar cannot replace the stored cookies with an empty list.
 */
#include "gui/account/CookieJar.h"

#include "gui/account/AutoSaver.h"

#include "Control/DebugLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QSettings>

#include <algorithm>

namespace {

constexpr int kTimeLimitDays = 90;

template <typename Enum> QString keyOf(Enum value) {
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

// Policies are stored by enumerator name. A name the enum doesn't have gives the fallback, so a
// hand-edited setting cannot yield an undeclared value.
template <typename Enum> Enum valueOf(const QString& key, Enum fallback) {
    bool ok = false;
    const int value = QMetaEnum::fromType<Enum>().keyToValue(key.toLatin1().constData(), &ok);
    return ok ? static_cast<Enum>(value) : fallback;
}

// The binary search needs the order sortedCopy makes; in an unsorted list a host that is present
// could be missed.
bool listed(const QStringList& sorted, const QString& host) {
    return std::binary_search(sorted.begin(), sorted.end(), host);
}

QStringList sortedCopy(QStringList hosts) {
    hosts.sort(Qt::CaseSensitive);
    return hosts;
}

} // namespace

CookieJar::CookieJar(const QString& folder, QObject* parent)
    : QNetworkCookieJar(parent), m_folder(folder), m_autoSaver(new AutoSaver(this)) {}

CookieJar::~CookieJar() {
    // A jar that was never loaded still has the default KeepUntilExpire, so its file is left
    // alone. Clearing comes before the save so that the emptied list is what gets written.
    if (m_keepPolicy == KeepUntilExit)
        clear();
    m_autoSaver->saveIfNeccessary();
}

QString CookieJar::filePath() const {
    return QDir(m_folder).filePath(QString::fromLatin1(kFileName));
}

void CookieJar::ensureLoaded() const {
    if (!m_isLoaded)
        const_cast<CookieJar*>(this)->load();
}

void CookieJar::load() {
    if (m_isLoaded)
        return;
    // The INI file holds the list as a QVariant tagged with its type name, so the name must be
    // registered before the value is read back.
    qRegisterMetaType<QList<QNetworkCookie>>("QList<QNetworkCookie>");
    QSettings file(filePath(), QSettings::IniFormat);
    setAllCookies(file.value("cookies").value<QList<QNetworkCookie>>());
    file.beginGroup("Exceptions");
    m_blocked = sortedCopy(file.value("block").toStringList());
    m_allowed = sortedCopy(file.value("allow").toStringList());
    m_allowedForSession = sortedCopy(file.value("allowForSession").toStringList());
    file.endGroup();
    // Runs last: it may drop the cookies just read, and it marks the jar as loaded.
    loadSettings();
}

void CookieJar::loadSettings() {
    QSettings settings;
    settings.beginGroup("cookies");
    m_acceptPolicy = valueOf(settings.value("acceptCookies", "AcceptOnlyFromSitesNavigatedTo").toString(),
                             AcceptOnlyFromSitesNavigatedTo);
    m_keepPolicy = valueOf(settings.value("keepCookiesUntil", "KeepUntilExpire").toString(), KeepUntilExpire);
    // Cookies can still be in the file if the last run ended without the destructor; under this
    // policy they must not come back.
    if (m_keepPolicy == KeepUntilExit)
        setAllCookies({});
    // Set before the signal, so a listener that calls an accessor doesn't start another load.
    m_isLoaded = true;
    emit cookiesChanged();
}

void CookieJar::save() {
    if (!m_isLoaded)
        return;
    purgeOldCookies();
    if (!QDir().mkpath(m_folder))
        DebugLog("CookieJar: the cookie folder cannot be made");
    QList<QNetworkCookie> persistent;
    for (const QNetworkCookie& cookie : allCookies()) {
        // Session cookies stay in memory but are left out of the file, so they end with the run.
        if (!cookie.isSessionCookie())
            persistent.append(cookie);
    }
    QSettings file(filePath(), QSettings::IniFormat);
    file.setValue("cookies", QVariant::fromValue(persistent));
    file.beginGroup("Exceptions");
    file.setValue("block", m_blocked);
    file.setValue("allow", m_allowed);
    file.setValue("allowForSession", m_allowedForSession);
    file.endGroup();
    // Forces the write now, so the file exists when its permissions are narrowed to the owner.
    file.sync();
    QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QSettings settings;
    settings.beginGroup("cookies");
    settings.setValue("acceptCookies", keyOf(m_acceptPolicy));
    settings.setValue("keepCookiesUntil", keyOf(m_keepPolicy));
}

void CookieJar::clear() {
    setAllCookies({});
    noteChange();
    emit cookiesChanged();
}

void CookieJar::noteChange() {
    m_autoSaver->changeOccurred();
}

CookieJar::AcceptPolicy CookieJar::acceptPolicy() const {
    ensureLoaded();
    return m_acceptPolicy;
}

void CookieJar::setAcceptPolicy(AcceptPolicy policy) {
    ensureLoaded();
    // An unchanged policy causes no save.
    if (policy == m_acceptPolicy)
        return;
    m_acceptPolicy = policy;
    noteChange();
}

CookieJar::KeepPolicy CookieJar::keepPolicy() const {
    ensureLoaded();
    return m_keepPolicy;
}

void CookieJar::setKeepPolicy(KeepPolicy policy) {
    ensureLoaded();
    if (policy == m_keepPolicy)
        return;
    m_keepPolicy = policy;
    noteChange();
}

QStringList CookieJar::blockedCookies() const {
    ensureLoaded();
    return m_blocked;
}

QStringList CookieJar::allowedCookies() const {
    ensureLoaded();
    return m_allowed;
}

QStringList CookieJar::allowForSessionCookies() const {
    ensureLoaded();
    return m_allowedForSession;
}

void CookieJar::setBlockedCookies(const QStringList& hosts) {
    ensureLoaded();
    m_blocked = sortedCopy(hosts);
    noteChange();
}

void CookieJar::setAllowedCookies(const QStringList& hosts) {
    ensureLoaded();
    m_allowed = sortedCopy(hosts);
    noteChange();
}

void CookieJar::setAllowForSessionCookies(const QStringList& hosts) {
    ensureLoaded();
    m_allowedForSession = sortedCopy(hosts);
    noteChange();
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QUrl& url) const {
    ensureLoaded();
    // The stored cookies stay in the jar and are answered again once private browsing ends.
    if (m_privateBrowsing)
        return {};
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool CookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    ensureLoaded();
    if (m_privateBrowsing)
        return false;
    const QString host = url.host();
    const bool allowed = listed(m_allowed, host) || listed(m_allowedForSession, host);
    // Under AcceptNever only the two allow lists count: a host both blocked and allowed gets
    // through. Under the other policies only the block list counts.
    if (m_acceptPolicy == AcceptNever ? !allowed : listed(m_blocked, host))
        return false;

    const QDateTime limit = QDateTime::currentDateTime().addDays(kTimeLimitDays);
    bool added = false;
    for (QNetworkCookie cookie : cookies) {
        // With the time limit, a cookie due in 365 days is cut to 90, while one due in 30 keeps
        // its date. Session cookies have no date to cut.
        if (m_keepPolicy == KeepUntilTimeLimit && !cookie.isSessionCookie() && cookie.expirationDate() > limit)
            cookie.setExpirationDate(limit);
        // Cookies are passed one by one, so that a refusal by the base class is known for each.
        if (QNetworkCookieJar::setCookiesFromUrl({cookie}, url)) {
            added = true;
        } else if (m_acceptPolicy == AcceptAlways) {
            // The base class refuses, for example, a cookie whose domain doesn't fit the URL.
            // setAllCookies makes no such check, so the cookie is added through the whole list.
            QList<QNetworkCookie> all = allCookies();
            all.append(cookie);
            setAllCookies(all);
            added = true;
        }
    }
    if (!added)
        return false;
    // One save request and one signal cover the whole batch.
    noteChange();
    emit cookiesChanged();
    return true;
}

void CookieJar::purgeOldCookies() {
    QList<QNetworkCookie> cookies = allCookies();
    const QDateTime now = QDateTime::currentDateTime();
    bool removed = false;
    // Walks backwards, so a removal doesn't shift the entries still to be checked.
    for (qsizetype i = cookies.size() - 1; i >= 0; --i) {
        if (!cookies[i].isSessionCookie() && cookies[i].expirationDate() < now) {
            cookies.removeAt(i);
            removed = true;
        }
    }
    if (!removed)
        return;
    setAllCookies(cookies);
    // No noteChange here: save calls this itself and writes the shortened list right after.
    emit cookiesChanged();
}
