// Sign-out, exit, saving a recording and the tray, menu and hot-key actions of the main window's
// commander, offscreen, on the recording root with the real settings and the service stand-in.

#include "gui/account/LoginCommander.h"
#include "gui/account/LoginWindow.h"
#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/main/RecordingServiceRequest.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/MenuAction.h"

#include "Control/CommandCatalogue.h"
#include "platform/desktop/LoginItem.h"
#include "settings/Base64.h"
#include "support/peers/FreeLoopbackPort.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingGrabber.h"
#include "support/root/RecordingRoot.h"

#include "GuiRootRig.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Shift+Ctrl+Alt, as the settings store Qt's modifier flags; R and H in the stored key codes.
const char* const kStartKey = "15 234881024 -1 0";
// The second number is the sum of the three modifier flags: 33554432 + 67108864 + 134217728 =
// 234881024.
const char* const kMinimizeKey = "4 234881024 -1 0";

// Runs the event loop until done() holds or the time is up, and returns done() evaluated once
// more, so false means a time-out. With a condition that is never true it simply lets the given
// time pass, which the tests use to show that something does not happen.
bool pumpEvents(const std::function<bool()>& done, int boundMs = 10000) {
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// What the GUI root's other children would answer: the save-recording dialog's scripted answer and
// the visible windows.
struct WindowsStandIn : CommandTarget {
    using CommandTarget::CommandTarget;
    // Answers within the call, so the dialog finds the result and the name in its own command as
    // soon as execCommand() returns.
    void execCommand(Command* command) override {
        if (auto* ask = dynamic_cast<SaveRecordingWindowCmd*>(command)) {
            ++dialogs;
            parented += ask->parent != nullptr;
            ask->result = answer;
            ask->name = name;
        }
        if (auto* visible = dynamic_cast<GetVisibleWindowsCmd*>(command))
            visible->windows = windows;
    }
    // In the tests below 0 goes with saving under the given name and 1 with deleting; any other
    // value counts as neither button.
    int answer = 0;
    QString name;
    // A bit mask of window flags, such as MAIN_WINDOW | CONTROL_BAR_WINDOW.
    int windows = 0;
    int dialogs = 0;
    int parented = 0; // dialogs asked for inside another widget
};

// The main dialog on the recording root with a recording key grabber and the stand-in windows,
// initialised with the two hot keys stored.
struct SessionRig {
    // The order matters: the hot keys are stored and the grabber handed over before initialize(),
    // which registers the keys with that grabber.
    SessionRig()
        : dialog(std::make_unique<MainDialogCommander>(&root, "MainDialogCommander")),
          windows(&root, "Windows") {
        root.addCommandTarget(dialog.get());
        root.addCommandTarget(&windows);
        root.setGlobal("SH_RECORD", kStartKey);
        root.setGlobal("SH_MINIMIZE", kMinimizeKey);
        auto owned = std::make_unique<RecordingGrabber>();
        // Kept before ownership moves to the dialog. The pointer is valid for as long as the
        // dialog keeps this grabber.
        grabber = owned.get();
        dialog->useKeyGrabber(std::move(owned));
        dialog->initialize();
        // Added last, so that saves made during initialize() are not counted.
        saveHook = root.settings().addSaveHook([this] { ++saves; }, [] {});
    }
    // The hook goes first because it captures this; then both targets leave the root while they
    // still exist.
    ~SessionRig() {
        root.settings().removeSaveHook(saveHook);
        root.removeCommandTarget(&windows);
        root.removeCommandTarget(dialog.get());
    }
    MainWindow& main() { return *dialog->mainWindow(); }
    std::string global(const std::string& key) { return root.settings().GetGlobal()->GetItemContent(key); }
    // Returns the log written after a position taken earlier with logText().size(), which keeps
    // setup lines out of a check.
    std::string logSince(size_t from) const { return root.logText().substr(from); }

    RecordingRoot root;
    std::unique_ptr<MainDialogCommander> dialog;
    WindowsStandIn windows;
    RecordingGrabber* grabber = nullptr;
    int saves = 0;
    int saveHook = 0;
};

std::string sessionBase64(const std::string& text) {
    std::string code;
    settings::Base64Encode(text, code);
    return code;
}

// Uses the whole GUI root, because signing out has to switch from the main window to the login
// window. Before the click the account, the start key, the window and the tray icon are all in
// place, so each check afterwards shows something that was really undone.
TEST(MainDialogSession, SignOutForgetsTheAccountAndShowsTheLoginWindowAlone) {
    auto commanders = WindowCommanderFactory::standard();
    RecordingGrabber* grabber = nullptr;
    // Replaces the factory's maker for the main dialog so that the recording grabber is in place
    // before the GUI root initialises the dialog. The lambda writes to the local pointer by
    // reference.
    commanders[WindowCommanderFactory::MainDialog].make = [&grabber](CommandTarget* parent,
                                                                     const char* name) {
        auto dialog = std::make_unique<MainDialogCommander>(parent, name);
        auto owned = std::make_unique<RecordingGrabber>();
        grabber = owned.get();
        dialog->useKeyGrabber(std::move(owned));
        return std::unique_ptr<CommandTarget>(std::move(dialog));
    };
    GuiRootRig rig(commanders);
    RecordingRoot* root = &rig.root;
    // The stored account of a signed-in user who did not ask to be remembered.
    auto global = root->settings().GetGlobal();
    global->User_name("demo");
    global->Password("demo");
    global->SetItemContent("rtmp_quorvin_channel", "b");
    // Set to "false" so that the "true" expected after signing out is a change the sign-out made.
    global->SetItemContent("remember_user", "false");
    root->setGlobal("SH_RECORD", kStartKey);
    MainDialogCommander& dialog = *rig.ui->mainDialogCommander();
    // The rig was built before the key was stored, so the keys have to be loaded again for the
    // start key to be registered.
    dialog.LoadHotkey();
    ASSERT_TRUE(dialog.hotKeyController()->isRegistered(1));
    ShowWindowsCmd mainOnly;
    mainOnly.windows = MAIN_WINDOW;
    root->execCommand(&mainOnly);
    ShowTrayIconCmd tray;
    tray.show = true;
    root->execCommand(&tray);
    int saves = 0;
    // The hook refers to a local variable that is destroyed before the rig, so it is removed at
    // the end of the test.
    const int hook = root->settings().addSaveHook([&saves] { ++saves; }, [] {});

    dialog.mainWindow()->btnSignout->click();

    EXPECT_EQ(global->User_name(), "");
    EXPECT_EQ(global->Password(), "");
    EXPECT_EQ(global->GetItemContent("rtmp_quorvin_channel"), "");
    EXPECT_EQ(global->GetItemContent("remember_user"), "true");
    // Clearing the name, password and channel and resetting the remember mark must end in one
    // save, not one for each value.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(dialog.hotKeyController()->isRegistered(1));
    EXPECT_EQ(grabber->held(1), 0);
    GetVisibleWindowsCmd visible;
    root->execCommand(&visible);
    // Compared for equality and not as a bit test, so any other window still showing fails.
    EXPECT_EQ(visible.windows, LOGIN_WINDOW);
    EXPECT_FALSE(dialog.mainWindow()->trayIcon->isVisible());
    EXPECT_EQ(root->logCount("Menu logoff pressed"), 1);
    // The next sign-in starts with empty fields and "Remember me" ticked.
    LoginWindow& login = *rig.ui->loginCommander()->window();
    EXPECT_TRUE(login.editUsername->text().isEmpty());
    EXPECT_TRUE(login.editPassword->text().isEmpty());
    EXPECT_TRUE(login.checkRememberMe->isChecked());
    root->settings().removeSaveHook(hook);
}

// Runs the three ways out on a fresh rig each. All must save once, release the start key and quit
// once; they differ in whether the caption's close is logged before the exit.
TEST(MainDialogSession, CloseAndExitSaveReleaseTheStartKeyAndQuit) {
    enum class How { CloseButton, WindowClose, TrayExit };
    struct Case {
        const char* name;
        How how;
        bool closeButton; // the caption's close is what runs
    };
    for (const Case c : {Case{"close button", How::CloseButton, true},
                         Case{"the window manager's close", How::WindowClose, true},
                         Case{"tray Exit", How::TrayExit, false}}) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        ASSERT_TRUE(rig.dialog->hotKeyController()->isRegistered(1));
        rig.main().show();
        // Turned off here so that finding it on at the end shows that the exit switched it on.
        QApplication::setQuitOnLastWindowClosed(false);
        const size_t from = rig.root.logText().size();
        switch (c.how) {
        case How::CloseButton:
            rig.main().btnClose->click();
            break;
        case How::WindowClose:
            // What a WM_DELETE_WINDOW does; the close itself is refused, the quit closes.
            EXPECT_FALSE(rig.main().close());
            // The quit does not come within close() but from the event loop afterwards, so the
            // test has to let events run.
            EXPECT_TRUE(pumpEvents([&] { return rig.root.executedCount(QuitCmd::kTypeId) == 1; }));
            break;
        case How::TrayExit:
            rig.main().actExit->trigger();
            break;
        }
        const std::string lines = rig.logSince(from);
        const size_t close = lines.find("Button close pressed");
        const size_t exit = lines.find("Button exit pressed");
        ASSERT_NE(exit, std::string::npos) << lines;
        // Tray Exit goes straight to the exit, so the close line must be absent there and present
        // in the other two cases.
        EXPECT_EQ(close != std::string::npos, c.closeButton);
        if (c.closeButton) {
            EXPECT_LT(close, exit);
        }
        EXPECT_EQ(rig.saves, 1);
        EXPECT_EQ(rig.grabber->held(1), 0);
        // Key 9, the minimise key, is still held: leaving releases the start key and no other.
        EXPECT_EQ(rig.grabber->held(9), 1);
        EXPECT_EQ(rig.root.executedCount(QuitCmd::kTypeId), 1);
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
        EXPECT_FALSE(rig.main().isVisible());
    }
}

