#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/web/WebView.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/EmbeddedButton.h"

#include "settings/Base64.h"
#include "settings/GlobalSettings.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"
#include "support/web/WebPageWaits.h"
#include "support/x11/X11TestEnvironment.h"
#include "support/x11/X11Tools.h"
#include "support/x11/X11Waits.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The web engine frees some objects through a base pointer of another size and leaves allocations
// of unloaded modules at exit; both checks are off for this program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

// The channel page's site.
class PageEnvironment : public X11TestEnvironment {
public:
    PageEnvironment() : X11TestEnvironment(Options{.webEngine = true}) {}
    void SetUp() override {
        ASSERT_TRUE(site.start()) << site.error();
        X11TestEnvironment::SetUp();
    }
    void TearDown() override {
        X11TestEnvironment::TearDown();
        site.stop();
    }

    ServiceStandIn site;
};

PageEnvironment* const g_env = X11TestEnvironment::install<PageEnvironment>();

// The request lines of the channel page the stand-in has seen so far.
std::vector<std::string> pageRequests() {
    std::vector<std::string> lines;
    for (const std::string& line : g_env->site.requests()) {
        if (line.rfind("GET /modules/preferences", 0) == 0)
            lines.push_back(line.substr(4));
    }
    return lines;
}

// The query as Python's parse_qs reads it, each item's first value.
QJsonObject parsedQuery(const std::string& target) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, json, urllib.parse\n"
                                 "q = urllib.parse.parse_qs(urllib.parse.urlsplit(sys.argv[1]).query,"
                                 " keep_blank_values=True)\n"
                                 "print(json.dumps({k: v[0] for k, v in q.items()} | {'#': len(q)}))"),
                  QString::fromStdString(target)});
    if (!python.waitForFinished(10000))
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

std::string base64Decoded(const std::string& code) {
    std::string bytes(settings::Base64::GetDataLength(code.size()), '\0');
    bytes.resize(settings::Base64::Decode(code, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()));
    return bytes;
}

int xdotool(const std::string& arguments) {
    return ::xdotool(g_env->display(), arguments);
}

// What the page's script `expression` gives, as text ("(no answer)" when the page gives none).
std::string pageValue(WebView* view, const char* expression) {
    QString text = QStringLiteral("(no answer)");
    bool answered = false;
    view->page()->runJavaScript(QString::fromUtf8(expression), [&](const QVariant& value) {
        text = value.toString();
        answered = true;
    });
    pumpUntil([&] { return answered; });
    return text.toStdString();
}

struct PageRig {
    PageRig() {
        root.setGlobal("site_host", g_env->site.baseUrl());
        setCredentials("main", "anna", "secret");
        root.addCommandTarget(&commander);
        commander.setUrlOpener([this](const QByteArray& url) {
            opened.push_back(url);
            return true;
        });
        commander.initialize();
        w = commander.settingsWindow;
        g_env->site.setScenario("{}");
    }
    ~PageRig() { root.removeCommandTarget(&commander); }

    void setCredentials(const std::string& channel, const std::string& user, const std::string& password) {
        root.setGlobal("rtmp_quorvin_channel", channel);
        root.settings().GetGlobal()->User_name(user);
        root.settings().GetGlobal()->Password(password);
    }
    // Shows the window as the GUI root does; page 1 on the first show.
    void show() {
        w->show();
        if (w->currentPage == 0) {
            w->currentPage = 1;
            w->showPage(1);
            for (int page : {3, 4, 5, 2})
                w->hidePage(page);
            w->btnTabGeneral->click();
        }
    }
    // Leaves page 1 and comes back, which rebuilds the URL.
    void revisitGeneralPage() {
        w->btnTabVideo->click();
        w->btnTabGeneral->click();
    }
    bool waitForLoads(size_t count) {
        return pumpUntil([&] { return pageRequests().size() >= count; });
    }

