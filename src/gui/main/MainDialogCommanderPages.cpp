/*
 * Loads the promotion page and the main page into the main window's web views and passes links on
 * to the URL opener. pageAddresses() builds the addresses from the global settings, so a new
 * channel or account reaches the pages only once it is in the settings and LoadWebViews() runs
 * again. An address that comes back empty is logged and nothing is loaded for it. Links from both
 * views and the user guide link go through openLink(), which tests them before it calls
 * m_urlOpener.
 */
#include "gui/main/MainDialogCommander.h"

#include "gui/main/MainPageAddresses.h"
#include "gui/main/MainWindow.h"
#include "gui/main/WebMainWindowView.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/RootServices.h"
#include "platform/desktop/UrlOpener.h"
#include "settings/Base64.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceEndpoints.h"

namespace {

// What the main page navigates to when it wants the browser plug-in installed; nothing is
// downloaded or run on this platform.
constexpr const char* kPluginToken = "DOWNLOADFLASHINOSTRIVANE";

} // namespace

// openLink() calls m_urlOpener without testing it, so an empty opener is replaced by openUrl here
// and not stored.
void MainDialogCommander::setUrlOpener(UrlOpener opener) {
    m_urlOpener = opener ? std::move(opener) : UrlOpener(&::openUrl);
}

// Reads the settings afresh on each call and caches nothing. Without a settings store the host,
// the page address and the account are empty, and callers test the resulting URL for emptiness.
MainPageAddresses MainDialogCommander::pageAddresses() {
    settings::QuorvinSettings* store = nullptr;
    if (RootServices* root = RootServices::of(this))
        store = root->settingsRoot();
    if (!store)
        return MainPageAddresses(QString(), QString(), {});
    auto global = store->GetGlobal();
    std::string password;
    const std::string clear = global->Password();
    // The account carries the password in this encoded form into the address builder, so the log
    // lines print addresses through masked().
    settings::Base64::Encode(reinterpret_cast<const unsigned char*>(clear.data()), long(clear.size()), password);
    const MainPageAddresses::Account account{QString::fromStdString(global->GetItemContent("rtmp_quorvin_channel")),
                                             QString::fromStdString(global->User_name()),
                                             QString::fromStdString(password)};
    return MainPageAddresses(QString::fromStdString(settings::ServiceEndpoints::read(global).siteHost),
                             QString::fromStdString(global->GetItemContent("SWFAppURL")), account);
}

void MainDialogCommander::loadWebViewAd(bool certified) {
    const QUrl page = pageAddresses().promotionPage(certified);
    if (page.isEmpty()) {
        DebugLog("Main window: the web host is not set or not allowed (https, or http on loopback); no promotion page");
        return;
    }
    DebugLog("Main window: promotion page %s", qPrintable(MainPageAddresses::masked(page)));
    m_mainWindow->adView->load(page);
}

void MainDialogCommander::LoadWebViews() {
    assertOnGuiThread("MainDialogCommander::LoadWebViews");
    if (!m_mainWindow)
        return;
    // Loads the page for a device that is not certified; UpdateVideoSourceComboButton() loads it
    // again to suit the chosen device. It runs before the main page's checks, so a refused main
    // address does not hold it back.
    loadWebViewAd(false);
    const MainPageAddresses pages = pageAddresses();
    if (pages.mainPageAddressRefused())
        DebugLog("Main window: \"SWFAppURL\" is not an allowed page address (https, or http on loopback); the "
                 "flexui page loads instead");
    const QUrl main = pages.mainPage();
    if (main.isEmpty()) {
        DebugLog("Main window: the web host is not set or not allowed (https, or http on loopback); no main page");
        return;
    }
    DebugLog("Main window: main page %s", qPrintable(MainPageAddresses::masked(main)));
    m_mainWindow->mainView->load(main);
}

void MainDialogCommander::onLoadWebViewCmd(Command*) {
    LoadWebViews();
    // LoadWebViews() returns quietly without a window, so the pointer is tested again before
    // mainView is used.
    if (!m_mainWindow)
        return;
    AttachToWebviewCmd attach;
    attach.view = m_mainWindow->mainView;
    if (auto* web = dynamic_cast<WebMainWindowView*>(m_mainWindow->mainView))
        attach.bridge = web->bridge();
    runAtTop(attach);
}

void MainDialogCommander::openLink(const QString& link) {
    const QByteArray url = link.toUtf8();
    if (!isOpenableUrl(url)) {
        DebugLog("Main window: refused a link that is not http, https or mailto (%s)",
                 qPrintable(MainPageAddresses::masked(QUrl(link)).left(200)));
        return;
    }
    m_urlOpener(url);
}

void MainDialogCommander::onwebviewAdOccured() {
    openLink(m_mainWindow->adLink);
}

void MainDialogCommander::onwebviewMainOccured() {
    // The token is not a link, so it is caught before openLink(). m_pluginTokenLogged keeps
    // repeated requests from filling the log.
    if (m_mainWindow->mainLink == QLatin1String(kPluginToken)) {
        if (!m_pluginTokenLogged)
            DebugLog("Main window: the page asked for the browser plug-in; it is not offered here, nothing is "
                     "downloaded");
        m_pluginTokenLogged = true;
        return;
    }
    openLink(m_mainWindow->mainLink);
}

void MainDialogCommander::oncomboVideoSourceUrlOccured() {
    settings::QuorvinSettings* store = nullptr;
    if (RootServices* root = RootServices::of(this))
        store = root->settingsRoot();
    if (!store)
        return;
    QString host = QString::fromStdString(settings::ServiceEndpoints::read(store->GetGlobal()).siteHost);
    // The path added below brings its own slash, so every trailing one is cut; a host ending in
    // two slashes loses both.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    openLink(host + QStringLiteral("/userguide/?title=Ostrivane_Release#Certified_Devices"));
}
