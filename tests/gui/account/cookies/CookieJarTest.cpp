/*
 * Checks how cookies are taken, kept, shortened and written, and when AutoSaver asks for a save.
 * The jar spreads its state over two places: cookies and host lists go to cookies.ini in the
 * folder it is given, while the policies go to the application's own QSettings. The fixture
 * therefore makes a new folder for each test and clears the shared settings. Tests that look at
 * the file let the jar save or be destroyed first. The AutoSaver test runs on simulated time.
 */
#include "gui/account/AutoSaver.h"
#include "gui/account/CookieJar.h"

#include "Control/MsgHandler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

QTemporaryDir& configHome() {
    // Created on the first call, from within application() and before the application object.
    // Local statics are destroyed in reverse order, so the folder outlasts the application that
    // keeps settings in it.
    static QTemporaryDir dir;
    return dir;
}

QCoreApplication& application() {
    // QCoreApplication keeps references to argc and argv, so they have to live as long as it does;
    // locals would dangle after this call.
    static int argc = 1;
    static char name[] = "gui_account_cookie_tests";
    static char* argv[] = {name, nullptr};
    // The policies live in the application's own settings: keep them in a private folder.
    static const bool env = qputenv("XDG_CONFIG_HOME", configHome().path().toUtf8());
    (void)env;
    static QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("OstrivaneTest");
    QCoreApplication::setApplicationName("cookies");
    return app;
}

// A null domain leaves the cookie without one, so the jar has to take it from the URL. Without a
// valid expiry date it is a session cookie.
QNetworkCookie cookie(const char* name, const char* domain, QDateTime expires = {}) {
    QNetworkCookie c(name, "v");
    if (domain)
        c.setDomain(domain);
    c.setPath("/");
    if (expires.isValid())
        c.setExpirationDate(expires);
    return c;
}

QDateTime inDays(int days) {
    return QDateTime::currentDateTime().addDays(days);
}

class CookieJarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because a default QSettings finds its file by the organization and
        // application names set there.
        application();
        ASSERT_TRUE(m_dir.isValid());
        // Policies stored by an earlier test would otherwise be loaded by this test's jars.
        QSettings().clear();
        InitializeMsgHandling(m_dir.filePath("qt.log").toUtf8().constData());
    }
    void TearDown() override { ReleaseMsgHandling(); }

    std::string log() {
        // Buffered messages have to reach the file before it is read; a log that cannot be opened
        // reads as empty text.
        DebugLogFlush();
        QFile file(m_dir.filePath("qt.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    static QList<QNetworkCookie> readStream(const QByteArray& bytes) {
        QDataStream stream(bytes);
        // The list starts with a leftover cookie, so an empty result proves that reading cleared
        // it and did not merely add nothing.
        QList<QNetworkCookie> cookies{QNetworkCookie("stale", "x")};
        stream >> cookies;
        return cookies;
    }
    // Writes the layout the reader expects: version, count, then one byte array per cookie. A
    // negative count stands for the real number of entries; another value is written as it is, so
    // the header can promise more than follows.
    static QByteArray stream(qint32 version, const std::vector<QByteArray>& entries, qint32 count = -1) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << version << (count < 0 ? qint32(entries.size()) : count);
        for (const QByteArray& entry : entries)
            out << entry;
        return bytes;
    }

    QTemporaryDir m_dir;
};

TEST_F(CookieJarTest, TheStreamFormReadsBackAndRefusesWhatItCannotUse) {
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << QList<QNetworkCookie>{cookie("a", ".one.example", inDays(3)), cookie("b", ".two.example", inDays(4))};
    }
    const QList<QNetworkCookie> back = readStream(bytes);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].name(), "a");
    EXPECT_EQ(back[1].domain(), ".two.example");

    // Version 22 is refused although its entry is well formed; the same kind of entry is read
    // under version 23 below.
    EXPECT_TRUE(readStream(stream(22, {"a=1"})).isEmpty());
    // An empty entry is skipped without a message, while text that cannot be parsed is skipped and
    // logged.
    EXPECT_TRUE(readStream(stream(23, {""})).isEmpty());
    EXPECT_EQ(log().find("Unable to parse"), std::string::npos);
    EXPECT_TRUE(readStream(stream(23, {"garbage"})).isEmpty());
    EXPECT_NE(log().find("CookieJar: Unable to parse saved cookie: \"garbage\""), std::string::npos);
    EXPECT_EQ(readStream(stream(23, {"a=1", "b=2"}, 1000000)).size(), 2); // a count past the end stops there
}

