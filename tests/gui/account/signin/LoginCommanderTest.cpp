#include "gui/account/LoginCommander.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/service/LoginController.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"

#include "Control/CommandCatalogue.h"
#include "settings/Base64.h"
#include "settings/QuorvinSettings.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text has to begin with its opening brace, as the failure test cuts that one character off to
// splice a "behaviour" entry in front. The password of "delta" holds code 127, the highest code
// the password check lets through; U+0080 is already turned down.
const std::string kScenario = R"({"accounts": {
    "anna": {"password": "pw1", "channels": [{"id": 11, "shortName": "main", "fullName": "Main", "isOwner": "true",
             "role": "owner", "isPro": "true"}, {"id": 12, "shortName": "side", "isOwner": "false", "role": "editor",
             "isPro": "false"}]},
    "empty": {"password": "pw2", "channels": []},
    "delta": {"password": "a\u007fb", "channels": []}}})";

// Shared by the six cases in which the service answers, but with something that is neither a yes
// nor a no to the password.
const std::string kServiceFailed =
    "The service failed or its answer could not be read,\nso your password was not checked.\nRetry later.";

// Sees what the sign-in sends down the tree, in order; the channel list is read while its command
// runs, as the list lives only then.
class SignInRecorder : public CommandTarget {
public:
    explicit SignInRecorder(CommandTarget* parent) : CommandTarget(parent, "SignInRecorder") {}
    void ReceivePacket(Packet*, int) override {}
    // Notes the command first and then hands it to the base class, so recording does not take it
    // away from its normal handling. The casts rest on the type id just matched.
    void execCommand(Command* command) override {
        switch (command->type()) {
        case ShowWindowsCmd::kTypeId:
            // The masks have their own list, so a test can compare the sequence of windows without
            // the other commands in between. In the tests a successful sign-in ends with 0x04 and
            // a failed one with 0x02.
            masks.push_back(static_cast<ShowWindowsCmd*>(command)->windows);
            break;
        case ShowInitializingProgressCmd::kTypeId: {
            const QString text = static_cast<ShowInitializingProgressCmd*>(command)->text;
            progress.push_back(text.toStdString());
            if (text == "Waiting for channels list" && onChannelsWait)
                onChannelsWait();
            break;
        }
        case ChannelsInfoCmd::kTypeId:
            order.push_back("ChannelsInfoCmd");
            for (const ChannelInfo& channel : *static_cast<ChannelsInfoCmd*>(command)->channels)
                channels.push_back(channel.shortName);
            break;
        case ShowTrayIconCmd::kTypeId:
            // The two labels differ, so a command that hides the icon cannot pass for the expected
            // "ShowTrayIconCmd(true)".
            order.push_back(static_cast<ShowTrayIconCmd*>(command)->show ? "ShowTrayIconCmd(true)"
                                                                         : "ShowTrayIconCmd");
            break;
        case StartUpdateCmd::kTypeId:
            order.push_back("StartUpdateCmd");
            break;
        case LoadWebViewCmd::kTypeId:
            order.push_back("LoadWebViewCmd");
            break;
        default:
            break;
        }
        CommandTarget::execCommand(command);
    }

    std::vector<int> masks;
    std::vector<std::string> progress;
    std::vector<std::string> order;
    std::vector<std::string> channels;
    // Empty unless a test sets it, hence the check before the call.
    std::function<void()> onChannelsWait;
};

class LoginCommanderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_standIn = std::make_unique<ServiceStandIn>();
        ASSERT_TRUE(s_standIn->start()) << s_standIn->error();
    }
    static void TearDownTestSuite() { s_standIn.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_standIn->setScenario(kScenario));
        m_postsBefore = s_standIn->posts().size();
        serveFrom(root, s_standIn->baseUrl());
        root.addCommandTarget(&recorder);
        root.addCommandTarget(&commander);
        // Takes the place of a real browser: the address is noted and the answer comes from the
        // member, read at each call, so a test can switch to failure by changing "opens" alone.
        commander.setUrlOpener([this](const QByteArray& url) {
            opened.push_back(url.toStdString());
            return opens;
        });
        commander.initialize();
        commander.controller()->setTimeout(std::chrono::seconds(20));
    }
    // Whatever the test did, the password "pw1" must not have reached the log. The targets are
    // then taken out of the root while they still exist, since the fixture's members are destroyed
    // after this.
    void TearDown() override {
        EXPECT_EQ(root.logText().find("pw1"), std::string::npos);
        root.removeCommandTarget(&commander);
        root.removeCommandTarget(&recorder);
    }

    // Every host item falls back to the one service host.
    static void serveFrom(RecordingRoot& on, const std::string& host) {
        on.setGlobal("service_host", host);
        for (const char* item : {"auth_host_1", "auth_host_2", "account_host"})
            on.setGlobal(item, "");
        on.setGlobal("affiliate_key", "0123456789abcdef0123456789abcdef01234567");
        // Starts without a chosen channel, so a test can see whether the sign-in picked one.
        on.setGlobal("rtmp_quorvin_channel", "");
    }
    static std::vector<std::string> boxTextsOf(const RecordingRoot& on) {
        std::vector<std::string> texts;
        for (const MessageBoxCmd& box : on.postedOf<MessageBoxCmd>())
            texts.push_back(box.text.toStdString());
        return texts;
    }
    settings::GlobalSettings& global() { return *root.settings().GetGlobal(); }
    // Marks the user as remembered as well, because LoadControls() fills the edits just for a
    // remembered user. The settings come first, as LoadControls() reads them.
    void storeCredentials(const std::string& user, const std::string& password) {
        global().User_name(user);
        global().Password(password);
        global().SetItemContent("remember_user", "true");
        commander.LoadControls(); // as the program's start does before its LoginCmd
    }
    // Runs the sign-in to its end: the wait for the service happens inside execCommand(), so
    // callers can check results on the next line and the command may live on the stack.
    void signIn(const std::string& user, const std::string& password) {
        LoginCmd login;
        login.userName = user;
        login.password = password;
        root.execCommand(&login);
    }
    size_t postsSent() const { return s_standIn->posts().size() - m_postsBefore; }
    std::vector<std::string> boxTexts() const { return boxTextsOf(root); }
    // The raw item of the settings file as the last save left it, read by xmllint.
    std::string storedItem(const std::string& key) {
        QProcess xmllint;
        xmllint.start("xmllint",
                      {"--xpath", QString::fromStdString("string(/settings/global/" + key + ")"),
                       QString::fromStdString(root.folder()) + settings::QuorvinSettings::GLOBAL_XML});
        // Also reached when xmllint cannot be started. The text returned matches no expected
        // value, so the comparison fails with a readable reason.
        if (!xmllint.waitForFinished(20000))
            return "(xmllint did not finish)";
        return xmllint.readAllStandardOutput().trimmed().toStdString();
    }

    static std::unique_ptr<ServiceStandIn> s_standIn;
    size_t m_postsBefore = 0;
    // Declared before the recorder and the commander, which take its address; members are
    // destroyed in reverse order, so the root outlives both.
    RecordingRoot root;
    SignInRecorder recorder{&root};
    LoginCommander commander{&root, "LoginCommander"};
    std::vector<std::string> opened;
    bool opens = true;
};

std::unique_ptr<ServiceStandIn> LoginCommanderTest::s_standIn;

TEST_F(LoginCommanderTest, StoredCredentialsSignInAndHandTheChannelsToTheMainWindow) {
    storeCredentials("anna", "pw1");
    signIn("anna", "pw1");
    EXPECT_EQ(recorder.progress, (std::vector<std::string>{"Initialize Login Window", "Logging in",
                                                           "Waiting for channels list"}));
    EXPECT_EQ(recorder.masks, (std::vector<int>{0x01, 0x04}));
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"ChannelsInfoCmd", "ShowTrayIconCmd(true)",
                                                        "StartUpdateCmd", "LoadWebViewCmd"}));
    EXPECT_EQ(recorder.channels, (std::vector<std::string>{"main", "side"}));
    // No channel was chosen before, so the first of the list, "main", is taken.
    EXPECT_EQ(global().GetItemContent("rtmp_quorvin_channel"), "main");
    EXPECT_TRUE(boxTexts().empty());
    // One post checks the password and one fetches the channel list; a rejected password stops
    // after the first.
    EXPECT_EQ(postsSent(), 2u);
    EXPECT_EQ(storedItem("remember_user"), "true"); // saved at the sign-in

    // A later sign-in keeps the chosen channel, even one the account no longer has.
    global().SetItemContent("rtmp_quorvin_channel", "gone");
    // The item is no longer empty this time, so the sign-in leaves it alone although the list
    // holds just "main" and "side".
    signIn("anna", "pw1");
    EXPECT_EQ(global().GetItemContent("rtmp_quorvin_channel"), "gone");
}

