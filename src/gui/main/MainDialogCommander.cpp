/*
 * Receives the commands sent to the main dialog and turns them into counter updates, window
 * changes or answers written back into the command. execCommand() first offers a command to the
 * statistics and otherwise looks up its handler by id in a route table. The constructor shows the
 * waiting window at once, while initialize() later builds the main window, the hot key controller
 * and the debug window, wires their events to this object and loads the settings. Until then those
 * pointers are null, which is why many handlers test them.
 */
#include "gui/main/MainDialogCommander.h"

#include "gui/account/FileDownloader.h"
#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainDialogCommanderTimer.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/MessageWindow.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"
#include "platform/desktop/GlobalKeyGrabber.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/UrlOpener.h"
#include "settings/QuorvinSettings.h"
#include "settings/XmlValue.h"

#include <QApplication>
#include <QNetworkAccessManager>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using M = MainDialogCommander;

// The cast is unchecked, so the caller must have matched the command's id to Notice first. The
// constant true lets each case of storeFigures() store and report in one statement.
template <typename Notice> bool storeAs(BroadcastStatistics& statistics, const Command& notice) {
    statistics.store(static_cast<const Notice&>(notice));
    return true;
}

// The figure notices that only store. The pipeline's threads send them many times a second, so
// they go from their id straight to the counters, with no route or handler between; false for any
// other id.
bool storeFigures(BroadcastStatistics& statistics, int id, const Command& notice) {
    // A notice listed here never reaches kRoutes, so a handler routed for the same id would not
    // run. Every type added needs a store() overload that may run on a pipeline thread.
    switch (id) {
    case NotifyVideoEncoderQueueSizeCmd::kTypeId:
        return storeAs<NotifyVideoEncoderQueueSizeCmd>(statistics, notice);
    case NotifyAudioEncoderQueueSizeCmd::kTypeId:
        return storeAs<NotifyAudioEncoderQueueSizeCmd>(statistics, notice);
    case NotifyProcessorQueueSizeCmd::kTypeId:
        return storeAs<NotifyProcessorQueueSizeCmd>(statistics, notice);
    case NotifyAudioVideoMuxerQueueSizeCmd::kTypeId:
        return storeAs<NotifyAudioVideoMuxerQueueSizeCmd>(statistics, notice);
    case NotifyCameraDropFramesCmd::kTypeId:
        return storeAs<NotifyCameraDropFramesCmd>(statistics, notice);
    case NotifyMuxerInternetDropCmd::kTypeId:
        return storeAs<NotifyMuxerInternetDropCmd>(statistics, notice);
    case NotifyAudioGrabberQueueSizeCmd::kTypeId:
        return storeAs<NotifyAudioGrabberQueueSizeCmd>(statistics, notice);
    case NotifyVideoBitrateCmd::kTypeId:
        return storeAs<NotifyVideoBitrateCmd>(statistics, notice);
    case NotifyAudioBitrateCmd::kTypeId:
        return storeAs<NotifyAudioBitrateCmd>(statistics, notice);
    case NotifyMemoryInfoCmd::kTypeId:
        return storeAs<NotifyMemoryInfoCmd>(statistics, notice);
    }
    return false;
}

} // namespace

// Each row holds the command id, whether the call is logged on entry and exit, and the handler.
// Handlers cast the command by its id without a check, so a row with the wrong id would make its
// handler read another type. Should an id appear twice, the later row wins.
const MainDialogCommander::Route MainDialogCommander::kRoutes[] = {
    {1, true, &M::onQuitCmd},
    {2, true, &M::onStartBroadcastCmd},
    {9, true, &M::onStopBroadcastFinishedCmd},
    {10, true, &M::onStopBroadcastBreakSourceCmd},
    {28, false, &M::onShowProgressCmd},
    {29, false, &M::onShowBackGroundProgressCmd},
    {30, false, &M::onSetProgressMaxCmd},
    {31, false, &M::onShowStepProgressCmd},
    {32, false, &M::onShowStepProgressCmd},
    {33, true, &M::onShowStepProgressCmd},
    {36, false, &M::onControlBarSetInfoCmd},
    {42, true, &M::onWindowWork},
    {48, true, &M::onShowMainDialogOnStop},
    {49, true, &M::onGetHotKeysControllerCmd},
    {50, true, &M::onGetGameModeCmd},
    {51, true, &M::onGetCameraModeCmd},
    {87, true, &M::onLoadWebViewCmd},
    {93, true, &M::onChannelsInfoCmd},
    {96, true, &M::onShowTrayIconCmd},
    {97, true, &M::onUpdateQualityComboCmd},
    {102, true, &M::onMinimizeAllWindowsCmd},
    {104, false, &M::onNotifyAudioVideoMuxerInternalQueueSizeCmd},
    {110, false, &M::onNotifyEffectFrameDropCmd},
    {111, false, &M::onNotifyEffectQueueSizeCmd},
    {141, false, &M::onGetMainWindowCmd},
    {167, true, &M::onDisplayDebugStatsCmd},
    {169, false, &M::onOutPutInfoCmd},
    {172, true, &M::onWriteStatsToLogCmd},
    {189, true, &M::onDeviceStateEventCmd},
};

