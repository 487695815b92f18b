#pragma once

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One of the main window's two page areas: the advertisement strip and the main view that shows
// the chat, promotion and player pages. The program's views show web pages (WebMainWindowView);
// tests install views that record what the window asks of them, so no test but the web ones
// starts a web engine. GUI thread only.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    enum class Role { Ad, Main };

    using QWidget::QWidget;

    virtual void load(const QUrl& url) = 0;
    // Runs a script in the page; the call returns at once and its result is not used.
    virtual void runScript(const QString& script) = 0;
    // With delegation on, a clicked link is reported through linkClicked and not followed.
    virtual void setDelegateAllLinks(bool on) = 0;
    // What the view shows where its page draws nothing, also before the page has loaded.
    virtual void setPageColour(const QColor& colour) = 0;

signals:
    void linkClicked(const QUrl& url);
    void loadStarted();
    void loadFinished(bool ok);
};

// Makes the view of a role. bridgeHosts are the service hosts whose pages may use the main view's
// script bridge.
using MainWindowViewFactory = std::function<std::unique_ptr<MainWindowView>(
    MainWindowView::Role role, QWidget* parent, const std::vector<std::string>& bridgeHosts)>;

// The factory every main window made from now on uses; an empty one restores the web views.
void setMainWindowViewFactory(MainWindowViewFactory factory);
std::unique_ptr<MainWindowView> createMainWindowView(MainWindowView::Role role, QWidget* parent,
                                                     const std::vector<std::string>& bridgeHosts);
