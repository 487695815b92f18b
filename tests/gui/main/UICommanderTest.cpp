/*
 * Checks how UICommander shows, hides and reports the program's windows in answer to commands sent
 * through a recording root. A window mask goes in with ShowWindowsCmd: windows outside it are
 * hidden, those in it are shown in a fixed order, and the last one shown is remembered for a later
 * activation. Most tests build a GuiRootRig, collect its windows in Windows and send masks through
 * showWindows(). They then look at the widgets, at EventLog's order of events or at the mask that
 * visibleWindows() reads back.
 */
#include "GuiRootRig.h"

#include "gui/account/LoginCommander.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/UpdateBoxCommander.h"
#include "gui/controlbar/BroadcastDialogCommander.h"
#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/DesktopHandlerQT.h"
#include "gui/widgets/MessageBoxCommander.h"
#include "gui/widgets/ScreenSource.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "settings/XmlValue.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <map>

namespace {

// Puts the show, hide and state events of several windows into one list, which is how the order
// between windows can be checked. It is a QObject because Qt accepts only those as event filters.
class EventLog : public QObject {
public:
    void watch(QObject* window, const std::string& name) {
        names[window] = name;
        window->installEventFilter(this);
    }
    // Returns false for watched and unwatched objects alike, so the event goes on to its window;
    // returning true would swallow it and change the behaviour under test.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto found = names.find(watched);
        if (found == names.end())
            return false;
        if (event->type() == QEvent::Show)
            events.push_back("show " + found->second);
        else if (event->type() == QEvent::Hide)
            events.push_back("hide " + found->second);
        else if (event->type() == QEvent::WindowStateChange)
            events.push_back("state " + found->second);
        return false;
    }

    std::map<QObject*, std::string> names;
    std::vector<std::string> events;
};

// Pointers to the windows of one UICommander, which it does not own; they are of use only while
// that commander lives.
struct Windows {
    explicit Windows(UICommander& ui)
        : waiting(ui.mainDialogCommander()->waitingWindow()),
          login(ui.loginCommander()->window()),
          main(ui.mainDialogCommander()->mainWindow()),
          settings(ui.settingsCommander()->settingsWindow),
          bar(ui.controlBarCommander()->controlBarWindow()),
          preview(ui.controlBarCommander()->previewWindow()) {
        // The corner windows have no accessor here, so the first one is searched for among the
        // application's top-level widgets. The pointer stays null if there is none; check it
        // before calling watch(), which installs a filter on it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (!corner && dynamic_cast<CornerWindow*>(widget))
                corner = widget;
    }
    void watch(EventLog& log) const {
        log.watch(waiting, "waiting");
        log.watch(login, "login");
        log.watch(main, "main");
        log.watch(settings, "settings");
        log.watch(bar, "bar");
        log.watch(preview, "preview");
        log.watch(corner, "corner");
    }

    QWidget* waiting;
    QWidget* login;
    MainWindow* main;
    SettingsWindow* settings;
    QWidget* bar;
    QWidget* preview;
    QWidget* corner = nullptr;
};

// Runs the command at once, so on return the windows have changed. The mask is the whole wanted
// set, not an addition to what is already visible.
void showWindows(CommandTarget& root, int mask) {
    ShowWindowsCmd show;
    show.windows = mask;
    root.execCommand(&show);
}

// The command doubles as the answer: its handler fills in the windows field.
int visibleWindows(CommandTarget& root) {
    GetVisibleWindowsCmd query;
    root.execCommand(&query);
    return query.windows;
}

// Records the settings the GUI root asks for through the root.
class AskedRoot : public RecordingRoot {
public:
    bool globalBoolSetting(const std::string& key, bool defaultValue) override {
        // rfind with position 0 tests for a prefix. Other settings are not noted, and each
        // question still goes to the base class, so recording does not alter the answers.
        if (key.rfind("display_prewiev", 0) == 0)
            asked.push_back(key);
        return RecordingRoot::globalBoolSetting(key, defaultValue);
    }
    std::vector<std::string> asked;
};