const MainDialogCommander::Route* MainDialogCommander::routeOf(int id) {
    // Every dispatch looks its id up here, on any thread: one table read, no search.
    static const auto byId = [] {
        // Ids without a route stay null. The fill does not check its index, so every id in kRoutes
        // must be from 0 to 199; the highest now is 189. The language guarantees that this static
        // is built once, even when several threads make the first call together.
        std::array<const Route*, 200> table{};
        for (const Route& route : kRoutes)
            table[size_t(route.id)] = &route;
        return table;
    }();
    // An id outside the table, such as -1 or 200, gives null just like an unused one, and
    // runRoute() then ignores the command.
    return id >= 0 && size_t(id) < byId.size() ? byId[size_t(id)] : nullptr;
}

// The QObject part gets no Qt parent; the object's place in the program is given by the command
// target parent alone.
MainDialogCommander::MainDialogCommander(CommandTarget* parent, const char* name)
    : QObject(nullptr), CommandTarget(parent, name),
      m_waitingWindow(std::make_unique<WaitingWindow>()),
      m_networkManager(std::make_shared<QNetworkAccessManager>()),
      m_fileDownloader(std::make_unique<FileDownloader>(this)), m_urlOpener(&::openUrl) {
    m_commander_id = kCommanderId;
    m_waitingWindow->show();
    ResetStats();
}

MainDialogCommander::~MainDialogCommander() {
    // The explicit resets fix the order of destruction whatever the order of the members. They
    // also run before any member is destroyed, so the main window is gone before the handler
    // members whose addresses CreateHandlers() gave it.
    m_fileDownloader.reset();
    m_blinkTimer.reset();
    m_debugStatsWindow.reset();
    m_waitingWindow.reset();
    m_mainWindow.reset();
    m_hotKeyController.reset();
    m_messageWindow.reset();
}

void MainDialogCommander::initialize() {
    assertOnGuiThread("MainDialogCommander::initialize");
    // A second call does nothing. Without this test it would replace the window that others may
    // have fetched through onGetMainWindowCmd(), and pass on a key grabber already moved away.
    if (m_mainWindow)
        return;
    ShowInitializingProgressCmd step;
    step.text = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Main Window"));
    runAtTop(step);

    // The root may be null, so its uses below are guarded; the icon then stays without pixmaps.
    RootServices* root = RootServices::of(this);
    m_mainWindow = std::make_unique<MainWindow>(nullptr, root);
    m_mainWindow->hide();
    m_hotKeyController = std::make_unique<HotKeyControllerMac>(std::move(m_keyGrabber));
    // Wide and tall enough for the last column and row of figures.
    m_debugStatsWindow = std::make_unique<DebugStatsWindow>(510, 106);
    m_previewOnlyText = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Preview Only (Time Limit)"));
    m_mainWindow->createTrayIcon();
    // Both functions dereference the window's actions, menus and buttons without a test, so they
    // must come after the window and its tray icon are made.
    CreateHandlers();
    CreateConnectors();
    connect(m_fileDownloader.get(), &FileDownloader::downloadFinished, m_mainWindow.get(),
            &MainWindow::downloadFinished);

    // The two marks become the normal and the disabled look of one icon, so Qt picks the right one
    // from the state of the item that shows it.
    m_certifiedIcon = QIcon();
    if (const QImage* mark = root ? root->certifiedMark(false) : nullptr)
        m_certifiedIcon.addPixmap(QPixmap::fromImage(*mark), QIcon::Normal, QIcon::On);
    if (const QImage* mark = root ? root->certifiedMark(true) : nullptr)
        m_certifiedIcon.addPixmap(QPixmap::fromImage(*mark), QIcon::Disabled, QIcon::On);

    // Runs after the wiring, and needs the main window to set its camera button, tray action and
    // tooltip.
    LoadControls();

    TestCmd test;
    test.commander = this;
    test.role = 1;
    runAtTop(test);
}

