/*
 * Drives LoginController against two ServiceStandIn hosts on the loopback and checks the outcome,
 * the host it settled on, the requests each host received and the log files. A test scripts both
 * hosts with behave(), builds a controller, makes the call and then reads back posts and logs. The
 * hosts are shared by the whole suite and their post lists keep growing, so requests are counted
 * from a mark taken beforehand. Logs go to a temporary directory that belongs to one test.
 */
#include "gui/account/service/LoginController.h"

#include "Control/MsgHandler.h"
#include "support/peers/FreeLoopbackPort.h"
#include "support/peers/ServiceStandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Built once, on the first call. QCoreApplication keeps a reference to argc and uses argv for as
// long as it lives, so all of them are static.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "gui_account_login_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

const std::string kUser = "anna";
// Holds the five characters that XML escapes. The two constants below are the same password as a
// JSON string body, where only the double quote needs a backslash, and as it travels in the
// request.
const std::string kPassword = "a&b<c>\"d'";
const std::string kPasswordJson = R"(a&b<c>\"d')";
const std::string kPasswordSent = "a&amp;b&lt;c&gt;&quot;d&apos;";
// The "timed out after" text expected in qt.log is built from this value as well, so the bound and
// the message stay in step.
constexpr int kAnswerBoundMs = 5000;

// Builds the JSON script for one host. The behaviour applies to the host as a whole, while the
// accounts are the same on both. Channel 12 leaves out fullName on purpose, and the account
// "empty" signs in to a list with no channels.
std::string scenario(const std::string& name, const std::string& behaviour) {
    return R"({"name": ")" + name + R"(", "behaviour": ")" + behaviour +
           R"(", "location": "http://127.0.0.1:9/x",
        "accounts": {")" +
           kUser + R"(": {"password": ")" + kPasswordJson + R"(", "channels": [
            {"id": 11, "shortName": "main", "fullName": "Main & Co", "isOwner": "true", "role": "owner", "isPro": "true"},
            {"id": 12, "shortName": "side", "isOwner": "false", "role": "editor", "isPro": "false"}]},
        "empty": {"password": "pw", "channels": []}}})";
}

// A file that can't be opened reads as empty text. A search that must find something then fails,
// but a search that must find nothing passes.
std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

class LoginControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        application();
        s_host1 = std::make_unique<ServiceStandIn>();
        s_host2 = std::make_unique<ServiceStandIn>();
        ASSERT_TRUE(s_host1->start()) << s_host1->error();
        ASSERT_TRUE(s_host2->start()) << s_host2->error();
    }
    // Left to static destruction, the hosts would outlive the application object, because they are
    // constant-initialised and it is built later. Resetting them here ends them first.
    static void TearDownTestSuite() {
        s_host1.reset();
        s_host2.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        InitializeMsgHandling(m_dir.filePath("qt.log").toUtf8().constData());
        // The hosts may already hold posts from earlier tests, so these marks separate what this
        // test sends.
        m_posts1 = s_host1->posts().size();
        m_posts2 = s_host2->posts().size();
    }
    void TearDown() override {
        // Flushed before reading, so that text still buffered is searched too.
        DebugLogFlush();
        // No secret in any log, whatever the row did.
        for (const char* name : {"qt.log", "login.log", "channels.log"}) {
            const std::string text = readFile(m_dir.filePath(name));
            // Both spellings are needed: the raw password could leak from the caller's side, the
            // escaped one from a logged request body.
            EXPECT_EQ(text.find(kPassword), std::string::npos) << name;
            EXPECT_EQ(text.find(kPasswordSent), std::string::npos) << name;
        }
        // Comes last, after the logs are read and before m_dir removes the directory along with
        // the fixture object.
        ReleaseMsgHandling();
    }

    // An empty host string stands for a host that isn't configured. The three namespaces differ
    // from one another, so a mix-up would show in the request body.
    std::unique_ptr<LoginController> controller(const std::string& host1, const std::string& host2) {
        settings::ServiceEndpoints endpoints;
        endpoints.authHost1 = host1;
        endpoints.authHost2 = host2;
        endpoints.serviceNamespace = "urn:test:service";
        endpoints.exceptionNamespace = "urn:test:exceptions";
        endpoints.operationNamespace = "urn:test:operations";
        auto c = std::make_unique<LoginController>(endpoints);
        // A host that answers must be waited for however loaded the machine is, and a silent one
        // costs this much: far beyond the stand-in's answer, short of the product's own bound.
        c->setTimeout(std::chrono::milliseconds(kAnswerBoundMs));
        c->setLogsFolder(m_dir.path().toStdString() + "/");
        return c;
    }
    std::unique_ptr<LoginController> standInController() {
        return controller(s_host1->baseUrl(), s_host2->baseUrl());
    }
    // Replaces the scripts of both hosts but leaves their recorded posts alone. It returns void
    // because the fatal assertions inside it require that.
    void behave(const std::string& one, const std::string& two) {
        ASSERT_TRUE(s_host1->setScenario(scenario("one", one)));
        ASSERT_TRUE(s_host2->setScenario(scenario("two", two)));
    }
    // Returns the posts recorded after the mark: with 5 posts and before = 3, the last two. The
    // list is copied first so both iterators come from one vector, and the clamp makes a mark
    // beyond the end give an empty result.
    std::vector<ServiceStandIn::Post> newPosts(const ServiceStandIn& host, size_t before) const {
        std::vector<ServiceStandIn::Post> all = host.posts();
        return {all.begin() + long(std::min(before, all.size())), all.end()};
    }
    std::string log(const char* name) {
        DebugLogFlush();
        return readFile(m_dir.filePath(name));
    }

    static std::unique_ptr<ServiceStandIn> s_host1;
    static std::unique_ptr<ServiceStandIn> s_host2;
    // GoogleTest creates a new fixture object for each test, so no log text carries over from one
    // test to the next.
    QTemporaryDir m_dir;
    size_t m_posts1 = 0;
    size_t m_posts2 = 0;
};

