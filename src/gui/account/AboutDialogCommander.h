#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"

#include <QByteArray>

#include <functional>
#include <memory>

class AboutWindow;

// Runs the about box modally for each AboutCmd, centred on the monitor of the window that asked.
// Its links open the release details and the maker's home page (ServiceEndpoints' "maker_site" and
// "maker_home"); a link the desktop cannot open posts the "Unable to open web page" box and the
// about box stays. A QuitCmd while it runs ends it, so a quit never waits under it.
//
// Not threaded: built, used and destroyed on the GUI thread. The box is built hidden by initialize
// and lives as long as the commander.
class AboutDialogCommander : public CommandTarget {
public:
    using UrlOpener = std::function<bool(const QByteArray&)>;

    AboutDialogCommander(CommandTarget* parent, const char* name);
    ~AboutDialogCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // What opens the links; the desktop's handler unless a test sets its own.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    AboutWindow* window() const { return m_window.get(); }
    bool isRunning() const { return m_running; }

private:
    void onAboutCmd(Command* command);
    void onQuitCmd();
    void CreateBtnHandlers();
    void openLink(const QByteArray& url);
    void btnClosePressed();
    void btnOKPressed();
    void btnLinkDetailsPressed();
    void btnMarendowleLinkPressed();

    EventHandler<AboutDialogCommander> m_closeHandler{this, &AboutDialogCommander::btnClosePressed};
    EventHandler<AboutDialogCommander> m_okHandler{this, &AboutDialogCommander::btnOKPressed};
    EventHandler<AboutDialogCommander> m_detailsHandler{this, &AboutDialogCommander::btnLinkDetailsPressed};
    EventHandler<AboutDialogCommander> m_homeHandler{this, &AboutDialogCommander::btnMarendowleLinkPressed};
    std::unique_ptr<AboutWindow> m_window;
    UrlOpener m_openUrl;
    bool m_running = false;
};