    RecordingRoot root;
    SettingsCommander commander{&root, "SettingsCommander"};
    SettingsWindow* w = nullptr;
    std::vector<QByteArray> opened;
};

TEST(ChannelPage, LoadsOnceForTwoShowsAndAgainForANewChannel) {
    const size_t before = pageRequests().size();
    PageRig rig;
    QSignalSpy loaded(rig.w->channelView(), &QWebEngineView::loadFinished);
    rig.show();
    ASSERT_TRUE(pumpUntil([&] { return loaded.count() == 1; }));
    rig.w->hide();
    rig.show();
    rig.revisitGeneralPage();
    QApplication::processEvents();
    EXPECT_EQ(pageRequests().size(), before + 1);
    EXPECT_TRUE(rig.w->channelView()->isVisible());

    rig.setCredentials("second", "anna", "secret");
    rig.revisitGeneralPage();
    ASSERT_TRUE(rig.waitForLoads(before + 2));
    EXPECT_EQ(parsedQuery(pageRequests().back())["channel"].toString(), QStringLiteral("second"));
}

TEST(ChannelPage, QueryValuesArriveExactly) {
    struct Case {
        const char* name;
        std::string channel;
        std::string user;
        std::string password;
    };
    const Case cases[] = {
        {"ampersand and equals", "a&b=c", "u&v", "p&q"},
        {"hash and plus", "#1+2", "x+y", "#+"},
        {"space", "my channel", "first last", "two words"},
        {"non-ASCII letters", "Kanał Łódź", "Žofie Šťastná", "pässwörd"},
        {"Base64 ending in =", "plain", "user", "abcd"},
        {"empty values", "", "", ""},
    };
    PageRig rig;
    rig.show();
    ASSERT_TRUE(rig.waitForLoads(1));
    size_t seen = pageRequests().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.setCredentials(c.channel, c.user, c.password);
        rig.revisitGeneralPage();
        ASSERT_TRUE(rig.waitForLoads(seen + 1));
        seen = pageRequests().size();
        const QJsonObject query = parsedQuery(pageRequests().back());
        EXPECT_EQ(query["#"].toInt(), 3);
        EXPECT_EQ(query["channel"].toString().toStdString(), c.channel);
        EXPECT_EQ(query["userName"].toString().toStdString(), c.user);
        const std::string password = query["password"].toString().toStdString();
        EXPECT_EQ(base64Decoded(password), c.password);
        if (std::string_view(c.name) == "Base64 ending in =") {
            EXPECT_EQ(password.back(), '=');
        }
    }
    const std::string log = rig.root.logText();
    for (const Case& c : cases) {
        if (!c.password.empty()) {
            EXPECT_EQ(log.find(c.password), std::string::npos) << c.name;
        }
    }
}

TEST(ChannelPage, AFailedLoadIsTriedAgainAtTheNextShow) {
    PageRig rig;
    g_env->site.setScenario(R"({"preferences": "drop"})");
    QSignalSpy loaded(rig.w->channelView(), &QWebEngineView::loadFinished);
    const size_t before = pageRequests().size();
    rig.show();
    ASSERT_TRUE(pumpUntil([&] { return loaded.count() == 1; }));
    EXPECT_FALSE(loaded.at(0).at(0).toBool());
    EXPECT_TRUE(rig.w->loadedPageUrl.isEmpty());

    g_env->site.setScenario("{}");
    rig.revisitGeneralPage();
    ASSERT_TRUE(pumpUntil([&] { return loaded.count() == 2; }));
    EXPECT_TRUE(loaded.at(1).at(0).toBool());
    EXPECT_GT(pageRequests().size(), before + 1);
}