std::unique_ptr<ServiceStandIn> LoginControllerTest::s_host1;
std::unique_ptr<ServiceStandIn> LoginControllerTest::s_host2;

} // namespace

// Walks the pairs of host behaviours. Host 2 is asked whenever host 1 did not accept, including
// after a plain refusal, and the first acceptance ends the search.
TEST_F(LoginControllerTest, HostFallbackTable) {
    using Outcome = LoginController::Outcome;
    const struct {
        const char* name;
        std::string one, two;
        bool closedFirstHost;
        // When the hosts fail differently, a refusal outranks a service failure: status 500
        // followed by a reject is Refused, not ServiceFailed.
        Outcome outcome;
        // Index of the host in use afterwards. It is 1 only in rows where host 2 accepted; after a
        // failure on both it is back at 0.
        size_t current;
        // Posts expected on each host. For "both unreachable" that is 2 and 1: the dropped
        // connection is sent twice, the silent host is asked once and waited for until the
        // timeout.
        size_t postsOne, postsTwo;
    } cases[] = {
        {"host 1 accepts", "accept", "accept", false, Outcome::Accepted, 0, 1, 0},
        {"host 1 refused, then host 2", "accept", "accept", true, Outcome::Accepted, 1, 0, 1},
        // Qt sends a request once more when the connection closes before any answer byte.
        {"host 1 drops the connection, then host 2", "refuse", "accept", false, Outcome::Accepted, 1, 2, 1},
        {"host 1 silent, then host 2", "silent", "accept", false, Outcome::Accepted, 1, 1, 1},
        {"both reject", "reject", "reject", false, Outcome::Refused, 0, 1, 1},
        {"both unreachable", "refuse", "silent", false, Outcome::Unreachable, 0, 2, 1},
        // A status outside 2xx is a failure of the service, whatever its body says.
        {"status 500 with a true body", "status500", "status500", false, Outcome::ServiceFailed, 0, 1, 1},
        {"status 500, then a refusal", "status500", "reject", false, Outcome::Refused, 0, 1, 1},
        {"status 500, then an acceptance", "status500", "accept", false, Outcome::Accepted, 1, 1, 1},
        {"SOAP fault", "fault", "fault", false, Outcome::ServiceFailed, 0, 1, 1},
        {"garbage", "garbage", "garbage", false, Outcome::ServiceFailed, 0, 1, 1},
        {"truncated", "truncated", "truncated", false, Outcome::ServiceFailed, 0, 1, 1},
        {"200 with an empty body", "empty", "empty", false, Outcome::ServiceFailed, 0, 1, 1},
        {"bytes above 127", "highbytes", "reject", false, Outcome::Accepted, 0, 1, 0},
        {"redirect not followed", "redirect", "redirect", false, Outcome::ServiceFailed, 0, 1, 1},
        {"redirect loop", "redirectloop", "redirectloop", false, Outcome::ServiceFailed, 0, 1, 1},
        {"answer over 1 MiB", "huge", "endless", false, Outcome::ServiceFailed, 0, 1, 1},
        {"stops mid-answer", "reset", "reset", false, Outcome::ServiceFailed, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behave(c.one, c.two);
        const size_t before1 = s_host1->posts().size(), before2 = s_host2->posts().size();
        const std::string host1 =
            c.closedFirstHost ? "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) : s_host1->baseUrl();
        // A new controller per row, so neither the current host nor the last outcome leaks into
        // the next one.
        auto login = controller(host1, s_host2->baseUrl());
        EXPECT_EQ(login->Login(kUser, kPassword), c.outcome == Outcome::Accepted);
        EXPECT_EQ(login->lastLoginOutcome(), c.outcome);
        EXPECT_EQ(login->currentHost(), c.current);
        EXPECT_EQ(newPosts(*s_host1, before1).size(), c.postsOne);
        EXPECT_EQ(newPosts(*s_host2, before2).size(), c.postsTwo);
        // The busy state has to be cleared on failures too, or the controller would refuse its
        // next sign-in.
        EXPECT_FALSE(login->isBusy());
    }
}

TEST_F(LoginControllerTest, OneHostConfiguredTwiceIsAskedOnce) {
    // Both sign-in hosts fall back to the service host: a refusal or a silent host costs one request.
    const std::string port = std::to_string(s_host1->port());
    const struct {
        const char* name;
        std::string behaviour, second;
    } cases[] = {
        {"rejected, same text", "reject", s_host1->baseUrl()},
        {"silent, same text", "silent", s_host1->baseUrl()},
        {"rejected, spelt otherwise", "reject", "HTTP://127.0.0.1:" + port + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behave(c.behaviour, "accept");
        const size_t before = s_host1->posts().size();
        auto login = controller(s_host1->baseUrl(), c.second);
        // The duplicate is dropped when the host list is built. Addresses are compared by meaning:
        // an upper-case scheme and a trailing slash still count as the same host.
        EXPECT_EQ(login->hosts().size(), 1u);
        EXPECT_FALSE(login->Login(kUser, kPassword));
        EXPECT_EQ(newPosts(*s_host1, before).size(), 1u);
    }
}

TEST_F(LoginControllerTest, RequestCarriesTheHeadersAndTheEscapedPassword) {
    behave("accept", "accept");
    auto login = standInController();
    ASSERT_TRUE(login->Login(kUser, kPassword));
    const std::vector<ServiceStandIn::Post> posts = newPosts(*s_host1, m_posts1);
    ASSERT_EQ(posts.size(), 1u);
    const ServiceStandIn::Post& post = posts[0];
    EXPECT_EQ(post.requestLine, "POST /axis2/services/authservice.authserviceHttpSoap11Endpoint");
    EXPECT_EQ(post.header("Content-Type"), "text/xml");
    EXPECT_EQ(post.header("Content-Length"), std::to_string(post.body.size()));
    // The expected value is a pair of double quotes, two characters, not an empty header.
    EXPECT_EQ(post.header("SOAPAction"), "\"\"");
    EXPECT_EQ(post.header("Host"), "127.0.0.1:" + std::to_string(s_host1->port()));
    // The same escaped text that TearDown looks for in the logs. Finding it here proves that
    // search uses the form really sent.
    EXPECT_NE(post.body.find("<password xsi:type='xsd:std::string'>" + kPasswordSent + "</password>"),
              std::string::npos);
    EXPECT_NE(post.body.find("xmlns:ns1='urn:test:operations'"), std::string::npos);
}

TEST_F(LoginControllerTest, RejectedEverywhereKeepsTheLastAnswerAndStartsOverAtHostOne) {
    behave("reject", "reject");
    auto login = standInController();
    EXPECT_FALSE(login->Login(kUser, kPassword));
    // Host 2 answered last, so its name in the file shows that the later refusal replaced or
    // followed the one from host 1.
    EXPECT_NE(log("login.log").find("urn:standin:two"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(m_dir.filePath("login.log").toUtf8().constData(), &info), 0);
    // The mask keeps only the permission bits. 0600 means the owner alone can read or write the
    // stored answer.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(login->currentHost(), 0u);

    // After a success on host 2, the next sign-in starts at host 1 again.
    behave("silent", "accept");
    ASSERT_TRUE(login->Login(kUser, kPassword));
    EXPECT_EQ(login->currentHost(), 1u);
    behave("accept", "accept");
    // Host 2 would accept now as well, so a sign-in that wrongly began there would succeed too.
    // The post count on host 1 and index 0 tell the two apart.
    const size_t before1 = s_host1->posts().size();
    ASSERT_TRUE(login->Login(kUser, kPassword));
    EXPECT_EQ(login->currentHost(), 0u);
    EXPECT_EQ(newPosts(*s_host1, before1).size(), 1u);
}

// The list request goes to the host that accepted the sign-in and does not fall back to the other
// one.
TEST_F(LoginControllerTest, ChannelListComesFromTheHostThatAccepted) {
    behave("silent", "accept");
    auto login = standInController();
    ASSERT_TRUE(login->Login(kUser, kPassword));
    const size_t before1 = s_host1->posts().size(), before2 = s_host2->posts().size();
    // Starts as true, so the check below passes only if the call itself clears it.
    bool error = true;
    const std::vector<ChannelInfo> channels = login->GetChannelsList(kUser, kPassword, error);
    EXPECT_FALSE(error);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].id, 11);
    EXPECT_EQ(channels[0].shortName, "main");
    EXPECT_EQ(channels[0].fullName, "Main & Co");
    EXPECT_TRUE(channels[0].isOwner && channels[0].isPro);
    EXPECT_EQ(channels[1].role, "editor");
    EXPECT_EQ(newPosts(*s_host1, before1).size(), 0u);
    EXPECT_EQ(newPosts(*s_host2, before2).size(), 1u);
    EXPECT_NE(log("channels.log").find("shortName"), std::string::npos);

    // An answer without channels: empty, and no error.
    const std::vector<ChannelInfo> none = login->GetChannelsList("empty", "pw", error);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(error);

    // A transport error: empty, with the error flag.
    behave("accept", "silent");
    // Host 1 would answer by now, so an empty list with the error flag shows that a silent host 2
    // does not send the request elsewhere.
    EXPECT_TRUE(login->GetChannelsList(kUser, kPassword, error).empty());
    EXPECT_TRUE(error);
    EXPECT_NE(log("qt.log").find("Error while sending request: timed out after " +
                                 std::to_string(kAnswerBoundMs) + " ms"),
              std::string::npos);
}

// Separates two kinds of trouble: error means the request failed or the service reported a
// failure, damaged means an answer arrived but its list could not be read whole. No row expects
// both.
TEST_F(LoginControllerTest, AChannelListThatFailsOrIsDamagedSaysSo) {
    // The list cut inside its second channel, as the service's answer text holds it (escaped once).
    const std::string cutList =
        R"({"accounts": {")" + kUser + R"(": {"password": ")" + kPasswordJson +
        R"(", "channels": "&lt;channels totalNumberOfChannels=\"2\"&gt;&lt;channel id=\"11\" )"
        R"(shortName=\"main\" isOwner=\"true\" role=\"owner\" isPro=\"true\"/&gt;&lt;channel id=\"12\" shortN"}}})";
    const struct {
        const char* name;
        std::string scenario;
        bool error;
        bool damaged;
        // Channels read before the damage are kept: the list cut inside its second channel still
        // gives 1.
        size_t channels;
    } cases[] = {
        {"whole", scenario("one", "accept"), false, false, 2},
        {"cut inside the list", cutList, false, true, 1},
        {"answer cut short", scenario("one", "truncated"), false, true, 0},
        {"garbage", scenario("one", "garbage"), false, true, 0},
        {"status 500", scenario("one", "status500"), true, false, 0},
        {"SOAP fault", scenario("one", "fault"), true, false, 0},
        {"stops mid-answer", scenario("one", "reset"), true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behave("accept", "accept");
        auto login = standInController();
        ASSERT_TRUE(login->Login(kUser, kPassword));
        // Swapped in only after the sign-in, which needs a host that accepts. Only the list
        // request meets the failure.
        ASSERT_TRUE(s_host1->setScenario(c.scenario));
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails in either case.
        bool error = !c.error;
        const std::vector<ChannelInfo> channels = login->GetChannelsList(kUser, kPassword, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(login->lastChannelListDamaged(), c.damaged);
        EXPECT_EQ(channels.size(), c.channels);
    }
}

// Runs in an empty working directory, where a log opened by its bare file name would end up and be
// noticed.
TEST_F(LoginControllerTest, WithoutALogsFolderTheAnswersAreWrittenNowhere) {
    behave("accept", "accept");
    QTemporaryDir working;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    auto login = standInController();
    login->setLogsFolder("");
    bool error = true;
    EXPECT_TRUE(login->Login(kUser, kPassword));
    EXPECT_EQ(login->GetChannelsList(kUser, kPassword, error).size(), 2u);
    // Restored before the directory is examined and removed. The checks above are non-fatal, so
    // this line is reached even when they fail.
    QDir::setCurrent(before);
    EXPECT_TRUE(QDir(working.path()).isEmpty())
        << QDir(working.path()).entryList(QDir::Files).join(' ').toStdString();
}

// Plain http is accepted for loopback hosts, as the other tests show, and refused for any other
// name or address before a request leaves.
TEST_F(LoginControllerTest, RefusesPlainHttpToOtherHostsAndMissingHosts) {
    behave("accept", "accept");
    // The stand-in's port under a name that is not loopback: refused before any connection.
    auto login = controller("http://192.0.2.1:" + std::to_string(s_host1->port()),
                            "http://ostrivane.invalid:" + std::to_string(s_host2->port()));
    EXPECT_FALSE(login->Login(kUser, kPassword));
    EXPECT_EQ(newPosts(*s_host1, m_posts1).size(), 0u);
    EXPECT_EQ(newPosts(*s_host2, m_posts2).size(), 0u);
    EXPECT_NE(log("qt.log").find("http://192.0.2.1:" + std::to_string(s_host1->port()) +
                                 ": not sent: the endpoint must be https"),
              std::string::npos);

    auto unconfigured = controller("", "");
    // Starts as false here, because with no host configured the call must raise it.
    bool error = false;
    EXPECT_FALSE(unconfigured->Login(kUser, kPassword));
    EXPECT_TRUE(unconfigured->GetChannelsList(kUser, kPassword, error).empty());
    EXPECT_TRUE(error);
    EXPECT_NE(log("qt.log").find("Login failed, no service host is configured"), std::string::npos);
}

// Login() blocks its caller but runs events while it waits. The timer therefore fires inside the
// first call, where a second sign-in is refused and abort() ends the wait.
TEST_F(LoginControllerTest, EventsRunDuringTheWaitAndAbortEndsTheCall) {
    behave("silent", "accept");
    auto login = standInController();
    // Far longer than the 50 ms timer, so it is abort() that ends the call and not the timeout.
    login->setTimeout(std::chrono::seconds(30));
    bool fired = false;
    bool secondCallRefused = false;
    QTimer::singleShot(50, [&] {
        fired = true;
        // Must come before abort(), while the first request is still running; that is the state
        // being tested.
        secondCallRefused = !login->Login(kUser, kPassword);
        login->abort();
    });
    const size_t before2 = s_host2->posts().size();
    EXPECT_FALSE(login->Login(kUser, kPassword));
    EXPECT_TRUE(fired);
    EXPECT_TRUE(secondCallRefused);
    EXPECT_EQ(newPosts(*s_host2, before2).size(), 0u) << "an aborted sign-in tries no further host";
    EXPECT_NE(log("qt.log").find(": aborted"), std::string::npos);
    EXPECT_NE(log("qt.log").find("Login refused, a request is already running"), std::string::npos);
}

// Works without an earlier sign-in and posts to host 1. 800 is the smallest size that selects the
// big screen layout.
TEST_F(LoginControllerTest, ConfigureChannelPostsTheLayout) {
    behave("accept", "accept");
    auto login = standInController();
    login->ConfigureChannel(kUser, kPassword, "main", 800);
    const std::vector<ServiceStandIn::Post> posts = newPosts(*s_host1, m_posts1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("channelPageBigScreen"), std::string::npos);
}