TEST_F(CookieJarTest, CookiesAndListsRoundTripThroughTheFileButSessionAndExpiredOnesDoNot) {
    {
        CookieJar jar(m_dir.path());
        jar.setAcceptPolicy(CookieJar::AcceptAlways);
        jar.setBlockedCookies({"z.example", "b.example"});
        EXPECT_TRUE(jar.setCookiesFromUrl({cookie("keep1", nullptr, inDays(5)), cookie("keep2", nullptr, inDays(6)),
                                           cookie("session", nullptr), cookie("old", nullptr, inDays(-1))},
                                          QUrl("https://site.example/")));
        // The expired cookie is still counted here; it goes only when save() purges the list.
        EXPECT_EQ(jar.cookies().size(), 4);
        jar.save();
        EXPECT_EQ(jar.cookies().size(), 3); // the expired one purged
    }
    QSettings file(m_dir.filePath("cookies.ini"), QSettings::IniFormat);
    const auto stored = file.value("cookies").value<QList<QNetworkCookie>>();
    // The session cookie stays in the jar's memory but is not written, so of the three left only
    // two reach the file.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].name(), "keep1");
    EXPECT_EQ(stored[1].name(), "keep2");
    // Set as z, b and stored as b, z: the host list is sorted on the way.
    EXPECT_EQ(file.value("Exceptions/block").toStringList(), (QStringList{"b.example", "z.example"}));
    EXPECT_EQ(QSettings().value("cookies/acceptCookies").toString(), "AcceptAlways");

    CookieJar again(m_dir.path());
    // A second jar on the same folder reads the file back, without the session cookie.
    EXPECT_EQ(again.cookiesForUrl(QUrl("https://site.example/")).size(), 2);
    EXPECT_EQ(again.acceptPolicy(), CookieJar::AcceptAlways);
}

