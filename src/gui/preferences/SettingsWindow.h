#pragma once

#include "gui/widgets/GroupBox.h"
#include "gui/widgets/LayoutFocusOrder.h"
#include "gui/widgets/TopLevelWindow.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Button;
class CheckBox;
class EditHotKey;
class EmbeddedButton;
class Edit;
class HandledEvent;
class Label;
class QComboBox;
class QLineEdit;
class Slider;
class WebView;

// The preferences window: a frameless 566 x 447 skinned window with a row of tabs under its caption
// band and six pages of controls, each drawn over a background of its own into which the page's
// static texts were painted once at construction. The window holds no logic: its commander binds
// the public controls, fills them and reads them back; the window only shows and hides the pages,
// paints, and loads the channel page of the first page into its web view.
//
// The fifth tab row holds five visible tabs; the "3D LIVE" tab is never shown, so page 6 is not
// reachable, though its controls exist. Eleven further controls are created hidden and stay hidden.
// Closing the window from the window manager acts as its Close button. Tab walks the shown page's
// controls as they sit, through the channel page's links and on to the buttons below; Escape is
// CANCEL wherever the focus is, and every opening puts the focus on the page's first control.
//
// GUI thread only. Built once, hidden and shown many times.
class SettingsWindow : public TopLevelWindow {
    Q_OBJECT
public:
    // The channel page's view; its web engine starts with the first call (the page's first show),
    // not with the window.
    WebView* channelView();
    enum ControlPage { NoPage = 0, GeneralPage = 1, VideoPage, AudioPage, DesktopPage, HotkeysPage, Live3DPage };
    static constexpr int kPageCount = 6;
    static constexpr int kWidth = 566;
    static constexpr int kHeight = 447;

    // What the channel page is built from: the product site's base URL and the stored values.
    struct PageSource {
        std::string siteHost; // "https://www.example.net"; http only to a loopback host
        std::string channel;
        std::string userName;
        std::string password; // in clear; sent in the program's Base64 form
    };

    // mobileSite is the host named in the mobile-stream check box's caption.
    explicit SettingsWindow(QWidget* parent = nullptr, const QString& mobileSite = QString());
    ~SettingsWindow() override;

    void showPage(int page);
    void hidePage(int page);
    void switchToPage(int page);
    // Closes the window at the program's quit; any other close acts as the Close button.
    void closeForQuit();

    QRect captionRect() const override;
    QPoint buttonAboutPos() const { return QPoint(kWidth - 76, 36); }
    QPoint buttonClosePos() const { return QPoint(kWidth - 55, 36); }
    QSize sizeHint() const override;

    // Builds the channel page URL and loads it when it differs from the one loaded; shows the view.
    void ReloadWebPage();
    // The URL of the channel page (the password Base64-encoded, every value percent-encoded); empty
    // when the site host is not https, or http to a loopback host.
    static QString channelPageUrl(const PageSource& source);
    // Where ReloadWebPage reads the site and the stored values; set by the commander.
    void setPageSource(std::function<PageSource()> source) { m_pageSource = std::move(source); }

    const std::vector<QWidget*>& pageWidgetList(int page) const { return pageWidgets.at(page - 1); }
    // The controls in no page list that are never shown.
    const std::vector<QWidget*>& neverShownWidgets() const { return hiddenWidgets; }
    const QPixmap& pageBackgroundOf(int page) const { return pageBackground.at(page - 1); }
    // The desktop page's highlight picture as loaded, and the copy drawn (scaled by the commander).
    const QPixmap& highlightCursorImage() const { return highlightCursor; }
    const QPixmap& highlightOverlayImage() const { return highlightOverlay; }
    void setHighlightOverlay(const QPixmap& drawn) { highlightOverlay = drawn; }
    // How many times paintEvent drew something; the tests read it.
    int paintCount() const { return m_paintCount; }

    // Callback slots the commander fills; not owned. Only webviewPressedEvent is ever fired.
    HandledEvent* mouseClickSetEvent = nullptr;
    HandledEvent* mouseMoveSetEvent = nullptr;
    HandledEvent* showWinEvent = nullptr;
    HandledEvent* hideWinEvent = nullptr;
    HandledEvent* webviewPressedEvent = nullptr;
    HandledEvent* activateWinEvent = nullptr;
    HandledEvent* deactivateWinEvent = nullptr;

    QString lastClickedLink;
    bool isShown = false;
    int currentPage = NoPage;
    QString loadedPageUrl;

    QDoubleValidator frameRateValidator{2.0, 60.0, 2};
    QIntValidator bitrateValidator{32, 10000};
    QIntValidator keyFrameValidator{1, 300};

    GroupBox tabGroup;
    EmbeddedButton* btnTabGeneral = nullptr;
    EmbeddedButton* btnTabVideo = nullptr;
    EmbeddedButton* btnTabAudio = nullptr;
    EmbeddedButton* btnTabDesktop = nullptr;
    EmbeddedButton* btnTab3DLive = nullptr;
    EmbeddedButton* btnTabHotkeys = nullptr;

    Label* labelBackground = nullptr;
    Label* labelEncoder = nullptr;
    Label* label3DLiveInfo = nullptr;