// While live the caption's close is disabled: a close from outside is refused, the window stays and
// the program goes on; the start key stays released however often the window's controls load.
TEST(MainDialogSession, ACloseWhileLiveIsRefusedAndTheStartKeyStaysReleased) {
    // The start key is registered with id 1 and the minimise key with id 9. The checks follow key
    // 1 through live and back while key 9 stays held.
    SessionRig rig;
    rig.main().show();
    StartBroadcastCmd start;
    rig.root.execCommand(&start);
    EXPECT_EQ(rig.grabber->held(1), 0);
    EXPECT_FALSE(rig.main().close());
    // Lets 100 ms of events pass, since an accepted close would bring its quit through the event
    // loop and not at once.
    pumpEvents([] { return false; }, 100);
    EXPECT_TRUE(rig.main().isVisible());
    EXPECT_EQ(rig.root.executedCount(QuitCmd::kTypeId), 0);
    // What showing the main window does while live (the broadcast's own ShowBroadcastingUiCmd).
    rig.dialog->LoadControls();
    EXPECT_EQ(rig.grabber->held(1), 0);
    EXPECT_EQ(rig.grabber->held(9), 1);
    // Ends the live state. The LoadControls() call that left the key released while live now
    // registers it again.
    StopBroadcastFinishedCmd stopped;
    rig.root.execCommand(&stopped);
    rig.dialog->LoadControls();
    EXPECT_EQ(rig.grabber->held(1), 1);
}