TEST(UICommander, BroadcastingWindowsFollowTheSettingsAndTheGameMode) {
    struct Row {
        bool minimize, game, preview, previewInWindow;
        int mask;
        std::vector<std::string> asked;
    };
    const std::string result = "display_prewiev_result", inWindow = "display_prewiev_in_win_result";
    // The asked column shows a short cut: the second setting is read only when the first is true,
    // and game mode reads neither. Both being true adds 0x40, so 0x2C becomes 0x6C, and minimising
    // takes away 0x04, which leaves 0x68. Game mode keeps at most 0x04, and minimising removes
    // that too.
    const Row rows[] = {
        {false, false, false, true, 0x2C, {result}},
        {false, false, true, false, 0x2C, {result, inWindow}},
        {false, false, true, true, 0x6C, {result, inWindow}},
        {true, false, true, true, 0x68, {result, inWindow}},
        {false, true, true, true, 0x04, {}},
        {true, true, true, true, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        AskedRoot root;
        // Built directly on the root instead of through the rig, since this test needs its own
        // root type. The commander must therefore be added as a command target by hand before a
        // command can reach it.
        UICommander ui(&root, "UICommander");
        root.addCommandTarget(&ui);
        // The root stores settings as text, so each bool is first written in the form that
        // XmlValue gives it.
        root.setGlobal("minimizeOnStart", settings::XmlValue(row.minimize).text());
        root.setGlobal(result, settings::XmlValue(row.preview).text());
        root.setGlobal(inWindow, settings::XmlValue(row.previewInWindow).text());
        root.setGameMode(row.game);
        ShowBroadcastingUiCmd start;
        root.execCommand(&start);
        // The show command is posted rather than run on the spot, so the mask is read from the
        // root's record of posted commands.
        const auto posted = root.postedOf<ShowWindowsCmd>();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].windows, row.mask);
        EXPECT_EQ(root.asked, row.asked);
        // The commander is destroyed before the root, which was declared first, so it is taken off
        // the root's targets beforehand.
        root.removeCommandTarget(&ui);
    }
}

TEST(UICommander, HidesThenShowsInOneOrderAndRemembersTheLastShown) {
    GuiRootRig rig;
    const Windows windows(*rig.ui);
    ASSERT_NE(windows.corner, nullptr);
    EventLog log;
    windows.watch(log);
    // Everything is shown once before the comparison, because a window that is not visible sends
    // no hide event. The log is then cleared of what this first showing caused.
    showWindows(rig.root, 0x7F);
    EXPECT_EQ(rig.ui->lastShownWindow(), CORNER_WINDOWS);
    log.events.clear();

    showWindows(rig.root, 0);
    const std::vector<std::string> hidden = {"hide waiting", "hide login", "hide main",  "hide settings",
                                             "hide bar",     "hide preview", "hide corner"};
    EXPECT_EQ(log.events, hidden);
    EXPECT_EQ(rig.ui->lastShownWindow(), CORNER_WINDOWS) << "mask 0 keeps the last shown";

    log.events.clear();
    showWindows(rig.root, 0x7F);
    const std::vector<std::string> shown = {"show waiting", "show login", "show main",  "show settings",
                                            "show bar",     "show preview", "show corner"};
    EXPECT_EQ(log.events, shown);

    struct Case {
        int mask;
        int lastShown;
    };
    // The cases build on each other. The final mask 0 shows nothing, so it still reports the 0x40
    // that was left by 0x48.
    for (const Case& c : {Case{0x2C, 0x20}, Case{0x06, 0x04}, Case{0x12, 0x10}, Case{0x48, 0x40}, Case{0, 0x40}}) {
        SCOPED_TRACE(c.mask);
        showWindows(rig.root, c.mask);
        EXPECT_EQ(rig.ui->lastShownWindow(), c.lastShown);
        EXPECT_EQ(windows.main->isVisible(), bool(c.mask & MAIN_WINDOW));
        EXPECT_EQ(windows.bar->isVisible(), bool(c.mask & CONTROL_BAR_WINDOW));
        EXPECT_EQ(windows.corner->isVisible(), bool(c.mask & CORNER_WINDOWS));
    }
    // Bits beyond the windows the command shows change nothing.
    showWindows(rig.root, MAIN_WINDOW);
    // The extra bits neither show a window nor count as the last shown, even though the mask
    // carries them after a valid one.
    showWindows(rig.root, MAIN_WINDOW | MESSAGE_BOX_WINDOW | UPDATE_BOX_WINDOW | 0x10000);
    EXPECT_EQ(visibleWindows(rig.root), MAIN_WINDOW);
    EXPECT_EQ(rig.ui->lastShownWindow(), MAIN_WINDOW);
}

