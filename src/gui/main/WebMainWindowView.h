#pragma once

#include "gui/main/MainWindowView.h"

#include <memory>

class QWebEngineProfile;
class QtExtObject;
class WebView;

// A page area of the main window as a web view. The page addresses carry the user's credentials,
// so each view has an off-the-record profile of its own (nothing is written to disk) with only
// JavaScript on: no plug-ins, no windows opened by scripts. The main view has the script bridge,
// offered to pages of the service hosts only; what the bridge reports as a link to open arrives
// as linkClicked. GUI thread only.
class WebMainWindowView : public MainWindowView {
    Q_OBJECT
public:
    WebMainWindowView(Role role, QWidget* parent, const std::vector<std::string>& bridgeHosts);
    ~WebMainWindowView() override;

    void load(const QUrl& url) override;
    void runScript(const QString& script) override;
    void setDelegateAllLinks(bool on) override;
    void setPageColour(const QColor& colour) override;

    WebView* webView() const { return m_view; }
    // Null for the advertisement view.
    QtExtObject* bridge() const { return m_bridge; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Declared first, destroyed last: the pages must go before their profile.
    std::unique_ptr<QWebEngineProfile> m_profile;
    WebView* m_view = nullptr;
    QtExtObject* m_bridge = nullptr;
};