// The window receives the addresses of handler members of this object, not copies, so it must not
// outlive them.
void MainDialogCommander::CreateHandlers() {
    MainWindow& window = *m_mainWindow;
    window.actLogoff->setActMenuItem(&m_logoffHandler);
    window.actStop->setActMenuItem(&m_stopBroadcastHandler);
    window.actShowOstrivane->setActMenuItem(&m_showOstrivaneHandler);
    window.actShowControlBar->setActMenuItem(&m_showControlBarHandler);
    window.comboVideoSource->m_itemSelectedEvent = &m_videoSourceHandler;
    window.comboVideoSource->setDownpanelPressedEvent(&m_videoSourceUrlHandler);
    window.windowStateEvent = &m_mainWindowHandler;
    window.closeWhileLiveEvent = &m_closeWhileLiveHandler;
    window.actAbout->setActMenuItem(&m_aboutHandler);
    window.actPreferences->setActMenuItem(&m_preferencesHandler);
    window.actAutoLogin->setActMenuItem(&m_autoLoginHandler);
    window.trayMenu->setActMenuItem(&m_selItemHandler);
    window.actGoLive->setActMenuItem(&m_broadcastPressedHandler);
    window.actExit->setActMenuItem(&m_exitPressedHandler);
    window.adLinkEvent = &m_webviewAdHandler;
    window.mainLinkEvent = &m_webviewMainHandler;
    window.downloadEvent = &m_fileDownloadHandler;
    window.directShowEvent = &m_directShowHandler;
    // activated is emitted for a choice by the user and not when code changes the current row, so
    // filling the combo boxes does not call these slots.
    connect(window.comboChannel, &QComboBox::activated, this, &MainDialogCommander::oncomboChannelActivated);
    connect(window.comboQuality, &QComboBox::activated, this, &MainDialogCommander::oncomboQualityActivated);
}

void MainDialogCommander::CreateConnectors() {
    using Slot = void (MainDialogCommander::*)(bool);
    MainWindow& window = *m_mainWindow;
    // All slots share the bool signature of clicked, which lets one loop connect them.
    // setChecked() does not emit clicked, so restoring the camera button in LoadControls() does
    // not count as a press.
    const std::pair<QAbstractButton*, Slot> clicks[] = {
        {window.btnBroadcast, &M::onbtnBroadcastClicked},
        {window.btnCamera, &M::onbtnCameraClicked},
        {window.btnScreen, &M::onbtnScreenClicked},
        {window.btnGame, &M::onbtnGameClicked},
        {window.btnPreferences, &M::onbtnPreferencesClicked},
        {window.btnInputSources, &M::onbtnInputSourcesClicked},
        {window.btnClose, &M::onbtnCloseClicked},
        {window.btnMinimize, &M::onbtnMinimizeClicked},
        {window.btnSettings, &M::onbtnSettingsClicked},
        {window.btnSignout, &M::onbtnSignoutClicked},
        {window.btnTabBroadcast, &M::onbtnTabBroadcastClicked},
        {window.btnTabChat, &M::onbtnTabChatClicked},
        {window.btnTabPromote, &M::onbtnTabPromoteClicked},
        {window.btnTabPlayer, &M::onbtnTabPlayerClicked},
    };
    for (const auto& [button, slot] : clicks)
        connect(button, &QAbstractButton::clicked, this, slot);
}

