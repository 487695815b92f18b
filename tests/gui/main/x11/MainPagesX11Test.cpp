// The main window's two pages in real web views against the service stand-in on loopback: what
// the stand-in receives when the channel or the camera changes, the tabs' scripts, a foreign main
// page address, and a log without the password.

#include "gui/main/MainDialogCommander.h"
#include "gui/main/MainWindow.h"
#include "gui/main/WebMainWindowView.h"
#include "gui/web/QtExtObject.h"
#include "gui/web/WebView.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/StyledComboBox.h"

#include "Control/ChannelInfo.h"
#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "settings/Base64.h"
#include "settings/GlobalSettings.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"
#include "support/web/WebPageWaits.h"
#include "support/x11/X11Waits.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Two fixed cameras, one certified and one not. Their order matters: the test expects the plain
// one at row 1 and picks the certified one as row 0.
class TwoCameras : public CaptureManager {
public:
    void GetDeviceList(std::vector<CaptureDeviceInfo>& list) override {
        CaptureDeviceInfo certified;
        certified.name = "Certified Cam";
        certified.devicePath = "/dev/video0";
        certified.certified = true;
        CaptureDeviceInfo plain;
        plain.name = "Plain Cam";
        plain.devicePath = "/dev/video1";
        list = {certified, plain};
    }
};

// A password whose Base64 form holds the two symbols past the digits and the padding.
constexpr const char* kPassword = "p ?aa>a";

// Uses the program's own encoder, so the expected text has the same form as the one the program
// puts in its addresses.
std::string programBase64(const std::string& text) {
    std::string code;
    settings::Base64::Encode(reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), code);
    return code;
}

// The stand-in's page requests of one path, as decoded query items.
std::vector<QUrlQuery> pageRequests(const ServiceStandIn& standIn, const char* path) {
    std::vector<QUrlQuery> queries;
    // The question mark ends the path, so a longer path with the same beginning does not match,
    // nor does a request without a query.
    const std::string prefix = std::string("GET ") + path + "?";
    for (const std::string& line : standIn.requests()) {
        if (line.rfind(prefix, 0) == 0)
            queries.emplace_back(QString::fromStdString(line.substr(prefix.size())));
    }
    return queries;
}

