#pragma once

#include <QString>
#include <QUrl>

// The addresses of the main window's two pages: the promotion page and the main page (the chat,
// promotion and player views), on the service's web host, with the channel, the user name and the
// password in the program's Base64 form in their queries, as the service expects them. Every value
// is fully percent-encoded, so "&", "#", "=", "+" and "/" stay inside their value.
//
// Because the queries carry the password, a page is offered only from an allowed origin: https,
// or http on a loopback host. A main page address set in the settings elsewhere is refused (the
// flexui page of the web host takes its place); a web host elsewhere gives no address at all.
// Pure: no settings, no logging; the caller logs with masked().
class MainPageAddresses {
public:
    struct Account {
        QString channel;
        QString userName;
        QString encodedPassword;
    };

    // webHost such as "https://www.example.net" or "http://127.0.0.1:8080"; swfAppUrl the stored
    // main page address, empty for the flexui page.
    MainPageAddresses(const QString& webHost, const QString& swfAppUrl, const Account& account);

    // Empty when the web host is not allowed.
    QUrl promotionPage(bool certified) const;
    QUrl mainPage() const;
    // True when a stored main page address was set but is not allowed.
    bool mainPageAddressRefused() const { return m_refusedMainPage; }

    static bool isAllowedOrigin(const QUrl& url);
    // The address for a log line: every query value replaced by "***".
    static QString masked(const QUrl& url);

private:
    QUrl withAccount(QUrl page, const char* noncertified) const;
    QUrl onHost(const char* path) const;

    QUrl m_host;
    QUrl m_mainPage;
    Account m_account;
    bool m_refusedMainPage = false;
};