    Button* btnClose = nullptr;
    Button* btnAbout = nullptr;
    Button* btnConfigure = nullptr;
    Button* btnSave = nullptr;
    Button* btnCancel = nullptr;
    Button* btnVideoSettings = nullptr;
    Button* btnVideoCropping = nullptr;
    Button* btnVideoInputs = nullptr;
    Button* btnCopySource = nullptr;
    Button* btnSaveLogs = nullptr;
    Button* btnLoadBackground = nullptr;
    Button* btnRemoveBackground = nullptr;
    Button* btnClearCache = nullptr;
    Button* btnAudioMixerSpawner = nullptr;
    Button* btnChooseRecordingLocation = nullptr;

    Edit* editOutputX = nullptr;
    Edit* editOutputY = nullptr;
    QLineEdit* editVideoTargetBitrate = nullptr;
    QLineEdit* editKeyframeInterval = nullptr;
    Edit* editHighlightMouse = nullptr;
    Edit* editUvCalibration = nullptr;
    Edit* editRestartStreamInterval = nullptr;
    EditHotKey* editBroadcastStart = nullptr;
    EditHotKey* editBroadcastStop = nullptr;
    EditHotKey* editZoomIn = nullptr;
    EditHotKey* editZoomOut = nullptr;
    EditHotKey* editCamera = nullptr;
    EditHotKey* edit3DMix = nullptr;
    EditHotKey* edit2DMix = nullptr;
    EditHotKey* editCapture = nullptr;
    EditHotKey* editMinimize = nullptr;
    EditHotKey* editGreenBrackets = nullptr;

    CheckBox* checkGoLiveAutomatically = nullptr;
    CheckBox* checkOnDemand = nullptr;
    CheckBox* checkAutoPilot = nullptr;
    CheckBox* checkChannelPage = nullptr;
    CheckBox* checkIphoneStream = nullptr;
    CheckBox* checkAntiLag = nullptr;
    CheckBox* checkAllowSpiking = nullptr;
    CheckBox* checkLockRatio = nullptr;
    CheckBox* checkAutoCrop = nullptr;
    CheckBox* checkDeviceRate = nullptr;
    CheckBox* checkShowColorCorrection = nullptr;
    CheckBox* checkUseLogServer = nullptr;
    CheckBox* checkShowMouse = nullptr;
    CheckBox* checkShowPreview = nullptr;
    CheckBox* checkShowPreviewInWin = nullptr;
    CheckBox* checkHighlightMouse = nullptr;
    CheckBox* checkMinimizeWindow = nullptr;
    CheckBox* checkUseHardwareAcceleration = nullptr;
    CheckBox* checkQualitySuggestion = nullptr;
    CheckBox* checkLanguage = nullptr;
    CheckBox* checkSaveVideoToFile = nullptr;
    CheckBox* checkRecordOnlyHighest = nullptr;
    CheckBox* checkStartCapture2ndMonitor = nullptr;
    CheckBox* checkRestartStream = nullptr;
    CheckBox* checkCameraAudio = nullptr;
    CheckBox* checkScreenAudio = nullptr;
    CheckBox* checkAutoMix = nullptr;
    CheckBox* checkAudioMaster = nullptr;
    CheckBox* checkSlowMode = nullptr;
    CheckBox* check3DLive = nullptr;

    WebView* webview = nullptr; // made by channelView()

    Slider* sliderCameraAudio = nullptr;
    Slider* sliderScreenAudio = nullptr;

    QComboBox* comboAspectRatio = nullptr;
    QComboBox* comboVideoSource = nullptr;
    QComboBox* comboDeinterlace = nullptr;
    QComboBox* editVideoTargetFrameRate = nullptr;
    QComboBox* comboAudioChannels = nullptr;
    QComboBox* comboSamplingRate = nullptr;
    QComboBox* comboAudioTargetBitrate = nullptr;
    QComboBox* comboEffectRenderMethod = nullptr;
    QComboBox* comboLanguage = nullptr;
    QComboBox* combo3DOrientation = nullptr;

public slots:
    void onLinkClicked(const QUrl& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape that no control took is CANCEL.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab follow the layout (LayoutFocusOrder), not the order the controls were made.
    bool focusNextPrevChild(bool next) override;

private:
    friend class SettingsControlsBuilder;

    // Paints each page's texts into its own copy of frame.
    void DrawBackgroundLabels(const QImage& frame);
    void CreateTabs();
    void CreateWebviews();
    void onLoadFinished(bool ok);

    std::array<QPixmap, kPageCount> pageBackground;
    QPixmap highlightCursor;
    QPixmap highlightOverlay;
    QPixmap cameraOverlay;
    QPixmap cursorOverlay;
    const QPixmap* currentBackground = nullptr;
    std::array<std::vector<QWidget*>, kPageCount> pageWidgets;
    std::vector<QWidget*> hiddenWidgets;
    QString m_mobileSite;
    std::function<PageSource()> m_pageSource;
    int m_paintCount = 0;
    bool m_closingForQuit = false;
    std::optional<std::string> m_refusedSite; // the site last refused, logged once
    LayoutFocusOrder m_focusOrder{*this, 90}; // below the tab row
};