// Full decoding undoes the percent escapes, so a%26b%20%231 comes back as a&b #1 and can be
// compared with the plain value.
QString item(const QUrlQuery& query, const char* key) {
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

TEST(MainPagesX11, ChannelAndCameraChoicesReloadTheirPagesAndThePasswordStaysOutOfTheLog) {
    setMainWindowViewFactory({});
    ServiceStandIn standIn;
    ASSERT_TRUE(standIn.start()) << standIn.error();
    RecordingRoot root;
    root.setCaptureManager(std::make_shared<TwoCameras>());
    root.setGlobal("site_host", standIn.baseUrl());
    root.setGlobal("capture_device", "/dev/video1");
    root.setGlobal("rtmp_quorvin_channel", "c");
    auto global = root.settings().GetGlobal();
    // The UTF-8 bytes of a u with diaeresis, then a space: both have to survive the way through
    // the query.
    global->User_name("\xC3\xBC u");
    global->Password(kPassword);
    MainDialogCommander dialog(&root, "MainDialogCommander");
    root.addCommandTarget(&dialog);
    dialog.initialize();
    MainWindow& main = *dialog.mainWindow();
    ASSERT_TRUE(showExposed(main));

    std::vector<ChannelInfo> channels(2);
    channels[0].shortName = "c";
    channels[1].shortName = "a&b #1";
    ChannelsInfoCmd info;
    // The command carries only a pointer; the vector stays owned by the test and must outlive the
    // call.
    info.channels = &channels;
    root.execCommand(&info);

    // The start-up's promotion page has arrived.
    ASSERT_TRUE(pumpUntil([&] { return !pageRequests(standIn, "/ostrivane/modules/promo").empty(); }));
    // The channel choice: both pages again, with the account in their queries.
    const size_t promotions = pageRequests(standIn, "/ostrivane/modules/promo").size();
    // The cast is unchecked and relies on the main window having been built with the web view,
    // which is why the view factory is set before the dialog exists.
    auto* web = static_cast<WebMainWindowView*>(main.mainView);
    QSignalSpy mainLoaded(web->webView(), &QWebEngineView::loadFinished);
    main.comboChannel->setCurrentIndex(1);
    // Qt emits this signal only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    main.comboChannel->activated(1);
    // One flexui request in total means that the start-up made none. The load signal is awaited as
    // well, because the tab scripts further down need a loaded page.
    ASSERT_TRUE(pumpUntil([&] {
        return pageRequests(standIn, "/ostrivane/modules/promo").size() == promotions + 1 &&
               pageRequests(standIn, "/ostrivane/modules/flexui").size() == 1 && mainLoaded.count() > 0;
    }));
    const QString encoded = QString::fromStdString(programBase64(kPassword));
    for (const char* path : {"/ostrivane/modules/promo", "/ostrivane/modules/flexui"}) {
        SCOPED_TRACE(path);
        const QUrlQuery query = pageRequests(standIn, path).back();
        EXPECT_EQ(item(query, "channel"), QStringLiteral("a&b #1"));
        EXPECT_EQ(item(query, "userName"), QString::fromUtf8("\xC3\xBC u"));
        EXPECT_EQ(item(query, "password"), encoded);
    }
    EXPECT_EQ(item(pageRequests(standIn, "/ostrivane/modules/promo").back(), "noncertified"),
              QStringLiteral("true"));

    // The certified camera: only the promotion page, which now knows it.
    ComboBox& sources = *main.comboVideoSource;
    // Row 1 is /dev/video1, the saved capture device; it is the plain camera, hence the "true"
    // just checked.
    ASSERT_EQ(sources.currentRow(), 1);
    sources.setCurrentRow(0);
    dialog.oncomboVideoSourceOccured();
    ASSERT_TRUE(pumpUntil(
        [&] { return pageRequests(standIn, "/ostrivane/modules/promo").size() == promotions + 2; }));
    EXPECT_EQ(item(pageRequests(standIn, "/ostrivane/modules/promo").back(), "noncertified"),
              QStringLiteral("false"));
    // Still the one request from the channel choice: the camera does not reload the main page.
    EXPECT_EQ(pageRequests(standIn, "/ostrivane/modules/flexui").size(), 1u);

    // The tabs switch the main page's view, which reports through the bridge.
    QSignalSpy reports(web->bridge(), &QtExtObject::SendChatMessage);
    // A tab button and the page title expected after its click. The number in the title is also
    // the view number the page reports.
    struct Tab {
        EmbeddedButton* button;
        const char* title;
    };
    for (const Tab& tab : {Tab{main.btnTabPromote, "view 1"}, Tab{main.btnTabPlayer, "view 2"},
                           Tab{main.btnTabChat, "view 0"}}) {
        SCOPED_TRACE(tab.title);
        const int before = int(reports.count());
        tab.button->click();
        ASSERT_TRUE(pumpUntil([&] { return web->webView()->title() == QLatin1String(tab.title); }));
        // The title alone does not show that the report has crossed the bridge, so the page
        // settles before the reports are counted. The count must grow by exactly one: a lost or a
        // doubled report fails.
        settle(web->webView()->page());
        ASSERT_EQ(reports.count(), before + 1);
        // The second argument of the signal is the view number: "1" after the promote tab gives
        // "view 1".
        EXPECT_EQ(QStringLiteral("view ") + reports.back()[1].toString(), QLatin1String(tab.title));
    }

    // A main page elsewhere is refused: the flexui page of the stand-in loads.
    root.setGlobal("SWFAppURL", "http://pages.example.org/main.html");
    dialog.LoadWebViews();
    ASSERT_TRUE(pumpUntil([&] { return pageRequests(standIn, "/ostrivane/modules/flexui").size() == 2; }));
    EXPECT_EQ(web->webView()->url().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(root.logCount("\"SWFAppURL\" is not an allowed page address"), 1);

    // Read at the end, so that it covers the page loads above, the refused address included. The
    // password is searched for in three forms: plain, Base64, and Base64 with percent escapes as
    // an address would carry it.
    const std::string log = root.logText();
    for (const std::string& secret :
         {std::string(kPassword), programBase64(kPassword), QUrl::toPercentEncoding(encoded).toStdString()}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
    // Locals are destroyed in reverse order, the dialog before the root, so the root has to let go
    // of its pointer first.
    root.removeCommandTarget(&dialog);
}

} // namespace