void MainDialogCommander::LoadControls() {
    assertOnGuiThread("MainDialogCommander::LoadControls");
    settings::QuorvinSettings* store = nullptr;
    if (RootServices* root = RootServices::of(this))
        store = root->settingsRoot();
    // decltype does not evaluate the call, so a null store is never dereferenced; it only yields
    // an empty value of the same type. The reads below then fall back to an empty device path and
    // webcam off.
    auto global = store ? store->GetGlobal() : decltype(store->GetGlobal())();
    m_devicePathToSelect = global ? global->GetItemContent("capture_device") : std::string();
    UpdateVideoSourceCombo();
    UpdateQualityCombo();
    const bool webcam = global && settings::XmlValue(global->GetItemContent("capture_webcam")).ToBool(false);
    if (m_mainWindow) {
        m_mainWindow->btnCamera->setChecked(webcam);
        // The tick shows whether the system has the login item now, not a value from the settings.
        if (m_mainWindow->actAutoLogin)
            m_mainWindow->actAutoLogin->setChecked(LoginItem::isLoginItem());
        if (m_mainWindow->trayIcon)
            m_mainWindow->trayIcon->setToolTip(QStringLiteral("Ostrivane 20.2.39"));
    }
    LoadHotkey();
}

// Starts at the top of the command tree so that other targets can see the command too. Without a
// top, or when this object is the top, it runs the command itself, so a commander standing alone
// still works.
void MainDialogCommander::runAtTop(Command& command) {
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&command);
    else
        execCommand(&command);
}

// QT_TRANSLATE_NOOP at the call sites only marks the literal for extraction; the lookup happens
// here. Without a root the source text itself is returned, read as UTF-8.
QString MainDialogCommander::translate(const char* text) {
    if (RootServices* root = RootServices::of(this))
        return root->translate(text);
    return QString::fromUtf8(text);
}

// The four tab slots use m_mainWindow without a test because they are connected to that window's
// own buttons.
void MainDialogCommander::onbtnTabBroadcastClicked(bool) {
    DebugLog("Tab broadcast selected");
    m_mainWindow->switchToPage(MainWindow::PageBroadcast);
}

void MainDialogCommander::onbtnTabChatClicked(bool) {
    DebugLog("Tab chat selected");
    m_mainWindow->switchToPage(MainWindow::PageChat);
}

void MainDialogCommander::onbtnTabPromoteClicked(bool) {
    DebugLog("Tab promote selected");
    m_mainWindow->switchToPage(MainWindow::PagePromote);
}

void MainDialogCommander::onbtnTabPlayerClicked(bool) {
    DebugLog("Tab player selected");
    m_mainWindow->switchToPage(MainWindow::PagePlayer);
}

// Runs on the sender's thread, so the lookup and the counters must bear concurrent calls; handlers
// that touch widgets assert the GUI thread themselves. The command must not be null.
void MainDialogCommander::execCommand(Command* command) {
    const int id = command->type();
    if (!storeFigures(m_statistics, id, *command))
        runRoute(id, command);
}

void MainDialogCommander::runRoute(int id, Command* command) {
    const Route* route = routeOf(id);
    if (!route)
        return;
    if (!route->logged) {
        (this->*route->handler)(command);
        return;
    }
    // The command is passed on again after the handler returns, so a logged handler must not
    // destroy it.
    logHandlerEnter(command);
    (this->*route->handler)(command);
    logHandlerLeave(command);
}

// Takes ownership of the packet and drops it unread; the caller must not use it afterwards.
void MainDialogCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}

// The waiting window exists from the constructor on and needs no test, while the other two are
// null if quitting comes before initialize().
void MainDialogCommander::onQuitCmd(Command*) {
    assertOnGuiThread("MainDialogCommander::onQuitCmd");
    if (m_mainWindow)
        m_mainWindow->closeForQuit();
    m_waitingWindow->close();
    if (m_debugStatsWindow)
        m_debugStatsWindow->close();
}

