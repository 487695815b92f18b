#pragma once

#include "gui/account/CookieStream.h"

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>
#include <QStringList>

class AutoSaver;

// A cookie store that lasts across runs: the cookies and three host exception lists (blocked,
// allowed, allowed for the session) in "cookies.ini" of its folder, the accept and keep policies in
// the application's settings, group "cookies". Nothing is read before the first use; every change
// is saved through an AutoSaver once changes settle. While private browsing is on it answers no
// cookies and takes none. Hosts in the lists match exactly, as QUrl::host gives them.
//
// The one thread of the network access manager that uses it.
class CookieJar : public QNetworkCookieJar {
    Q_OBJECT
    Q_PROPERTY(AcceptPolicy acceptPolicy READ acceptPolicy WRITE setAcceptPolicy)
    Q_PROPERTY(KeepPolicy keepPolicy READ keepPolicy WRITE setKeepPolicy)
    Q_PROPERTY(QStringList blockedCookies READ blockedCookies WRITE setBlockedCookies)
    Q_PROPERTY(QStringList allowedCookies READ allowedCookies WRITE setAllowedCookies)
    Q_PROPERTY(QStringList allowForSessionCookies READ allowForSessionCookies WRITE setAllowForSessionCookies)
public:
    enum AcceptPolicy { AcceptAlways = 0, AcceptNever = 1, AcceptOnlyFromSitesNavigatedTo = 2 };
    Q_ENUM(AcceptPolicy)
    enum KeepPolicy { KeepUntilExpire = 0, KeepUntilExit = 1, KeepUntilTimeLimit = 2 };
    Q_ENUM(KeepPolicy)

    static constexpr const char* kFileName = "cookies.ini";

    // `folder` holds "cookies.ini" (the resources folder in the program).
    explicit CookieJar(const QString& folder, QObject* parent = nullptr);
    ~CookieJar() override;

    void load();

    AcceptPolicy acceptPolicy() const;
    void setAcceptPolicy(AcceptPolicy policy);
    KeepPolicy keepPolicy() const;
    void setKeepPolicy(KeepPolicy policy);
    QStringList blockedCookies() const;
    QStringList allowedCookies() const;
    QStringList allowForSessionCookies() const;
    void setBlockedCookies(const QStringList& hosts);
    void setAllowedCookies(const QStringList& hosts);
    void setAllowForSessionCookies(const QStringList& hosts);

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;

    void purgeOldCookies();
    void setPrivateBrowsing(bool on) { m_privateBrowsing = on; }
    bool privateBrowsing() const { return m_privateBrowsing; }
    AutoSaver& autoSaver() { return *m_autoSaver; }
    QString filePath() const;
    // Every cookie held now.
    QList<QNetworkCookie> cookies() const { return allCookies(); }

signals:
    void cookiesChanged();

public slots:
    void clear();
    void loadSettings();
    void save();

private:
    // Loads on the first use; the accessors are const, as the toolkit asks of cookiesForUrl.
    void ensureLoaded() const;
    void noteChange();

    QString m_folder;
    bool m_isLoaded = false;
    bool m_privateBrowsing = false;
    AutoSaver* m_autoSaver;
    AcceptPolicy m_acceptPolicy = AcceptOnlyFromSitesNavigatedTo;
    KeepPolicy m_keepPolicy = KeepUntilExpire;
    QStringList m_blocked;
    QStringList m_allowed;
    QStringList m_allowedForSession;
};