// The login window's Tab runs down its layout and never reaches the caption's close.
TEST(MainDialogSession, TheLoginWindowsTabFollowsItsLayout) {
    GuiRootRig rig;
    LoginWindow& login = *rig.ui->loginCommander()->window();
    EXPECT_EQ(login.btnClose->focusPolicy(), Qt::NoFocus);
    const std::vector<QWidget*> expected = {login.editUsername, login.editPassword, login.checkRememberMe,
                                            login.btnLogin,     login.btnCancel,    login.btnForgot,
                                            login.btnRegister};
    std::vector<QWidget*> order = {login.editUsername};
    // The focus chain is a ring through the window's widgets, including those Tab skips, so the
    // walk filters by policy and ends on coming back to the start. The limit of 20 ends it if the
    // ring never gets there.
    for (QWidget* next = login.editUsername->nextInFocusChain();
         next != login.editUsername && order.size() < 20; next = next->nextInFocusChain())
        if (next->focusPolicy() & Qt::TabFocus)
            order.push_back(next);
    EXPECT_EQ(order, expected);
}

// SaveRecording against the stand-in: what was asked, renamed and requested.
class SaveRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_standIn = std::make_unique<ServiceStandIn>();
        ASSERT_TRUE(s_standIn->start()) << s_standIn->error();
    }
    static void TearDownTestSuite() { s_standIn.reset(); }
    void SetUp() override {
        ASSERT_TRUE(s_standIn->setScenario("{}"));
        // Must come before the commands run: executed<RenameLocalFileCmd>() gives back the copies
        // kept because of this call.
        rig.root.keepExecuted<RenameLocalFileCmd>();
        rig.root.setGlobal("recording_host", s_standIn->baseUrl());
        rig.root.setGlobal("autorecord", "true");
        rig.root.setGlobal("rtmp_quorvin_channel", "b");
        auto global = rig.root.settings().GetGlobal();
        global->User_name("demo");
        // Holds an ampersand, a space and a hash sign, which would break the query if they went
        // into it unencoded.
        global->Password("p&ss #1");
        // Short enough for the silent case to end soon; the same number appears in the warning
        // that case expects.
        rig.dialog->setRecordingServiceTimeout(300);
    }
    std::vector<std::string> recordingRequests() const {
        std::vector<std::string> found;
        for (const std::string& line : s_standIn->requests())
            if (line.find("/recordingService") != std::string::npos)
                found.push_back(line);
        return found;
    }
    // Runs SaveRecording and, when a request is expected, waits for its answer's log line.
    std::vector<std::string> save(bool request) {
        // Both counts are taken before the call. The requests returned are those past the old
        // count, so earlier cases in the same test do not show up.
        const size_t before = recordingRequests().size();
        const int answers = answerLines();
        rig.dialog->SaveRecording();
        if (request) {
            EXPECT_TRUE(pumpEvents([&] { return answerLines() > answers; }));
        } else {
            // No log line marks the absence of a request, so a short fixed wait gives a wrong one
            // time to arrive.
            pumpEvents([] { return false; }, 50);
        }
        const std::vector<std::string> all = recordingRequests();
        return std::vector<std::string>(all.begin() + long(before), all.end());
    }
    // Adds up the lines of the possible outcomes: an answer of any status, a time-out, and a
    // service that cannot be reached. Waiting for the sum to grow works without knowing which one
    // will come.
    int answerLines() const {
        return rig.root.logCount("the recording service answered") +
               rig.root.logCount("recording service did not") +
               rig.root.logCount("recording service could not");
    }
    // The names in the order of the renames, so an empty list means no rename while a list with
    // one empty name means a rename without a name.
    std::vector<QString> renames() const {
        std::vector<QString> names;
        for (const RenameLocalFileCmd& rename : rig.root.executed<RenameLocalFileCmd>())
            names.push_back(rename.name);
        return names;
    }

    static std::unique_ptr<ServiceStandIn> s_standIn;
    SessionRig rig;
};