namespace {

QFont progressFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// repaint() draws at once instead of waiting for the event loop, so progress stays visible while
// the GUI thread is busy with a long step. The percent is passed on unclamped.
void MainDialogCommander::ShowProgress(int percent, const QString& text) {
    ProgressBar& bar = *m_waitingWindow->progressBar;
    bar.value = percent;
    bar.repaint();
    Label& status = *m_waitingWindow->statusLabel;
    status.setFont(progressFont());
    status.setText(text);
    status.repaint();
}

void MainDialogCommander::ShowBackGroundProgress(double percent) {
    Label& detail = *m_waitingWindow->detailLabel;
    // Written as a negated comparison so that NaN fails it as well as negative numbers; isfinite()
    // adds positive infinity. Such a value is the way to hide the line again.
    if (!(percent >= 0) || !std::isfinite(percent)) {
        detail.hide();
        return;
    }
    detail.show();
    detail.setFont(progressFont());
    // Two decimals are always shown: 12.5 gives "Processing 12.50%" when untranslated.
    detail.setText(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Processing %1%")).arg(percent, 0, 'f', 2));
    detail.repaint();
}

void MainDialogCommander::showProgressStep(const QString& text) {
    // The percent is taken before the step is counted, so the first step shows 0. With a maximum
    // of 8, the fourth step gives 3 * 100 / 8 = 37 and the ninth gives 100; the count then rests
    // at 9, where 112 is clamped to 100.
    const int percent = std::clamp(m_progressStep * 100 / m_progressMax, 0, 100);
    // Past the last step the count stops, so it can never overflow.
    if (m_progressStep <= m_progressMax)
        ++m_progressStep;
    ShowProgress(percent, text);
}

void MainDialogCommander::onShowProgressCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onShowProgressCmd");
    auto* progress = static_cast<ShowProgressCmd*>(command);
    // Leaves the step count alone, so the next step command continues from its own count, whatever
    // percent was shown here.
    ShowProgress(progress->percent, progress->text);
}

void MainDialogCommander::onShowStepProgressCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onShowStepProgressCmd");
    // The three step commands carry their text alike.
    switch (command->type()) {
    case ShowStartingProgressCmd::kTypeId: showProgressStep(static_cast<ShowStartingProgressCmd*>(command)->text); break;
    case ShowStoppingProgressCmd::kTypeId: showProgressStep(static_cast<ShowStoppingProgressCmd*>(command)->text); break;
    // Takes any remaining id as ShowInitializingProgressCmd, so no fourth command type may be
    // routed here without a case of its own.
    default: showProgressStep(static_cast<ShowInitializingProgressCmd*>(command)->text); break;
    }
}

void MainDialogCommander::onShowBackGroundProgressCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onShowBackGroundProgressCmd");
    ShowBackGroundProgress(static_cast<ShowBackGroundProgressCmd*>(command)->percent);
}

void MainDialogCommander::onSetProgressMaxCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onSetProgressMaxCmd");
    // At least 1, because showProgressStep() divides by it; a command with 0 or negative steps
    // counts as one step.
    m_progressMax = std::max(1, static_cast<SetProgressMaxCmd*>(command)->steps);
    m_progressStep = 0;
    m_waitingWindow->progressBar->value = 0;
    m_waitingWindow->progressBar->repaint();
}

void MainDialogCommander::onShowTrayIconCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onShowTrayIconCmd");
    const bool show = static_cast<ShowTrayIconCmd*>(command)->show;
    if (m_mainWindow) {
        if (show)
            m_mainWindow->showTrayIcon();
        else
            m_mainWindow->hideTrayIcon();
    }
    // With the tray icon the program lives on with every window closed.
    QApplication::setQuitOnLastWindowClosed(!show);
}

// Lends the pointer without giving up ownership; the answer is null before initialize().
void MainDialogCommander::onGetHotKeysControllerCmd(Command* command) {
    static_cast<GetHotKeysControllerCmd*>(command)->controller = m_hotKeyController.get();
}

void MainDialogCommander::onGetGameModeCmd(Command* command) {
    static_cast<GetGameModeCmd*>(command)->answer = m_mainWindow && m_mainWindow->btnGame->isChecked();
}

void MainDialogCommander::onGetCameraModeCmd(Command* command) {
    bool camera = false;
    if (m_mainWindow) {
        const int row = m_mainWindow->comboVideoSource->currentRow();
        // Needs a selected row (the current row is -1 when there is none) other than the no-camera
        // one, and an enabled camera button. Whether that button is checked plays no part.
        camera = row >= 0 && row != noCameraRow && m_mainWindow->btnCamera->isEnabled();
    }
    static_cast<GetCameraModeCmd*>(command)->answer = camera;
}

void MainDialogCommander::onGetMainWindowCmd(Command* command) {
    static_cast<GetMainWindowCmd*>(command)->mainWindow = m_mainWindow.get();
}

void MainDialogCommander::onDisplayDebugStatsCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onDisplayDebugStatsCmd");
    // A request that comes before initialize() is dropped, not remembered. Hiding keeps the window
    // and its labels, so showing it again builds nothing anew.
    if (!m_debugStatsWindow)
        return;
    if (static_cast<DisplayDebugStatsCmd*>(command)->show)
        m_debugStatsWindow->show();
    else
        m_debugStatsWindow->hide();
}