TEST_F(LoginCommanderTest, FailuresShowTheirBoxAndTheLoginWindowAgain) {
    // The toolkit may send a request again on its own when the server drops the connection.
    constexpr size_t kAnyPosts = size_t(-1);
    // One sign-in and what it must leave behind. A password with a character above code 127 is
    // turned down before anything is sent: no posts, and the masks hold 0x02 without the 0x01 that
    // a started sign-in shows. A damaged channel list still counts as signed in: the box appears,
    // yet the masks end with 0x04 and the usual four commands follow.
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        bool loseChannels;
        std::vector<std::string> boxes;
        std::vector<int> masks;
        // Compared exactly, except for kAnyPosts, where the number of repeated requests is not
        // ours to fix.
        size_t posts;
        std::vector<std::string> order;
        std::string behaviour = {};        // of the stand-in for the whole sign-in; empty: it accepts
        std::string channelsScenario = {}; // the stand-in's scenario once the channel list is asked for
    } cases[] = {
        // Both sign-in hosts fall back to the one stand-in: a refusal is asked of it once.
        {"rejected", "anna", "wrong", false, {"Login failed"}, {0x01, 0x02}, 1, {}},
        {"no channels",
         "empty",
         "pw2",
         false,
         {},
         {0x01, 0x04},
         2,
         {"ChannelsInfoCmd", "ShowTrayIconCmd(true)", "StartUpdateCmd", "LoadWebViewCmd"}},
        {"channel list lost",
         "anna",
         "pw1",
         true,
         {"Connection with server failed,\nchannels list is not received"},
         {0x01, 0x02},
         kAnyPosts,
         {}},
        {"U+0080",
         "anna",
         "pw\u0080",
         false,
         {"Your password must contain only latin letters\nand digits.\nPlease change your password and "
          "retry."},
         {0x02},
         0,
         {}},
        {"e acute",
         "anna",
         "caf\u00e9",
         false,
         {"Your password must contain only latin letters\nand digits.\nPlease change your password and "
          "retry."},
         {0x02},
         0,
         {}},
        {"code 127 passes",
         "delta",
         "a\x7f"
         "b",
         false,
         {},
         {0x01, 0x04},
         2,
         {"ChannelsInfoCmd", "ShowTrayIconCmd(true)", "StartUpdateCmd", "LoadWebViewCmd"}},
        // A failure of the service is not a wrong password; nothing is stored.
        {"status 500", "anna", "pw1", false, {kServiceFailed}, {0x01, 0x02}, 1, {}, "status500"},
        {"SOAP fault", "anna", "pw1", false, {kServiceFailed}, {0x01, 0x02}, 1, {}, "fault"},
        {"garbage", "anna", "pw1", false, {kServiceFailed}, {0x01, 0x02}, 1, {}, "garbage"},
        {"truncated", "anna", "pw1", false, {kServiceFailed}, {0x01, 0x02}, 1, {}, "truncated"},
        {"200 with an empty body", "anna", "pw1", false, {kServiceFailed}, {0x01, 0x02}, 1, {}, "empty"},
        {"redirect loop", "anna", "pw1", false, {kServiceFailed}, {0x01, 0x02}, 1, {}, "redirectloop"},
        {"damaged channel list",
         "anna",
         "pw1",
         false,
         {"The channel list from the service could not be read,\nso channels may be missing.\nSign in again "
          "later to load it."},
         {0x01, 0x04},
         2,
         {"ChannelsInfoCmd", "ShowTrayIconCmd(true)", "StartUpdateCmd", "LoadWebViewCmd"},
         "",
         R"({"accounts": {"anna": {"password": "pw1", "channels": "&lt;channels totalNumberOfChannels=\"2\"&gt;&lt;channel id=\"11\" shortNa"}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One root, recorder and commander serve all the cases, so the records and the mark for
        // the posts are reset here; otherwise the boxes of one case would be compared with those
        // of the next.
        root.clearRecords();
        recorder.masks.clear();
        recorder.order.clear();
        recorder.channels.clear();
        m_postsBefore = s_standIn->posts().size();
        // Replaced on each pass, so that it refers to the current case. A case that asks for
        // neither change leaves the scenario as it is.
        recorder.onChannelsWait = [&] {
            if (c.loseChannels) {
                ASSERT_TRUE(s_standIn->setScenario(R"({"behaviour": "refuse"})"));
            }
            if (!c.channelsScenario.empty()) {
                ASSERT_TRUE(s_standIn->setScenario(c.channelsScenario));
            }
        };
        if (!c.behaviour.empty()) {
            // Dropping the first brace of kScenario lets the behaviour stand before the accounts:
            // for "fault" the text becomes {"behaviour": "fault", "accounts": ...}.
            ASSERT_TRUE(
                s_standIn->setScenario(R"({"behaviour": ")" + c.behaviour + "\", " + kScenario.substr(1)));
        }
        // Taken before the sign-in because earlier cases may have changed the file; what counts is
        // that a failing service changes nothing.
        const std::string storedBefore = storedItem("password");
        signIn(c.user, c.password);
        if (!c.behaviour.empty()) {
            EXPECT_EQ(storedItem("password"), storedBefore);
        }
        // Back to the accepting scenario before the checks, so a failed expectation cannot carry
        // this case's behaviour into the next one.
        ASSERT_TRUE(s_standIn->setScenario(kScenario));
        EXPECT_EQ(boxTexts(), c.boxes);
        EXPECT_EQ(recorder.masks, c.masks);
        EXPECT_EQ(recorder.order, c.order);
        if (c.posts != kAnyPosts) {
            EXPECT_EQ(postsSent(), c.posts);
        }
        // Holds for the successful cases too: "empty" and "delta" have no channel to pick, and the
        // damaged list yields none either.
        EXPECT_EQ(global().GetItemContent("rtmp_quorvin_channel"), "");
    }
}