// A monitor layout that the test can change at run time. The primary monitor is the first, so a
// window centred there by mistake would land on the left one.
class TwoScreens : public ScreenSource {
public:
    explicit TwoScreens(QList<Screen> list) : list(std::move(list)) {}
    QList<Screen> screens() const override { return list; }
    int primaryScreen() const override { return 0; }
    QList<Screen> list;
};

TEST(UICommander, CentresWaitingLoginAndPreferencesOnTheMainWindowsMonitor) {
    GuiRootRig rig;
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
    auto screens = std::make_shared<TwoScreens>(QList<ScreenSource::Screen>{{left, left}, {right, right}});
    // The factory makes a new handler for each request, but all of them share this one screen
    // list, so emptying the list later takes effect without installing another source.
    rig.ui->setDesktopSource([&screens] { return std::make_shared<DesktopHandlerQT>(screens); });
    const Windows windows(*rig.ui);
    // x = 2000 lies on the right monitor, which covers 1920 to 3199, while the other three windows
    // start on the left one. The main window is hidden here, yet its position decides where they
    // go.
    windows.main->move(2000, 100);
    for (QWidget* window : {windows.waiting, windows.login, static_cast<QWidget*>(windows.settings)})
        window->move(10, 10);

    showWindows(rig.root, WAITING_WINDOW | LOGIN_WINDOW | SETTINGS_WINDOW);
    for (QWidget* window : {windows.waiting, windows.login, static_cast<QWidget*>(windows.settings)}) {
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(right.contains(frame)) << frame.x() << "," << frame.y();
        // The monitor's centre is (2559, 511) in whole pixels. One pixel of play covers the
        // rounding for windows of even and odd size.
        EXPECT_LE(std::abs(frame.center().x() - right.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - right.center().y()), 1);
    }
    showWindows(rig.root, MAIN_WINDOW);
    EXPECT_EQ(windows.main->pos(), QPoint(2000, 100)) << "the main window is not centred";

    // Without monitors a window stays where it is.
    screens->list.clear();
    windows.waiting->move(30, 40);
    showWindows(rig.root, WAITING_WINDOW);
    EXPECT_EQ(windows.waiting->pos(), QPoint(30, 40));
}

TEST(UICommander, MainWindowShowingRestoresPicksTheFirstPageAndSetsTheTrayMenu) {
    GuiRootRig rig;
    const Windows windows(*rig.ui);
    MainWindow& main = *windows.main;
    std::vector<std::string> clicks;
    QObject::connect(main.btnTabBroadcast, &QAbstractButton::clicked, [&] { clicks.push_back("broadcast"); });
    QObject::connect(main.btnTabChat, &QAbstractButton::clicked, [&] { clicks.push_back("chat"); });

    showWindows(rig.root, MAIN_WINDOW);
    // The first showing clicks the broadcast tab, then chat, then broadcast again, so it ends on
    // the broadcast page. The whole sequence is checked, not just the final page.
    EXPECT_EQ(clicks, (std::vector<std::string>{"broadcast", "chat", "broadcast"}));
    EXPECT_EQ(main.currentPage, MainWindow::PageBroadcast);
    EXPECT_TRUE(main.comboChannel->isVisible());
    EXPECT_TRUE(main.actShowOstrivane->isEnabled());
    EXPECT_FALSE(main.actStop->isEnabled());

    // Hidden while idle: the tray menu goes off.
    showWindows(rig.root, 0);
    EXPECT_FALSE(main.actShowOstrivane->isEnabled());

    // A later showing keeps the user's page and restores a minimised window.
    main.currentPage = MainWindow::PageChat;
    main.move(7, 9);
    main.showMinimized();
    showWindows(rig.root, MAIN_WINDOW);
    EXPECT_FALSE(main.isMinimized());
    // Restored where it was, not centred.
    EXPECT_EQ(main.pos(), QPoint(7, 9));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.currentPage, MainWindow::PageChat);
    EXPECT_EQ(clicks.size(), 3u);

    // Live: the menu is the broadcast's, and hiding leaves it as it is.
    rig.root.setBroadcastState(2);
    showWindows(rig.root, MAIN_WINDOW);
    EXPECT_TRUE(main.actStop->isEnabled());
    showWindows(rig.root, 0);
    EXPECT_TRUE(main.actShowOstrivane->isEnabled());
    EXPECT_TRUE(main.actStop->isEnabled());
}

