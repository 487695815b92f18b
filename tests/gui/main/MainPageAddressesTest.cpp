/*
 * Checks how the addresses of the promotion page and the main page are built from a host, a stored
 * main page and an account. The tests make a MainPageAddresses from those three, take a page's
 * QUrl and read it back through items(), which decodes the query, or in its encoded or masked
 * form. A host that is not accepted gives empty addresses, while a refused stored page falls back
 * to the default path and sets a flag.
 */
#include "gui/main/MainPageAddresses.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The values hold characters that mean something in a URL: a raw '&' would split a pair and a '#'
// would start the fragment. The user name begins with a letter that takes two bytes in UTF-8.
const MainPageAddresses::Account kAccount{QStringLiteral("a&b #1"), QString::fromUtf8("\xC3\xBC u"),
                                          QStringLiteral("ab+/cd=x&y==")};

// FullyDecoded turns %26 back into '&', so the pairs compare with the plain account values. The
// vector keeps their order and any repeats.
std::vector<std::pair<QString, QString>> items(const QUrl& url) {
    std::vector<std::pair<QString, QString>> result;
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        result.emplace_back(item.first, item.second);
    return result;
}

TEST(MainPageAddresses, ValuesArriveWholeInThePartsOrder) {
    const MainPageAddresses pages(QStringLiteral("https://www.example.net/"), QString(), kAccount);
    const QUrl promotion = pages.promotionPage(true);
    EXPECT_EQ(promotion.scheme(), QStringLiteral("https"));
    EXPECT_EQ(promotion.host(), QStringLiteral("www.example.net"));
    EXPECT_EQ(promotion.path(), QStringLiteral("/ostrivane/modules/promo"));
    const std::vector<std::pair<QString, QString>> expected{{QStringLiteral("channel"), kAccount.channel},
                                                            {QStringLiteral("userName"), kAccount.userName},
                                                            {QStringLiteral("password"), kAccount.encodedPassword},
                                                            {QStringLiteral("noncertified"), QStringLiteral("false")}};
    EXPECT_EQ(items(promotion), expected);
    // On the wire every reserved character of a value is escaped.
    const QString wire = QString::fromLatin1(promotion.toEncoded());
    EXPECT_TRUE(wire.contains(QStringLiteral("channel=a%26b%20%231&"))) << wire.toStdString();
    EXPECT_TRUE(wire.contains(QStringLiteral("password=ab%2B%2Fcd%3Dx%26y%3D%3D&"))) << wire.toStdString();

    // The argument arrives inverted: true gives noncertified=false, false gives noncertified=true.
    EXPECT_EQ(items(pages.promotionPage(false)).back().second, QStringLiteral("true"));
    const QUrl main = pages.mainPage();
    EXPECT_EQ(main.path(), QStringLiteral("/ostrivane/modules/flexui"));
    // The main page carries the same pairs without the last one, noncertified.
    const std::vector<std::pair<QString, QString>> mainItems(expected.begin(), expected.end() - 1);
    EXPECT_EQ(items(main), mainItems);
}

TEST(MainPageAddresses, OnlyHttpsOrLoopbackHttpHostsGivePages) {
    struct Row {
        const char* host;
        bool allowed;
    };
    // Plain http passes only with a loopback host, whatever the port, so a private network address
    // fails on its host and ftp fails on its scheme.
    const Row rows[] = {
        {"https://www.example.net", true},  {"http://127.0.0.1:8080", true}, {"http://localhost:9", true},
        {"http://[::1]:81", true},          {"http://www.example.net", false}, {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},         {"", false},                     {"not a url", false},
        {"https://", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        const MainPageAddresses pages(QString::fromLatin1(row.host), QString(), kAccount);
        EXPECT_EQ(pages.promotionPage(false).isEmpty(), !row.allowed);
        EXPECT_EQ(pages.mainPage().isEmpty(), !row.allowed);
    }
}

TEST(MainPageAddresses, AStoredMainPageElsewhereIsRefusedForTheFlexuiPage) {
    struct Row {
        const char* stored;
        const char* path; // of the main page
        bool refused;
    };
    // An empty stored address selects the default page and is no refusal; a refused one ends on
    // the same page but sets the flag.
    const Row rows[] = {
        {"", "/ostrivane/modules/flexui", false},
        {"https://pages.example.org/app/main.html?old=1", "/app/main.html", false},
        {"http://pages.example.org/app/main.html", "/ostrivane/modules/flexui", true},
        {"javascript:alert(1)", "/ostrivane/modules/flexui", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        const MainPageAddresses pages(QStringLiteral("https://www.example.net"), QString::fromLatin1(row.stored),
                                      kAccount);
        EXPECT_EQ(pages.mainPage().path(), QString::fromLatin1(row.path));
        EXPECT_EQ(pages.mainPageAddressRefused(), row.refused);
        // The stored query, old=1, must not come ahead of the account's pairs.
        EXPECT_EQ(items(pages.mainPage()).front().first, QStringLiteral("channel"));
    }
}

TEST(MainPageAddresses, MaskedAddressesHoldNoValue) {
    const MainPageAddresses pages(QStringLiteral("https://www.example.net"), QString(), kAccount);
    const QString shown = MainPageAddresses::masked(pages.promotionPage(true));
    EXPECT_EQ(shown, QStringLiteral("https://www.example.net/ostrivane/modules/promo"
                                    "?channel=***&userName=***&password=***&noncertified=***"));
    // The password begins with "ab", whereas the channel has '&' between the two letters.
    EXPECT_FALSE(shown.contains(QStringLiteral("ab")));
}

} // namespace