// A port nobody listens on refuses the connection: the box says the service was not reached,
// beside the stand-in's refusal of a wrong password, which keeps "Login failed".
TEST_F(LoginCommanderTest, AnUnreachableServiceIsNotReportedAsAWrongPassword) {
    // Listening for a moment makes the system hand out a free port. The number is read before
    // close(), since a server that is not listening reports port 0.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const std::string refusing = "http://127.0.0.1:" + std::to_string(probe.serverPort());
    probe.close();

    // A second root with its own commander, so that the unreachable host and the fixture's working
    // one give their texts side by side in one test.
    RecordingRoot offline;
    serveFrom(offline, refusing);
    SignInRecorder offlineRecorder{&offline};
    LoginCommander offlineCommander{&offline, "LoginCommander"};
    offline.addCommandTarget(&offlineRecorder);
    offline.addCommandTarget(&offlineCommander);
    offlineCommander.initialize();
    LoginCmd login;
    login.userName = "anna";
    login.password = "pw1";
    offline.execCommand(&login);

    signIn("anna", "wrong");
    const std::vector<std::string> unreachable = boxTextsOf(offline);
    const std::vector<std::string> refused = boxTexts();
    // Puts both texts into the test's output. The lists are checked for being empty first, as the
    // expectations on them come later.
    std::printf("port that refuses: %s\nwrong password:    %s\n",
                unreachable.empty() ? "" : unreachable[0].c_str(), refused.empty() ? "" : refused[0].c_str());
    EXPECT_EQ(unreachable,
              (std::vector<std::string>{"The service could not be reached,\nso your password was not "
                                        "checked.\nCheck the network connection and retry."}));
    EXPECT_EQ(refused, (std::vector<std::string>{"Login failed"}));
    EXPECT_EQ(offlineRecorder.masks, (std::vector<int>{0x01, 0x02}));
    // The box stays general, while the actual cause has to be found in the log.
    EXPECT_NE(offline.logText().find("Connection refused"), std::string::npos);
    offline.removeCommandTarget(&offlineCommander);
    offline.removeCommandTarget(&offlineRecorder);
}