TEST(UICommander, AFullScreenPreviewIsMadeNormalBeforeItHides) {
    GuiRootRig rig;
    const Windows windows(*rig.ui);
    windows.preview->showFullScreen();
    EventLog log;
    log.watch(windows.preview, "preview");
    showWindows(rig.root, 0);
    // The order matters: the state change has to come first, so that the window has left full
    // screen by the time it is hidden.
    EXPECT_EQ(log.events, (std::vector<std::string>{"state preview", "hide preview"}));
    EXPECT_FALSE(windows.preview->isFullScreen());
}

TEST(UICommander, VisibleWindowsLeaveOutCornersAndPreviewAndReadThePreferencesFlag) {
    // Declared before the rig and so destroyed after it, because the commander inside the rig
    // keeps a pointer to this widget.
    QWidget updateBox;
    // Hands out the test's own widget as the update window, so its visibility can be switched
    // without going through an update.
    struct OpenUpdateBox : UpdateBoxCommander {
        OpenUpdateBox(CommandTarget* parent, const char* name, QWidget* box)
            : UpdateBoxCommander(parent, name), box(box) {}
        QWidget* updateWindow() const override { return box; }
        QWidget* box;
    };
    WindowCommanderFactory::Slots commanders = WindowCommanderFactory::standard();
    commanders[WindowCommanderFactory::UpdateBox].make = [&updateBox](CommandTarget* parent, const char* name) {
        return std::make_unique<OpenUpdateBox>(parent, name, &updateBox);
    };
    GuiRootRig rig(std::move(commanders));
    const Windows windows(*rig.ui);
    showWindows(rig.root, 0x7F);
    // All seven windows were shown, but two bits, 0x20 and 0x40, are missing from the answer:
    // those of the corners and the preview.
    EXPECT_EQ(visibleWindows(rig.root), 0x1F);
    // Only the flag changes; the window itself stays on screen. The answer loses 0x10, from 0x1F
    // to 0x0F, which shows that the flag is read and not the widget.
    windows.settings->isShown = false;
    EXPECT_EQ(visibleWindows(rig.root), 0x0F) << "the preferences count by their own flag";

    updateBox.show();
    // Masked with the one bit, since the windows shown earlier are still up and would also appear
    // in the answer.
    EXPECT_EQ(visibleWindows(rig.root) & UPDATE_BOX_WINDOW, UPDATE_BOX_WINDOW);
    updateBox.hide();

    // Stands in for the loop that would wait for the user. The query is sent from inside run(),
    // the only moment at which the box counts as open; after execCommand() returns, it is closed
    // again.
    struct LookWhileOpen : MessageBoxRunner {
        CommandTarget* root = nullptr;
        int seen = 0;
        int run(MessageWindow&) override {
            seen = visibleWindows(*root);
            return 2;
        }
    } runner;
    runner.root = &rig.root;
    rig.ui->messageBoxCommander()->setRunner(&runner);
    MessageBoxCmd box(QStringLiteral("title"), QStringLiteral("text"), MessageBoxCmd::Ok, false, 0);
    rig.root.execCommand(&box);
    EXPECT_EQ(runner.seen & MESSAGE_BOX_WINDOW, MESSAGE_BOX_WINDOW);
    EXPECT_EQ(visibleWindows(rig.root) & MESSAGE_BOX_WINDOW, 0);
}

TEST(UICommander, ActivationWithNothingVisibleBringsBackTheLastShown) {
    GuiRootRig rig;
    // Asked for before the first command, so that every later showing, whether from the test or
    // from the commander, is on record.
    rig.root.keepExecuted<ShowWindowsCmd>();
    const Windows windows(*rig.ui);
    // Last shown 0: the activation hides everything again.
    showWindows(rig.root, 0);
    rig.ui->onApplicationActivateCmd(nullptr);
    // One command from the helper above and one from the activation.
    ASSERT_EQ(rig.root.executed<ShowWindowsCmd>().size(), 2u);
    EXPECT_EQ(rig.root.executed<ShowWindowsCmd>().back().windows, 0);

    // Only the preview and the corners are up, which the query does not report.
    showWindows(rig.root, PREVIEW_WINDOW | CORNER_WINDOWS);
    rig.ui->onApplicationActivateCmd(nullptr);
    // The mask had two windows, but only the one shown last comes back. Since a mask names the
    // whole visible set, the preview is hidden by the same command.
    EXPECT_EQ(rig.root.executed<ShowWindowsCmd>().back().windows, CORNER_WINDOWS);
    EXPECT_FALSE(windows.preview->isVisible());

    // Something visible: nothing happens.
    showWindows(rig.root, MAIN_WINDOW);
    // Compared by count, because a repeated command with the same mask would leave the windows
    // looking just the same.
    const size_t before = rig.root.executed<ShowWindowsCmd>().size();
    rig.ui->onApplicationActivateCmd(nullptr);
    EXPECT_EQ(rig.root.executed<ShowWindowsCmd>().size(), before);

    rig.ui->onShowWaitingWndCmd(nullptr);
    // Equality, not a bit test: the main window that was up before must be gone.
    EXPECT_EQ(visibleWindows(rig.root), WAITING_WINDOW);
}