std::unique_ptr<ServiceStandIn> SaveRecordingTest::s_standIn;

TEST_F(SaveRecordingTest, OnlyASavedNameOrADeletionActs) {
    struct Case {
        const char* name;
        const char* setting; // "key=value" set before, or null
        int answer;
        const char* dialogName;
        int dialogs;
        const char* renamed; // null: no rename
        const char* query;   // null: no request
    };
    // Base64 text can hold plus, slash and equals signs, so the request carries it percent-encoded
    // on top.
    const std::string password =
        QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(sessionBase64("p&ss #1"))))
            .toStdString();
    const std::string account = "channel=b&username=demo&password=" + password;
    const std::string add = account + "&action=add&title=";
    const std::string remove = account + "&action=remove";
    // An empty name stops a save but not a deletion, which renames to an empty name and sends a
    // request without a title. Three spaces do count as a name. Without a local copy the rename
    // falls away but the request stays, while the last three cases end before the dialog is shown.
    const Case cases[] = {
        {"a name with file-name symbols", nullptr, 0, "a/b:c", 1, "a_b_c", "a_b_c"},
        {"spaces only", nullptr, 0, "   ", 1, "   ", "%20%20%20"},
        {"delete without a name", nullptr, 1, "", 1, "", ""},
        {"no name: closed from outside or by a quit", nullptr, 0, "", 1, nullptr, nullptr},
        {"an answer of neither button", nullptr, 2, "x", 1, nullptr, nullptr},
        {"no local copy", "savetofile=false", 0, "Show", 1, nullptr, "Show"},
        {"autorecord off", "autorecord=false", 0, "Show", 0, nullptr, nullptr},
        {"preview only", "rtmp_preview_only=true", 0, "Show", 0, nullptr, nullptr},
        {"game mode: nobody names the game", "capture_game=true", 0, "Show", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the renames of the case before, since the comparison below is with the whole
        // list.
        rig.root.clearRecords();
        rig.windows.dialogs = 0;
        // Each case changes at most one setting, so all four are first put back to the values that
        // let the dialog appear.
        for (const auto& [key, value] :
             {std::pair{"savetofile", "true"}, std::pair{"autorecord", "true"},
              std::pair{"rtmp_preview_only", "false"}, std::pair{"capture_game", "false"}})
            rig.root.setGlobal(key, value);
        if (c.setting) {
            const std::string setting = c.setting;
            // Splits at the first equals sign: "savetofile=false" sets the key savetofile to
            // false.
            rig.root.setGlobal(setting.substr(0, setting.find('=')), setting.substr(setting.find('=') + 1));
        }
        rig.windows.answer = c.answer;
        rig.windows.name = QString::fromLatin1(c.dialogName);
        const std::vector<std::string> requests = save(c.query != nullptr);
        EXPECT_EQ(rig.windows.dialogs, c.dialogs);
        // A window of its own: inside the main window, hidden while live, nobody would see it.
        EXPECT_EQ(rig.windows.parented, 0);
        EXPECT_EQ(renames(),
                  c.renamed ? std::vector<QString>{QString::fromLatin1(c.renamed)} : std::vector<QString>{});
        if (c.query) {
            const std::string expected =
                std::string("GET /recordingService?") + (c.answer == 1 ? remove : add + c.query);
            // Compares with a list of one, so a request sent twice fails too.
            EXPECT_EQ(requests, std::vector<std::string>{expected});
        } else {
            EXPECT_TRUE(requests.empty());
        }
    }
    // Nothing of the account reaches the log.
    const std::string log = rig.root.logText();
    EXPECT_EQ(log.find(sessionBase64("p&ss #1")), std::string::npos);
    // The name given to the recording is kept out of the log just like the password; the masked
    // address is what may appear.
    EXPECT_EQ(log.find("a_b_c"), std::string::npos);
    EXPECT_NE(log.find("/recordingService?channel=***&username=***&password=***&action=***&title=***"),
              std::string::npos)
        << log;
}