TEST_F(CookieJarTest, PoliciesAndHostListsDecideWhatIsTaken) {
    // A listed host matches exactly: an entry for h.example covers neither example nor
    // s.h.example. The allow list wins over AcceptNever, and the block list over
    // AcceptOnlyFromSitesNavigatedTo.
    struct Case {
        const char* name;
        CookieJar::AcceptPolicy policy;
        QStringList allowed;
        QStringList blocked;
        const char* url;
        const char* domain; // null: the URL's host
        bool taken;
    } cases[] = {
        {"never, allowed host", CookieJar::AcceptNever, {"h.example"}, {}, "http://h.example/", nullptr, true},
        {"never, parent of it", CookieJar::AcceptNever, {"h.example"}, {}, "http://example/", nullptr, false},
        {"never, subdomain", CookieJar::AcceptNever, {"h.example"}, {}, "http://s.h.example/", nullptr, false},
        {"navigated, blocked host", CookieJar::AcceptOnlyFromSitesNavigatedTo, {}, {"h.example"}, "http://h.example/",
         nullptr, false},
        {"navigated, subdomain of it", CookieJar::AcceptOnlyFromSitesNavigatedTo, {}, {"h.example"},
         "http://s.h.example/", nullptr, true},
        {"navigated, foreign domain", CookieJar::AcceptOnlyFromSitesNavigatedTo, {}, {}, "http://h.example/",
         ".other.example", false},
        {"always, foreign domain", CookieJar::AcceptAlways, {}, {}, "http://h.example/", ".other.example", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CookieJar jar(m_dir.path());
        jar.setAcceptPolicy(c.policy);
        jar.setAllowedCookies(c.allowed);
        jar.setBlockedCookies(c.blocked);
        EXPECT_EQ(jar.setCookiesFromUrl({cookie("n", c.domain, inDays(2))}, QUrl(c.url)), c.taken);
        EXPECT_EQ(jar.cookies().size(), c.taken ? 1 : 0);
        jar.setKeepPolicy(CookieJar::KeepUntilExit); // leaves nothing behind for the next row
    }
}

TEST_F(CookieJarTest, TheTimeLimitShortensOnlyLongCookies) {
    CookieJar jar(m_dir.path());
    jar.setKeepPolicy(CookieJar::KeepUntilTimeLimit);
    // Kept in a variable so that the check below can compare with the same moment rather than with
    // a later reading of the clock.
    const QDateTime month = inDays(30);
    ASSERT_TRUE(jar.setCookiesFromUrl({cookie("year", nullptr, inDays(365)), cookie("month", nullptr, month),
                                       cookie("session", nullptr)},
                                      QUrl("http://h.example/")));
    for (const QNetworkCookie& c : jar.cookies()) {
        if (c.name() == "year") {
            // The limit is 90 days, so 365 is cut to 90. The minute of slack covers the time
            // between setting the cookie and computing the expected date.
            EXPECT_LE(qAbs(c.expirationDate().secsTo(inDays(90))), 60);
        } else if (c.name() == "month") {
            // Thirty days lie under the limit, so this date has to survive unchanged to the
            // second.
            EXPECT_EQ(c.expirationDate().toSecsSinceEpoch(), month.toSecsSinceEpoch());
        } else {
            EXPECT_TRUE(c.isSessionCookie());
        }
    }
    jar.setKeepPolicy(CookieJar::KeepUntilExit);
}

TEST_F(CookieJarTest, PrivateBrowsingAnswersAndStoresNothingAndKeepUntilExitLeavesNothing) {
    {
        CookieJar jar(m_dir.path());
        ASSERT_TRUE(jar.setCookiesFromUrl({cookie("n", nullptr, inDays(2))}, QUrl("http://h.example/")));
        jar.setPrivateBrowsing(true);
        EXPECT_TRUE(jar.cookiesForUrl(QUrl("http://h.example/")).isEmpty());
        EXPECT_FALSE(jar.setCookiesFromUrl({cookie("m", nullptr, inDays(2))}, QUrl("http://h.example/")));
        jar.setPrivateBrowsing(false);
        // Private browsing hides the earlier cookie without deleting it, and the one offered
        // meanwhile was not kept.
        EXPECT_EQ(jar.cookies().size(), 1);
        // The scope ends right after this, so the jar is destroyed under this policy before the
        // file is read.
        jar.setKeepPolicy(CookieJar::KeepUntilExit);
    }
    QSettings file(m_dir.filePath("cookies.ini"), QSettings::IniFormat);
    EXPECT_TRUE(file.value("cookies").value<QList<QNetworkCookie>>().isEmpty());
    EXPECT_EQ(QSettings().value("cookies/keepCookiesUntil").toString(), "KeepUntilExit");
}

TEST_F(CookieJarTest, UnknownPolicyTextsGiveTheDefaults) {
    QSettings settings;
    settings.setValue("cookies/acceptCookies", "Sometimes");
    settings.setValue("cookies/keepCookiesUntil", "");
    settings.sync();
    CookieJar jar(m_dir.path());
    EXPECT_EQ(jar.acceptPolicy(), CookieJar::AcceptOnlyFromSitesNavigatedTo);
    EXPECT_EQ(jar.keepPolicy(), CookieJar::KeepUntilExpire);
}

// Counts the saves an AutoSaver asks for.
class SaveCounter : public QObject {
    Q_OBJECT
public slots:
    // Notes the simulated time of the save, which the test moves forward by hand.
    void save() { saves.push_back(now); }

public:
    qint64 now = 0;
    std::vector<qint64> saves;
};

TEST(AutoSaver, SavesOnceChangesSettleAndAtTheLatestAfterFifteenSeconds) {
    application();
    // Three quiet seconds bring a save: changes up to 9000 give 12000. In the second row the gaps
    // are only two seconds, so the save waits for the first change more than 15 seconds after the
    // one at 0, which is 16000. The changes at 18000 and 20000 then settle at 23000.
    struct Case {
        const char* name;
        int every;
        int until;
        std::vector<qint64> saves;
    } cases[] = {
        {"ten changes a second apart", 1000, 9000, {12000}},
        {"a change every two seconds for 20 s", 2000, 20000, {16000, 23000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveCounter counter;
        auto* saver = new AutoSaver(&counter, [&counter] { return counter.now; });
        for (qint64 t = 0; t <= 30000; t += 500) {
            counter.now = t;
            // No event loop runs here, so no real timer can fire; the loop calls the expiry itself
            // once the simulated clock reaches the due time.
            if (saver->isPending() && saver->dueAt() <= t)
                saver->delayExpired();
            if (t <= c.until && t % c.every == 0)
                saver->changeOccurred();
        }
        EXPECT_EQ(counter.saves, c.saves);
    }
}

} // namespace

#include "CookieJarTest.moc"