// The program ends once no window is left open.
TEST(UICommander, QuitClosesEveryWindow) {
    GuiRootRig rig;
    const Windows windows(*rig.ui);
    showWindows(rig.root, 0x7F);
    QuitCmd quit;
    rig.root.execCommand(&quit);
    // Goes through all top-level widgets of the application, so a window outside the seven in the
    // mask would be noticed as well; the class name tells which one.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
}

TEST(UICommander, FourteenChildrenInOrderAndEveryCommandReachesThem) {
    // The position in this array is the child's index, so moving a commander in the factory's list
    // means moving its name here.
    const char* const names[] = {"MessageBoxCommander",        "UpdateBoxCommander",
                                 "MainDialogCommander",        "LoginCommander",
                                 "SettingsCommander",          "ControlBarDialogCommander",
                                 "QualitySuggestionCommander", "MemorySuggestionCommander",
                                 "AboutDialogCommander",       "CroppingBoxCommander",
                                 "DeviceConfigWndCommander",   "AudioMixerCommander",
                                 "ColorCorrectionWindowCommander", "SaveRecordingWindowCommander"};
    {
        // The block ends this rig's life before a second one is built below.
        GuiRootRig rig;
        ASSERT_EQ(rig.ui->childCount(), 14);
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(rig.ui->child(i)->name(), names[i]);
    }
    std::vector<std::string> seen;
    WindowCommanderFactory::Slots commanders = WindowCommanderFactory::standard();
    // Spies at both ends of the list show that a command travels through all of it and is not
    // stopped by a child in between.
    commanders.front() = {"First", spySlot(&seen).make};
    commanders.back() = {"Last", spySlot(&seen).make};
    GuiRootRig rig(std::move(commanders));
    seen.clear(); // what the children send while they initialise
    // A command type made up for the test, whose execute() does nothing, so that only the passing
    // on to the children is observed.
    struct Unknown : Command {
        void execute() override {}
        int type() const override { return 250; }
    } unknown;
    rig.root.execCommand(&unknown);
    StartRepaintTimerCmd handled;
    rig.root.execCommand(&handled);
    // Each spy writes its name and the command's type; 54 is the type of StartRepaintTimerCmd. All
    // of the first command's entries come before those of the second.
    EXPECT_EQ(seen, (std::vector<std::string>{"First 250", "Last 250", "First 54", "Last 54"}));
}

TEST(UICommander, AWindowThatDoesNotExistIsSkippedWithOneLine) {
    std::vector<std::string> seen;
    WindowCommanderFactory::Slots commanders = WindowCommanderFactory::standard();
    // The waiting window and the main window both come from this commander, so replacing it by a
    // spy takes both away, while the login window keeps its own commander.
    commanders[WindowCommanderFactory::MainDialog].make = spySlot(&seen).make;
    GuiRootRig rig(std::move(commanders));
    EXPECT_EQ(rig.ui->mainDialogCommander(), nullptr);
    showWindows(rig.root, WAITING_WINDOW | MAIN_WINDOW | LOGIN_WINDOW);
    EXPECT_EQ(rig.root.logCount("UICommander: no WAITING_WINDOW to show"), 1);
    EXPECT_EQ(rig.root.logCount("UICommander: no MAIN_WINDOW to show"), 1);
    // The main window comes after the login window in the order of showing, but a skipped window
    // is not remembered as the last shown.
    EXPECT_EQ(rig.ui->lastShownWindow(), LOGIN_WINDOW);
    EXPECT_EQ(visibleWindows(rig.root), LOGIN_WINDOW);
}

} // namespace