TEST(ChannelPage, LinksOpenOutsideAndTheViewStays) {
    PageRig rig;
    QSignalSpy loaded(rig.w->channelView(), &QWebEngineView::loadFinished);
    rig.show();
    ASSERT_TRUE(pumpUntil(
        [&] { return loaded.count() == 1 && rig.w->channelView()->title() == "channel preferences"; }));
    const QUrl page = rig.w->channelView()->url();
    rig.w->activateWindow();
    ASSERT_TRUE(waitUntilDrawn(rig.w->channelView()->page()));

    const QPoint web = rig.w->channelView()->mapToGlobal(QPoint(60, 20));
    ASSERT_EQ(xdotool("mousemove " + std::to_string(web.x()) + " " + std::to_string(web.y()) + " click 1"), 0);
    ASSERT_TRUE(pumpUntil([&] { return !rig.opened.empty(); }));
    EXPECT_EQ(rig.opened.front(), QByteArray::fromStdString(g_env->site.baseUrl() + "/landing"));
    EXPECT_EQ(rig.w->lastClickedLink.toStdString(), g_env->site.baseUrl() + "/landing");

    // The file: link is clicked (the page counts it), then the web link again: the clicks'
    // navigations reach the view in order, so once the second web link is handed out, whatever the
    // file: link would have opened would be there before it.
    const QPoint file = rig.w->channelView()->mapToGlobal(QPoint(60, 60));
    ASSERT_EQ(xdotool("mousemove " + std::to_string(file.x()) + " " + std::to_string(file.y()) + " click 1"), 0);
    ASSERT_TRUE(pumpUntil([&] { return pageValue(rig.w->channelView(), "window.fileClicks || 0") == "1"; }));
    ASSERT_EQ(xdotool("mousemove " + std::to_string(web.x()) + " " + std::to_string(web.y()) + " click 1"), 0);
    ASSERT_TRUE(pumpUntil([&] { return rig.opened.size() >= 2; }));
    ASSERT_EQ(rig.opened.size(), 2u);
    EXPECT_EQ(rig.opened.back(), QByteArray::fromStdString(g_env->site.baseUrl() + "/landing"))
        << "a file: link opens nothing";
    EXPECT_EQ(rig.w->channelView()->url(), page);
}

// The id of the page's element that has the page's focus ("" for none).
QString focusedLink(WebView* view) {
    return QString::fromStdString(pageValue(view, "document.activeElement ? document.activeElement.id : ''"));
}

// What holds the keyboard: a control of the window by its object name, or "page:<link id>".
std::string focusHolder(SettingsWindow& w) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "(nothing)";
    if (w.channelView()->isAncestorOf(focus) || focus == w.channelView())
        return "page:" + focusedLink(w.channelView()).toStdString();
    return focus->objectName().isEmpty() ? focus->metaObject()->className()
                                         : focus->objectName().toStdString();
}

// A key pressed on the X server, as a user presses it, and the holder of the focus it leads to.
std::string pressAndFollow(SettingsWindow& w, const std::string& key, const std::string& expected) {
    EXPECT_EQ(xdotool("key " + key), 0);
    pumpUntil([&] { return focusHolder(w) == expected; }, 10000);
    return focusHolder(w);
}