// Signed out, then a failed sign-in: the user stays remembered with an empty password. The start
// then asks for the password instead of sending the empty one and showing "Login failed".
TEST_F(LoginCommanderTest, AStoredEmptyPasswordIsNotSentAndTheLoginWindowWaitsWithoutABox) {
    storeCredentials("anna", "");
    signIn("anna", "");
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(postsSent(), 0u);
    // Without the leading 0x01 of a started sign-in: the login window is asked for directly, with
    // the name already filled in.
    EXPECT_EQ(recorder.masks, (std::vector<int>{0x02}));
    EXPECT_EQ(commander.window()->editUsername->text(), "anna");
}

// What the user types once the login window shows lands in the first empty field: the password
// after a start with a stored name and no password, the name after SIGN OUT, wherever the focus
// was when the window last showed.
TEST_F(LoginCommanderTest, TypingLandsInTheFirstEmptyField) {
    LoginWindow& w = *commander.window();
    // The keys go to whichever widget holds the focus, so the text shows up where a user's typing
    // would. The window is hidden again at the end, so that the next call really shows it anew.
    const auto showAndType = [&w] {
        w.show();
        QApplication::setActiveWindow(&w);
        QCoreApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), "typed");
        w.hide();
    };

    // A start with the name stored and no password.
    w.editUsername->setFocus();
    storeCredentials("anna", "");
    signIn("anna", "");
    commander.LoadControls(); // the login window's show, as the GUI root does it
    showAndType();
    EXPECT_EQ(w.editUsername->text(), "anna");
    EXPECT_EQ(w.editPassword->text(), "typed");

    // SIGN OUT: the name and password are forgotten, the focus was in Password.
    w.editPassword->setFocus();
    global().User_name("");
    global().Password("");
    commander.LoadControls();
    showAndType();
    EXPECT_EQ(w.editUsername->text(), "typed");
    EXPECT_EQ(w.editPassword->text(), "");
}

TEST_F(LoginCommanderTest, ThePasswordIsStoredOnlyWhenRememberedAfterASuccess) {
    // The password lies in the file as Base64 and is decoded here, so the checks can compare plain
    // text; other items are returned as stored.
    const auto stored = [this](const std::string& key) {
        std::string text = storedItem(key);
        if (key == "password") {
            std::string plain;
            settings::Base64Decrypt(text, plain);
            return plain;
        }
        return text;
    };
    // Goes through the window as a user does, so the tick of the box is part of what is tested.
    // The click returns once the sign-in is over.
    const auto pressLogin = [this](const char* password, bool remember) {
        commander.window()->editUsername->setText("anna");
        commander.window()->editPassword->setText(password);
        commander.window()->checkRememberMe->setChecked(remember);
        commander.window()->btnLogin->click();
    };

    pressLogin("pw1", true);
    root.settings().Save(); // the program's end
    EXPECT_EQ(stored("password"), "pw1");
    EXPECT_EQ(stored("remember_user"), "true");

    // A failed sign-in changes neither, whatever the box says.
    pressLogin("wrong", false);
    root.settings().Save();
    EXPECT_EQ(stored("password"), "pw1");
    EXPECT_EQ(stored("remember_user"), "true");

    pressLogin("pw1", false);
    root.settings().Save();
    // Compares the raw item and not its decoded form, so that nothing at all may remain in the
    // file.
    EXPECT_EQ(storedItem("password"), "");
    EXPECT_EQ(stored("remember_user"), "false");
    EXPECT_EQ(global().Password(), "pw1"); // held for this run, which publishing reads
    EXPECT_EQ(stored("user_name").empty(), false);
}