// An unset choice counts as yes: "true" is written back and the local file is renamed in the same
// run.
TEST_F(SaveRecordingTest, AnEmptyLocalCopySettingIsWrittenTrue) {
    rig.root.setGlobal("savetofile", "");
    rig.windows.name = QStringLiteral("Show");
    save(true);
    EXPECT_EQ(rig.global("savetofile"), "true");
    EXPECT_EQ(renames(), std::vector<QString>{QStringLiteral("Show")});
}

// Puts the service into one state after another and looks for the one line each must log. Status
// 204 is the normal answer and has no warning prefix.
TEST_F(SaveRecordingTest, EachFailureOfTheServiceIsOneWarningAndNothingElse) {
    struct Case {
        const char* name;
        const char* scenario;
        bool unreachable;
        const char* line;
    };
    const Case cases[] = {
        {"accepted", R"({"recording_status": 204})", false, "the recording service answered 204"},
        {"error status", R"({"recording_status": 500})", false,
         "warning: the recording service answered 500"},
        {"silent past the time-out", R"({"recording_behaviour": "silent"})", false,
         "warning: the recording service did not answer within 300 ms"},
        {"connection dropped", R"({"recording_behaviour": "refuse"})", false,
         "warning: the recording service could not be reached: RemoteHostClosedError"},
        {"nobody listening", "{}", true,
         "warning: the recording service could not be reached: ConnectionRefusedError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(s_standIn->setScenario(c.scenario));
        // For the last case the address names a loopback port nobody listens on, so the connection
        // is refused at once instead of timing out.
        rig.root.setGlobal("recording_host", c.unreachable
                                                 ? "http://127.0.0.1:" + std::to_string(freeLoopbackPort())
                                                 : s_standIn->baseUrl());
        rig.windows.name = QStringLiteral("Show");
        const size_t from = rig.root.logText().size();
        save(true);
        const std::string lines = rig.logSince(from);
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        // The error lines are written on other paths than the normal one, so the password is
        // looked for in each case.
        EXPECT_EQ(lines.find("password=" + sessionBase64("p&ss #1")), std::string::npos);
    }
    // A channel that is no host name label never reaches a host.
    rig.root.setGlobal("recording_host", "https://{channel}.rec.example.net");
    // Put in place of the mark, the hash sign would begin the fragment: the host would be
    // evil.example.org and the rest of the address would no longer count. The request is therefore
    // dropped and one line logged.
    rig.root.setGlobal("rtmp_quorvin_channel", "evil.example.org#");
    EXPECT_TRUE(save(false).empty());
    EXPECT_EQ(rig.root.logCount("no recording request: the channel is not a host name label"), 1);
}

// Checks the address builder without a network: first one full address character by character,
// then hosts and channels that must be accepted or refused.
TEST(RecordingServiceRequest, TheChannelEntersAHostOnlyAsALabelAndValuesAreEncoded) {
    // The values are picked for the encoding: characters with a meaning in a query must be
    // escaped, while the hyphen stays as it is.
    const RecordingServiceRequest::Fields fields{QStringLiteral("b-2"), QStringLiteral("u&=+"),
                                                 QStringLiteral("c*d-="), QStringLiteral("add"),
                                                 QStringLiteral("Evening show #1/2")};
    QString refusal;
    const QUrl url = RecordingServiceRequest::address(
        QStringLiteral("https://{channel}.rec.example.net/base/"), fields, &refusal);
    // The base path ends in a slash and the result has just one before recordingService. The space
    // becomes %20 and not a plus sign, and the plus in the user name becomes %2B, so neither can
    // be mistaken for the other.
    EXPECT_EQ(
        url.toString(QUrl::FullyEncoded).toStdString(),
        "https://b-2.rec.example.net/base/recordingService?channel=b-2&username=u%26%3D%2B&password=c%2Ad-%3D"
        "&action=add&title=Evening%20show%20%231%2F2");
    // Decoding gives back the original title, so nothing was encoded twice.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
              QStringLiteral("Evening show #1/2"));

    struct Case {
        const char* name;
        QString host;
        QString channel;
        bool made;
    };
    // A host name label holds at most 63 characters, hence the pair of 63 and 64. Without the mark
    // the channel is just a query value, so "a/b" is accepted there. Plain http passes for the
    // loopback address and is refused for another host.
    const Case cases[] = {
        {"63 characters", QStringLiteral("https://{channel}.example.net"), QString(63, QLatin1Char('a')),
         true},
        {"64 characters", QStringLiteral("https://{channel}.example.net"), QString(64, QLatin1Char('a')),
         false},
        {"a dot", QStringLiteral("https://{channel}.example.net"), QStringLiteral("evil.com#"), false},
        {"empty", QStringLiteral("https://{channel}.example.net"), QString(), false},
        {"not ASCII", QStringLiteral("https://{channel}.example.net"), QString::fromUtf8("\xC3\xBC"), false},
        {"a slash, no mark in the host", QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("a/b"),
         true},
        {"plain http elsewhere", QStringLiteral("http://rec.example.net"), QStringLiteral("b"), false},
        {"no host", QString(), QStringLiteral("b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServiceRequest::Fields f = fields;
        f.channel = c.channel;
        // The string is shared by all cases, so an old refusal must not count for the next one.
        refusal.clear();
        const QUrl made = RecordingServiceRequest::address(c.host, f, &refusal);
        EXPECT_EQ(!made.isEmpty(), c.made) << made.toString().toStdString();
        // The two results must agree: a made address comes without a refusal, and an empty one
        // always gives a reason.
        EXPECT_EQ(refusal.isEmpty(), c.made);
        if (c.made) {
            EXPECT_EQ(QUrlQuery(made).queryItemValue(QStringLiteral("channel"), QUrl::FullyDecoded),
                      c.channel);
        }
    }
}

// initialize() has loaded the keys once already, so the call here is the second. The grabber's
// count must be 1 and not 2 for each key, otherwise one release would leave a key held.
TEST(MainDialogSession, LoadHotkeyTwiceLeavesOneRegistrationOfEachKey) {
    SessionRig rig;
    rig.dialog->LoadHotkey();
    EXPECT_EQ(rig.grabber->held(1), 1);
    EXPECT_EQ(rig.grabber->held(9), 1);
    EXPECT_TRUE(rig.dialog->hotKeyController()->isRegistered(1));
    EXPECT_TRUE(rig.dialog->hotKeyController()->isRegistered(9));

    // A stored key the key table does not hold is logged and left out; the other still registers.
    rig.root.setGlobal("SH_RECORD", "9999 234881024 -1 0");
    // Loading again also drops the earlier registration of key 1; an unusable stored key must not
    // leave the old one active.
    rig.dialog->LoadHotkey();
    EXPECT_FALSE(rig.dialog->hotKeyController()->isRegistered(1));
    EXPECT_TRUE(rig.dialog->hotKeyController()->isRegistered(9));
    EXPECT_EQ(rig.root.logCount("hot key 1 has no key (code 9999), not registered"), 1);
}

TEST(MainDialogSession, ShowOstrivaneRestoresTheMainWindowOnlyWhenNothingElseHidesIt) {
    struct Case {
        const char* name;
        bool minimised; // else hidden
        int visible;
        bool shown;
    };
    const Case cases[] = {
        {"minimised, control bar up", true, MAIN_WINDOW | CONTROL_BAR_WINDOW, true},
        {"hidden, control bar up", false, CONTROL_BAR_WINDOW, false},
        {"hidden, nothing up", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        if (c.minimised)
            rig.main().showMinimized();
        rig.windows.windows = c.visible;
        rig.main().actShowOstrivane->trigger();
        EXPECT_EQ(rig.root.logCount("Menu show pressed"), 1);
        // Qt counts a minimised window as visible, so both conditions are needed to say that it is
        // really on screen.
        EXPECT_EQ(rig.main().isVisible() && !rig.main().isMinimized(), c.shown);
    }
}

// The button, the star button and the menu entry must each log one line, save once, release the
// start key and show the settings window alone.
TEST(MainDialogSession, TheThreePreferencesEntriesDoTheSame) {
    SessionRig rig;
    rig.root.keepExecuted<ShowWindowsCmd>();
    const std::vector<std::pair<const char*, std::function<void()>>> entries = {
        {"Preferences button", [&] { rig.main().btnPreferences->click(); }},
        {"star button", [&] { rig.main().btnSettings->click(); }},
        {"application menu", [&] { rig.main().actPreferences->trigger(); }},
    };
    for (const auto& [name, press] : entries) {
        SCOPED_TRACE(name);
        // The entry before has released the start key, so it is registered again; otherwise the
        // check that it gets released would pass without proving anything.
        rig.dialog->LoadHotkey();
        rig.root.clearRecords();
        const int lines = rig.root.logCount("PREFERENCES");
        // The counter runs on from one entry to the next, so the check uses the difference.
        const int saves = rig.saves;
        press();
        EXPECT_EQ(rig.root.logCount("PREFERENCES") - lines, 1);
        EXPECT_EQ(rig.saves - saves, 1);
        EXPECT_FALSE(rig.dialog->hotKeyController()->isRegistered(1));
        EXPECT_TRUE(rig.dialog->hotKeyController()->isRegistered(9));
        const std::vector<ShowWindowsCmd> shown = rig.root.executed<ShowWindowsCmd>();
        // Guards the access to shown[0], and also shows that one press opens the window once.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].windows, SETTINGS_WINDOW);
    }
}

TEST(MainDialogSession, TrayEntriesAndTheMinimiseKeySendTheirCommands) {
    SessionRig rig;
    rig.root.keepExecuted<AboutCmd>();
    // As while live, when the entries are enabled.
    rig.main().actShowControlBar->setEnabled(true);
    rig.main().actShowControlBar->trigger();
    // Press and release of the key make one command together; with the one from the tray entry
    // that gives the 2 expected.
    rig.grabber->key(9, true);
    rig.grabber->key(9, false);
    EXPECT_EQ(rig.root.executedCount(MinimizeButtonPressedCmd::kTypeId), 2);

    rig.main().actStop->setEnabled(true);
    rig.main().actStop->trigger();
    EXPECT_EQ(rig.root.logCount("Menu stop pressed"), 1);
    EXPECT_EQ(rig.root.executedCount(StopBroadcastRequestCmd::kTypeId), 1);
    // The stop runs within the trigger itself. A posted command would reach its targets only
    // later, from the event loop.
    EXPECT_EQ(rig.root.postedCount(StopBroadcastRequestCmd::kTypeId), 0);

    rig.main().actAbout->trigger();
    const std::vector<AboutCmd> about = rig.root.executed<AboutCmd>();
    ASSERT_EQ(about.size(), 1u);
    // The About box gets the main window as its reference widget.
    EXPECT_EQ(about[0].referenceWidget, rig.dialog->mainWindow());
}

TEST(MainDialogSession, OpenAtLoginFollowsTheAutostartFile) {
    QTemporaryDir config;
    // Must be set before a rig is built, so that the autostart entry is looked up and written in
    // the temporary folder and not in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        SessionRig rig;
        MenuAction& entry = *rig.main().actAutoLogin;
        EXPECT_FALSE(entry.isChecked());
        entry.trigger(); // checks it
        EXPECT_TRUE(entry.isChecked());
        EXPECT_TRUE(LoginItem::isLoginItem());
        // Removed outside the program: unchecked when the tray menu opens next.
        ASSERT_TRUE(QFile::remove(LoginItem::entryPath()));
        // The check mark is not kept in step while the menu is closed. It is read anew from the
        // autostart file when the menu is about to open.
        emit rig.main().trayMenu->aboutToShow();
        EXPECT_FALSE(entry.isChecked());
    }
    // A configuration folder that cannot hold the entry: logged, and the mark stays off.
    const QString blocked = config.path() + QStringLiteral("/file");
    // Creates a plain file where the configuration folder should be. No folder can be made beneath
    // a file, so writing the entry has to fail.
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
    {
        SessionRig rig;
        // The trigger first checks the entry; the handler has to take the mark back when the write
        // fails.
        rig.main().actAutoLogin->trigger();
        EXPECT_FALSE(rig.main().actAutoLogin->isChecked());
        EXPECT_EQ(rig.root.logCount("cannot be written"), 1);
    }
    // The temporary folder disappears with this test, so later tests must not be pointed at it.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(MainDialogSession, MinimiseAndRestoreAreLogged) {
    SessionRig rig;
    rig.main().show();
    rig.main().btnMinimize->click();
    EXPECT_TRUE(rig.main().isMinimized());
    rig.main().showNormal();
    const std::string log = rig.root.logText();
    const size_t pressed = log.find("Button minimize pressed");
    const size_t minimised = log.find("Main window minimized");
    const size_t restored = log.find("Main window restored");
    // Only the last line needs this check. find() gives npos, the largest value, for a missing
    // line, so a missing earlier one makes one of the comparisons below fail.
    ASSERT_NE(restored, std::string::npos) << log;
    EXPECT_LT(pressed, minimised);
    EXPECT_LT(minimised, restored);
}

} // namespace