// The keyboard alone: the window opens on its first control, Tab goes through the channel page's
// two links and out to the buttons below, Shift+Tab comes back into the page at its last link,
// and Escape there closes the window as CANCEL.
TEST(ChannelPage, TheKeyboardWalksThroughThePageAndEscapeInsideItIsCancel) {
    PageRig rig;
    SettingsWindow& w = *rig.w;
    w.checkGoLiveAutomatically->setObjectName(QStringLiteral("Live"));
    w.checkOnDemand->setObjectName(QStringLiteral("On-demand"));
    w.checkAutoPilot->setObjectName(QStringLiteral("Auto-pilot"));
    w.checkChannelPage->setObjectName(QStringLiteral("Auto-record"));
    w.checkIphoneStream->setObjectName(QStringLiteral("Mobile stream"));
    w.checkAntiLag->setObjectName(QStringLiteral("Enable anti-lag"));
    w.btnConfigure->setObjectName(QStringLiteral("CONFIGURE CHANNEL"));
    w.btnCancel->setObjectName(QStringLiteral("CANCEL"));
    w.btnSave->setObjectName(QStringLiteral("SAVE"));
    std::vector<std::string> ranSlots;
    rig.commander.setSlotObserver([&](const char* slot) { ranSlots.push_back(slot); });
    QSignalSpy loaded(w.channelView(), &QWebEngineView::loadFinished);
    rig.show();
    ASSERT_TRUE(
        pumpUntil([&] { return loaded.count() == 1 && w.channelView()->title() == "channel preferences"; }));
    ASSERT_TRUE(waitUntilDrawn(w.channelView()->page()));
    ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(w.winId())), 0);
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &w; }));
    ASSERT_TRUE(pumpUntil([&] { return focusHolder(w) == "Live"; })) << focusHolder(w);

    const std::pair<const char*, const char*> walk[] = {
        {"Tab", "On-demand"},       {"Tab", "Auto-pilot"},
        {"Tab", "Auto-record"},     {"Tab", "Mobile stream"},
        {"Tab", "Enable anti-lag"}, {"Tab", "page:web"},
        {"Tab", "page:file"},       {"Tab", "CONFIGURE CHANNEL"},
        {"Tab", "CANCEL"},          {"Tab", "SAVE"},
        {"shift+Tab", "CANCEL"},    {"shift+Tab", "CONFIGURE CHANNEL"},
        {"shift+Tab", "page:file"},
    };
    for (const auto& [key, expected] : walk) {
        SCOPED_TRACE(std::string(key) + " to " + expected);
        ASSERT_EQ(pressAndFollow(w, key, expected), expected);
    }
    EXPECT_EQ(xdotool("key Escape"), 0);
    ASSERT_TRUE(pumpUntil([&] {
        return !ranSlots.empty() && ranSlots.back() == std::string("onbtnCancelClicked");
    })) << "Escape inside the page is CANCEL";

    // The next opening (the GUI root hides the window on CANCEL) starts on the first control
    // again, not in the page: the control the window gives the keyboard to when it is activated.
    w.hide();
    rig.show();
    EXPECT_TRUE(pumpUntil([&] { return w.focusWidget() == w.checkGoLiveAutomatically; }))
        << (w.focusWidget() ? w.focusWidget()->metaObject()->className() : "no focus widget");
}

// What the X server shows at a point of the window.
QRgb screenPixel(QWidget& w, const QPoint& at) {
    const QPoint global = w.mapToGlobal(at);
    return w.screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixel(0, 0) & 0xFFFFFF;
}

// The first opening makes the page's view: the page is on the screen at once, not only after the
// page was left and shown again.
TEST(ChannelPage, TheFirstOpeningShowsThePage) {
    PageRig rig;
    rig.show();
    WebView* view = rig.w->channelView();
    ASSERT_TRUE(pumpUntil([&] { return view->title() == "channel preferences"; }));
    ASSERT_TRUE(waitUntilDrawn(view->page()));
    const QPoint link = view->geometry().topLeft() + QPoint(60, 20); // the blue "web link" box
    EXPECT_TRUE(pumpUntil([&] { return screenPixel(*rig.w, link) == 0x0088FF; }))
        << std::hex << screenPixel(*rig.w, link);
}

TEST(ChannelPage, ASiteThatIsNeitherHttpsNorLoopbackGetsNoRequest) {
    PageRig rig;
    rig.root.setGlobal("site_host", "http://example.invalid");
    const size_t before = pageRequests().size();
    rig.show();
    QApplication::processEvents();
    EXPECT_TRUE(rig.w->loadedPageUrl.isEmpty());
    EXPECT_EQ(pageRequests().size(), before);
    EXPECT_NE(rig.root.logText().find("the channel page is not loaded"), std::string::npos);
    EXPECT_EQ(SettingsWindow::channelPageUrl({"https://www.example.net", "c", "u", "p"}).left(44),
              QStringLiteral("https://www.example.net/modules/preferences?"));
}

} // namespace
