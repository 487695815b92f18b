#pragma once

#include "gui/main/MainWindowView.h"
#include "gui/widgets/TopLevelWindow.h"

#include <QImage>
#include <QSystemTrayIcon>

#include <memory>
#include <span>
#include <string>
#include <vector>

class Button;
class ComboBox;
class EmbeddedButton;
class GroupBox;
class HandledEvent;
class Menu;
class MenuAction;
class QComboBoxRightIcon;
class RootServices;
class TextStyle;

// The main window: the broadcast controls, the chat, promote and player pages behind four tabs, the
// channel, quality and video-source drop-downs, the source buttons, the two page views, the tray
// icon with its menu and the About and Preferences actions (reached from the star button and the
// preferences, there is no menu bar). Frameless, 396 x 519, laid out by the control table; every
// control is wired by the main dialog commander, the window holds no logic of its own.
// GUI thread only.
class MainWindow : public TopLevelWindow {
    Q_OBJECT

public:
    enum ControlPage { PageNone = 0, PageBroadcast = 1, PageChat = 2, PagePromote = 3, PagePlayer = 4 };
    static constexpr int kWidth = 396;
    static constexpr int kHeight = 519;

    // One row of the control table: what a control is, where it sits and how it looks.
    enum class ControlKind { Button, EmbeddedButton, BigCombo, VideoCombo };
    enum class CaptionKind { None, Margins, Icon, Plain, TabColours, Font };
    enum class Group { None, Source, Tab };
    struct ControlRow {
        const char* name;
        ControlKind kind;
        QRect geometry;
        const char* images[4]; // below ":/res/transp/"; empty for the style-sheet combos
        CaptionKind captionKind;
        const char* caption;
        const TextStyle* style;
        const TextStyle* disabledStyle;
        const char* icon;         // beside the caption
        const char* disabledIcon; // null: the icon
        const char* tooltip;      // null: none
        bool hidden;
        bool pageBroadcast; // in the page 1 list
        Group group;
        // The member that keeps the control; one is set, by kind.
        Button* MainWindow::*button;
        EmbeddedButton* MainWindow::*embedded;
        QComboBoxRightIcon* MainWindow::*combo;
    };
    static std::span<const ControlRow> controlTable();

    // root: where the window finds the service hosts (whose pages may use the main view's script
    // bridge) and the certified marks of the video-source list; null: neither.
    explicit MainWindow(QWidget* parent = nullptr, RootServices* root = nullptr);
    ~MainWindow() override;

    static QPoint buttonClosePos() { return {342, 35}; }
    static QPoint buttonMinimizePos() { return {320, 35}; }
    static QPoint buttonSettingsPos() { return {299, 35}; }

    QRect captionRect() const override;
    QSize sizeHint() const override;

    // The program's own close at its quit. Any other close (the window manager's, a taskbar's) is
    // the caption's close button: it leaves the program while that button is enabled, and is
    // refused while a broadcast has it disabled, so no close hides the window.
    void closeForQuit();

    // Pages.
    void showPage(int page);
    void hidePage(int page);
    void switchToPage(int page);
    void updateTabView();
    const std::vector<QWidget*>& pageWidgets(int page) const;
    // The Input Source button shows on the broadcast page, above the video-source list's face,
    // while a capture card is the selected input.
    void showInputSource(bool shown);
    bool isInputSourceWanted() const { return inputSourceShown; }

    // The tray (built once by createTrayIcon) and the menus.
    void createTrayIcon();
    void createTrayIconMenuActions();
    void CreateMenu();
    void setTrayIcon(const char* resourcePath);
    void showTrayIcon();
    void hideTrayIcon();
    // Enables the tray menu's entries; with `enabled`, `live` then picks those of a running broadcast.
    void enableTrayIconMenu(bool enabled, bool live);
    void updateTrayIconMenu(bool live);

    // Operations of the pages that have no counterpart here; fixed answers.
    QVariant ChatMessageFromGame(const QString& text);
    QVariant TwitterMessageFromGame(const QString& text);
    QVariant LoginChat(const QString& user, const QString& password);
    bool TwitterLoginStatus() const { return false; }
    bool IsFlashLoaded() const { return true; }
    void SetBroadcastMode(bool) {}
    void SetUnsupportedContentMessage(bool) {}

    // None until the window first shows.
    ControlPage currentPage = PageNone;
    QString adLink;
    QString mainLink;

    // Callbacks set by the main dialog commander; not owned.
    HandledEvent* windowStateEvent = nullptr;
    // The window manager's close while the window's own close is off (a broadcast runs); reported
    // after the close event has returned.
    HandledEvent* closeWhileLiveEvent = nullptr;
    HandledEvent* adLinkEvent = nullptr;
    HandledEvent* mainLinkEvent = nullptr;
    HandledEvent* downloadEvent = nullptr;
    HandledEvent* directShowEvent = nullptr;

    // The controls, children of the window.
    Button* btnBroadcast = nullptr;         // GO LIVE
    EmbeddedButton* btnCamera = nullptr;    // "Capture camera"
    EmbeddedButton* btnScreen = nullptr;    // "Capture desktop"
    EmbeddedButton* btnGame = nullptr;      // "Capture game", checkable
    Button* btnPreferences = nullptr;
    Button* btnInputSources = nullptr;
    Button* btnClose = nullptr;
    Button* btnMinimize = nullptr;
    Button* btnSettings = nullptr;
    Button* btnSignout = nullptr;
    EmbeddedButton* btnTabBroadcast = nullptr;
    EmbeddedButton* btnTabChat = nullptr;
    EmbeddedButton* btnTabPromote = nullptr;
    EmbeddedButton* btnTabPlayer = nullptr;
    QComboBoxRightIcon* comboChannel = nullptr;
    QComboBoxRightIcon* comboQuality = nullptr;
    ComboBox* comboVideoSource = nullptr;
    MainWindowView* adView = nullptr;
    MainWindowView* mainView = nullptr;

    // The tray and the menus; null until built.
    QSystemTrayIcon* trayIcon = nullptr;
    Menu* trayMenu = nullptr;
    MenuAction* actShowOstrivane = nullptr;
    MenuAction* actShowControlBar = nullptr;
    MenuAction* actGoLive = nullptr;
    MenuAction* actStop = nullptr;
    MenuAction* actLogoff = nullptr;
    MenuAction* actAutoLogin = nullptr;
    MenuAction* actExit = nullptr;
    MenuAction* actAbout = nullptr;
    MenuAction* actPreferences = nullptr;

public slots:
    void mainWindowLoadFinished(bool ok);
    void mainWindowLoadStarted() {}
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onAdLinkClicked(const QUrl& url);
    void onMainLinkClicked(const QUrl& url);
    void downloadFinished();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControl(const ControlRow& row, RootServices* root);
    void createVideoCombo(const ControlRow& row, RootServices* root);
    void CreateWebViews(const std::vector<std::string>& bridgeHosts);

    QImage pageBroadcastBackground;
    QImage otherPagesBackground;
    const QImage* currentBackground = nullptr;
    std::unique_ptr<GroupBox> sourceGroup;
    std::unique_ptr<GroupBox> tabGroup;
    std::vector<QWidget*> pages[4];
    // The page whose widgets were last shown. A page chosen while the window is hidden becomes
    // current without touching a widget, so at the next show this one's widgets must go first.
    ControlPage shownPage = PageNone;
    bool quitting = false;
    bool inputSourceShown = false;
};