TEST_F(LoginCommanderTest, LoadControlsFillsTheEditsOnlyForARememberedUser) {
    storeCredentials("anna", "pw1");
    commander.LoadControls();
    EXPECT_EQ(commander.window()->editUsername->text(), "anna");
    EXPECT_EQ(commander.window()->editPassword->text(), "pw1");
    EXPECT_TRUE(commander.window()->checkRememberMe->isChecked());

    // The edits are emptied while the settings still hold "anna" and "pw1", so an empty name
    // afterwards is due to the flag alone. A flag of "garbage" counts as not remembered.
    commander.window()->editUsername->clear();
    commander.window()->editPassword->clear();
    global().SetItemContent("remember_user", "garbage");
    commander.LoadControls();
    EXPECT_EQ(commander.window()->editUsername->text(), "");
    EXPECT_FALSE(commander.window()->checkRememberMe->isChecked());
}

TEST_F(LoginCommanderTest, ReturnSignsInAndRequestsDuringASignInAreIgnoredUntilAQuitEndsIt) {
    // Keeps the sign-in waiting for its answer, which gives the queued function below its time to
    // act.
    ASSERT_TRUE(s_standIn->setScenario(R"({"behaviour": "silent"})"));
    commander.window()->editUsername->setText("anna");
    commander.window()->editPassword->setText("pw1");
    commander.window()->show();
    bool sawRequest = false;
    // Queued before the key press and run by the event loop inside the sign-in's wait. The loop
    // there gives the request up to 2000 turns of 5 ms, about 10 seconds, which is within the 20
    // seconds set as timeout in SetUp().
    QTimer::singleShot(0, [&] {
        // Inside the sign-in's wait: once the request is at the stand-in, ask again, then quit.
        for (int i = 0; i < 2000 && postsSent() == 0; ++i)
            QTest::qWait(5);
        sawRequest = postsSent() == 1;
        // Two more requests, one by command and one by button. Each must be logged as already
        // running and send no post, hence the count of 2 and the single post below.
        signIn("anna", "pw1");
        commander.window()->btnLogin->click();
        QuitCmd quit;
        root.execCommand(&quit);
    });
    QTest::keyClick(commander.window()->editPassword, Qt::Key_Return);
    EXPECT_TRUE(sawRequest);
    EXPECT_FALSE(commander.isSigningIn());
    EXPECT_EQ(postsSent(), 1u);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_TRUE(commander.window()->isHidden());
    // Neither 0x02 nor 0x04 follows: a sign-in ended by a quit brings no window back.
    EXPECT_EQ(recorder.masks, (std::vector<int>{0x01}));
    EXPECT_EQ(root.logCount("LoginCommander: sign-in already running"), 2);
}

TEST_F(LoginCommanderTest, AccountPagesOpenOverHttpsWithTheAffiliateQuery) {
    commander.window()->btnForgot->click();
    commander.window()->btnRegister->click();
    // Leaves host and port without the scheme, as the account pages are expected under https
    // although the service itself is reached over http.
    const std::string host = s_standIn->baseUrl().substr(std::string("http://").size());
    const std::string query = "?affiliateid=2001&affiliatekey=0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(opened, (std::vector<std::string>{"https://" + host + "/myaccount/retrievepassword" + query,
                                                "https://" + host + "/myaccount/launchchannel" + query}));
    EXPECT_TRUE(boxTexts().empty());
    opens = false;
    commander.window()->btnRegister->click();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Unable to open web page"}));
}

// With the login window the only one on screen, each press also ends the running event loop with
// status 0 (the guard's 7 would mean it kept running).
TEST_F(LoginCommanderTest, CancelAndTheCloseCrossQuitAndEndTheEventLoop) {
    for (Button* button : {commander.window()->btnCancel, commander.window()->btnClose}) {
        commander.window()->show();
        // Queued, so the click happens once exec() is running; a click before that would have no
        // loop to end.
        QTimer::singleShot(0, button, [button] { button->click(); });
        // Lives for one pass, so it cannot fire during the next button's turn. If the click does
        // not end the loop, it does so after 10 seconds with a status that fails the check.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(commander.window()->isVisible());
    }
    EXPECT_EQ(root.executedCount(QuitCmd::kTypeId), 2);
}

} // namespace
