/*
 * Builds the preferences window hidden, connects its controls to the commander's slots and routes
 * incoming commands to it. The window pointer is the shared state: it is null until initialize()
 * has run, and slots and helpers use it without a check, while the command handlers test it first.
 * Requests to the rest of the program go up through sendToRoot() as stack objects whose fields
 * carry results back. Settings and translations are looked up through the root's services at each
 * use, and code here copes with their absence.
 */
#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/PreferencesChoosers.h"
#include "gui/preferences/SettingsWindow.h"

#include "gui/web/WebView.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Slider.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "capture/CaptureManager.h"
#include "gui/account/SaveLogs.h"
#include "platform/desktop/UrlOpener.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceEndpoints.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

// ShowWindowsCmd's bit of the main window.
constexpr int kMainWindow = 0x04;
// TestCmd's role of the preferences commander.
constexpr int kPreferencesRole = 2;

// Null when the tree has no root services; callers have to check before they read a setting.
settings::QuorvinSettings* settingsOf(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    return services ? services->settingsRoot() : nullptr;
}

QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text);
}

} // namespace

// The ratio is width divided by height, so a width of 1280 at 16:9 gives a height of 720. The
// floating-point literals matter: 4 / 3 in integers would be 1.
const SettingsCommander::AspectRatioItem SettingsCommander::aspectRatioItems[3] = {
    {QStringLiteral("4:3"), 1, 4.0 / 3.0},
    {QStringLiteral("16:9"), 2, 16.0 / 9.0},
    {QStringLiteral("custom"), 3, 1.0},
};

// The command tree's parent is not a QObject parent, so Qt does not delete this object through it.
// The functions for links, choosers, logs and monitors get their desktop defaults here, and the
// setters can replace them before initialize() builds a window.
SettingsCommander::SettingsCommander(CommandTarget* parent, const char* name)
    : QObject(nullptr), CommandTarget(parent, name), m_openUrl(&openUrl),
      m_choosers(PreferencesChoosers::system()), m_saveLogs([] { return SaveLogs::SaveAllLogs(); }),
      m_monitorCount([] {
          // Counted at each call instead of once, so that a monitor plugged in later is included.
          QList<DesktopHandler::MonitorInfo> monitors;
          DesktopHandler::CreateInstance()->GetMonitorInfoList(monitors);
          return int(monitors.size());
      }) {
    m_commander_id = 38;
    DebugLog("SettingsCommander:: Load Settings");
}

SettingsCommander::~SettingsCommander() {
    // The window is built without a Qt parent, so nobody else deletes it. Doing it in the
    // destructor's body matters: the EventHandler members it points to are still alive here and
    // are destroyed only afterwards. If initialize() never ran, this deletes null, which does
    // nothing.
    delete settingsWindow;
    settingsWindow = nullptr;
}

// Calls the root directly, so a caller can read the command's result fields on return. With no
// root, or when this object is the root itself, nothing is sent and the fields keep the values
// they were built with.
void SettingsCommander::sendToRoot(Command& command) {
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&command);
}

// The order counts: the window must exist before handlers and connections are attached, and the
// two channel texts are set before LoadControls() fills the controls. Call it once, since a second
// call would replace the window pointer without deleting the first window.
void SettingsCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Settings Window"));
    sendToRoot(progress);
    DebugLog("SettingsCommander:: Initialize");

    settings::QuorvinSettings* store = settingsOf(this);
    // Without settings the endpoints keep their default values, and the window is still built.
    const settings::ServiceEndpoints endpoints =
        store ? settings::ServiceEndpoints::read(store->GetGlobal()) : settings::ServiceEndpoints{};
    settingsWindow = new SettingsWindow(nullptr, QString::fromStdString(endpoints.mobileSite));
    settingsWindow->setVisible(false);
    // Reads the settings anew each time the window asks, so a changed account or channel is picked
    // up without rebuilding the window. Without settings it returns a default-built source. The
    // callback captures this, which outlives the window.
    settingsWindow->setPageSource([this] {
        SettingsWindow::PageSource source;
        settings::QuorvinSettings* root = settingsOf(this);
        if (!root)
            return source;
        auto global = root->GetGlobal();
        source.siteHost = settings::ServiceEndpoints::read(global).siteHost;
        source.channel = global->GetItemContent("rtmp_quorvin_channel");
        source.userName = global->User_name();
        source.password = global->Password();
        return source;
    });
    // Kept as members because selectedChannels() later compares the combo's text with monoText;
    // both must use the same wording as the list.
    stereoText = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "stereo"));
    monoText = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "mono"));

    CreateHandlers();
    CreateConnection();
    LoadControls();

    // Sent last, when the window is built, connected and filled, because the command hands the
    // root a pointer to this commander.
    TestCmd test;
    test.commander = this;
    test.role = kPreferencesRole;
    sendToRoot(test);
}

void SettingsCommander::ReceivePacket(Packet*, int) {}

void SettingsCommander::setChoosers(std::unique_ptr<PreferencesChoosers> choosers) {
    m_choosers = std::move(choosers);
}

settings::QuorvinSettings* SettingsCommander::settingsRoot() {
    return settingsOf(this);
}

QString SettingsCommander::translate(const char* text) {
    return translated(this, text);
}

void SettingsCommander::messageBox(const QString& title, const QString& text) {
    MessageBoxCmd box(title, text, MessageBoxCmd::Ok, false, 0);
    sendToRoot(box);
}

void SettingsCommander::informationBox(const QString& title, const QString& text) {
    MessageBoxCmd box(title, text, MessageBoxCmd::Ok, false, 0);
    box.information = true;
    sendToRoot(box);
}

// The number is the key's index in the stored list, not its position here: editCamera comes fifth
// but has index 11, and indexes 4 to 7 have no edit. Changing a number would attach the edit to
// another action's key. The window must exist.
std::vector<std::pair<EditHotKey*, int>> SettingsCommander::hotKeyEdits() const {
    const SettingsWindow& w = *settingsWindow;
    return {{w.editBroadcastStart, 0}, {w.editBroadcastStop, 1}, {w.editZoomIn, 2},  {w.editZoomOut, 3},
            {w.editCamera, 11},        {w.edit2DMix, 9},         {w.edit3DMix, 10},  {w.editCapture, 8},
            {w.editMinimize, 12},      {w.editGreenBrackets, 13}};
}

void SettingsCommander::execCommand(Command* command) {
    if (command->type() == QuitCmd::kTypeId) {
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
    } else if (command->type() == DeviceStateEventCmd::kTypeId) {
        logHandlerEnter(command);
        onDeviceStateEventCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == StopBroadcastCmd::kTypeId && m_pendingApply) {
        // Only a stop with held video values gets here. Any other stop goes straight to the base
        // class and is not logged by this commander.
        logHandlerEnter(command);
        onStopBroadcastCmd();
        logHandlerLeave(command);
    }
    // Reached on every path, so the commands handled above go on to the base class too, after this
    // commander has done its part.
    CommandTarget::execCommand(command);
}

void SettingsCommander::onQuitCmd() {
    if (settingsWindow)
        settingsWindow->closeForQuit();
}

// The cast relies on execCommand() having compared the type id. State 0 records the path before
// the list is rebuilt, because UpdateVideoSourceCombo() takes no argument and can learn the new
// device only from the member. State 1 rebuilds with the recorded path unchanged, and other states
// are ignored.
void SettingsCommander::onDeviceStateEventCmd(Command* command) {
    if (!settingsWindow || !settingsWindow->isShown)
        return;
    const auto* event = static_cast<DeviceStateEventCmd*>(command);
    switch (event->state) {
    case 0:
        selectedDevicePath = event->path;
        UpdateVideoSourceCombo();
        break;
    case 1:
        UpdateVideoSourceCombo();
        break;
    default:
        break;
    }
}

// The window keeps plain pointers to these handler members, so they must stay at their addresses
// for as long as the window lives.
void SettingsCommander::CreateHandlers() {
    SettingsWindow& w = *settingsWindow;
    w.editOutputY->focusLostEvent = &focusOutEventYHandler;
    w.mouseClickSetEvent = &mouseClickSetHandler;
    w.mouseMoveSetEvent = &mouseMoveSetHandler;
    w.showWinEvent = &showWinHandler;
    w.hideWinEvent = &hideWinHandler;
    w.activateWinEvent = &activateWinHandler;
    w.deactivateWinEvent = &deactivateWinHandler;
    w.sliderCameraAudio->m_valueChangedEvent = &sliderCameraAudioHandler;
    w.sliderScreenAudio->m_valueChangedEvent = &sliderScreenAudioHandler;
    w.webviewPressedEvent = &webviewPressedHandler;
}

// Call it once per window: Qt keeps duplicate connections, and a second call would make each slot
// run twice per signal. The combos' activated and the line edits' textEdited signals come from
// user actions, not from setCurrentIndex() or setText(), so filling those controls from code does
// not run their slots.
void SettingsCommander::CreateConnection() {
    SettingsWindow& w = *settingsWindow;
    using C = SettingsCommander;
    const auto activated = [this](QComboBox* combo, void (C::*slot)(int)) {
        connect(combo, &QComboBox::activated, this, slot);
    };
    const auto clicked = [this](QAbstractButton* button, void (C::*slot)(bool)) {
        connect(button, &QAbstractButton::clicked, this, slot);
    };
    const auto pressed = [this](CheckBox* box, void (C::*slot)()) {
        connect(box, &QAbstractButton::pressed, this, slot);
    };
    // Fires on Enter or when the field loses focus, so a half-typed value does not reach the slot.
    // The connection type makes no difference while everything lives on the GUI thread, where
    // AutoConnection also calls the slot directly.
    const auto finished = [this](QLineEdit* edit, void (C::*slot)(), Qt::ConnectionType type) {
        connect(edit, &QLineEdit::editingFinished, this, slot, type);
    };

    activated(w.comboVideoSource, &C::oncomboVideoSourceActivated);
    activated(w.comboAudioTargetBitrate, &C::oncomboAudioTargetBitrateActivated);
    activated(w.comboAudioChannels, &C::oncomboAudioChannelsActivated);
    activated(w.comboSamplingRate, &C::oncomboSamplingRateActivated);
    activated(w.comboAspectRatio, &C::oncomboAspectRatioActivated);

    clicked(w.btnChooseRecordingLocation, &C::onbtnChooseRecordingLocationClicked);
    clicked(w.btnVideoSettings, &C::onbtnVideoSettingsClicked);
    clicked(w.btnVideoCropping, &C::onbtnVideoCroppingClicked);
    clicked(w.btnVideoInputs, &C::onbtnVideoInputsClicked);
    clicked(w.btnSaveLogs, &C::onbtnSaveLogsClicked);
    clicked(w.btnLoadBackground, &C::onbtnLoadBackgroundClicked);
    clicked(w.btnRemoveBackground, &C::onbtnRemoveBackgroundClicked);
    clicked(w.btnClearCache, &C::onbtnClearCacheClicked);

    clicked(w.btnTabGeneral, &C::onbtnTabGeneralClicked);
    clicked(w.btnTabVideo, &C::onbtnTabVideoClicked);
    clicked(w.btnTabAudio, &C::onbtnTabAudioClicked);
    clicked(w.btnTabDesktop, &C::onbtnTabDesktopClicked);
    clicked(w.btnTabHotkeys, &C::onbtnTabHotkeysClicked);
    clicked(w.btnTab3DLive, &C::onbtnTab3DLiveClicked);

    pressed(w.checkGoLiveAutomatically, &C::oncheckGoLiveAutomaticallyPressed);
    pressed(w.checkOnDemand, &C::oncheckOnDemandPressed);
    pressed(w.checkAutoPilot, &C::oncheckAutoPilotPressed);
    pressed(w.checkChannelPage, &C::oncheckChannelPagePressed);
    pressed(w.checkIphoneStream, &C::oncheckIphoneStreamPressed);
    pressed(w.checkLockRatio, &C::oncheckLockRatioPressed);
    pressed(w.checkDeviceRate, &C::oncheckDeviceRatePressed);
    pressed(w.checkShowMouse, &C::oncheckShowMousePressed);
    pressed(w.checkShowPreview, &C::oncheckShowPreviewPressed);
    pressed(w.checkShowPreviewInWin, &C::oncheckShowPreviewInWinPressed);
    pressed(w.checkHighlightMouse, &C::oncheckHighlightMousePressed);
    pressed(w.checkUseHardwareAcceleration, &C::oncheckUseHardwareAccelerationPressed);
    pressed(w.checkSaveVideoToFile, &C::oncheckSaveVideoToFilePressed);
    pressed(w.checkLanguage, &C::oncheckLanguagePressed);
    pressed(w.checkQualitySuggestion, &C::oncheckQualitySuggestionPressed);
    pressed(w.checkMinimizeWindow, &C::oncheckMinimizeWindowPressed);
    pressed(w.checkCameraAudio, &C::oncheckCameraAudioPressed);
    pressed(w.checkScreenAudio, &C::oncheckScreenAudioPressed);
    pressed(w.checkAutoMix, &C::oncheckAutoMixPressed);
    pressed(w.checkAudioMaster, &C::oncheckAudioMasterPressed);

    clicked(w.btnClose, &C::onbtnCloseClicked);
    clicked(w.btnAbout, &C::onbtnAboutClicked);
    clicked(w.btnConfigure, &C::onbtnConfigureClicked);
    clicked(w.btnSave, &C::onbtnSaveClicked);
    clicked(w.btnCancel, &C::onbtnCancelClicked);
    clicked(w.btnCopySource, &C::onbtnCopySourceClicked);
    clicked(w.btnAudioMixerSpawner, &C::onbtnAudioMixerSpawnerClicked);

    // The two size fields react to each keystroke, unlike the fields below. Since setText() does
    // not emit textEdited, code that writes one side to match the other does not start a loop
    // between them.
    connect(w.editOutputX, &QLineEdit::textEdited, this, &C::oneditOutputXEdited, Qt::DirectConnection);
    connect(w.editOutputY, &QLineEdit::textEdited, this, &C::oneditOutputYEdited, Qt::DirectConnection);
    // The signal belongs to the line edit inside the widget, so the widget must already have one
    // when this runs.
    finished(w.editVideoTargetFrameRate->lineEdit(), &C::oneditVideoTargetFrameRateEdited, Qt::DirectConnection);
    finished(w.editVideoTargetBitrate, &C::oneditVideoTargetBitrateEdited, Qt::AutoConnection);
    finished(w.editKeyframeInterval, &C::oneditKeyframeIntervalEdited, Qt::AutoConnection);

    finished(w.editHighlightMouse, &C::oneditHighlightMouseChanged, Qt::DirectConnection);
    finished(w.editUvCalibration, &C::oneditUvCalibrationChanged, Qt::DirectConnection);
    finished(w.editRestartStreamInterval, &C::oneditRestartStreamIntervalChanged, Qt::DirectConnection);
    finished(w.editBroadcastStart, &C::oneditBroadcastStartChanged, Qt::DirectConnection);
    finished(w.editBroadcastStop, &C::oneditBroadcastStopChanged, Qt::DirectConnection);
    finished(w.editZoomIn, &C::oneditZoomInChanged, Qt::DirectConnection);
    finished(w.editZoomOut, &C::oneditZoomOutChanged, Qt::DirectConnection);
    finished(w.editCamera, &C::oneditCameraChanged, Qt::DirectConnection);
    finished(w.edit3DMix, &C::onedit3DMixChanged, Qt::DirectConnection);
    finished(w.edit2DMix, &C::onedit2DMixChanged, Qt::DirectConnection);
    finished(w.editCapture, &C::oneditCaptureChanged, Qt::DirectConnection);
    finished(w.editMinimize, &C::oneditMinimizeChanged, Qt::DirectConnection);
    finished(w.editGreenBrackets, &C::oneditGreenBracketsChanged, Qt::DirectConnection);

    pressed(w.check3DLive, &C::oncheck3DLivePressed);
}

// Callers pass __func__, so the observer gets the bare method name, such as
// "oncheckCameraAudioPressed". Whether the slot's work is done by then depends on where the slot
// makes this call: oncheckAutoMixPressed() does it last, onbtnAudioMixerSpawnerClicked() first.
void SettingsCommander::ran(const char* slot, const char* text) {
    DebugLog(text);
    if (m_slotObserver)
        m_slotObserver(slot);
}

void SettingsCommander::tab(const char* slot, const char* text, int page) {
    ran(slot, text);
    settingsWindow->switchToPage(page);
}

// The windows field is a bit mask, and with this single bit set the request names no other window.
void SettingsCommander::showMainWindowOnly() {
    ShowWindowsCmd show;
    show.windows = kMainWindow;
    sendToRoot(show);
}

// The window never fires these callbacks.
void SettingsCommander::onmouseClickSetEventOccured() {}
// Empty bodies are still needed, because the EventHandler members take the addresses of these
// methods.
void SettingsCommander::onmouseMoveSetEventOccured() {}
void SettingsCommander::onshowWinEventOccured() {}
void SettingsCommander::onhideWinEventOccured() {}
void SettingsCommander::onactivateWinEventOccured() {}
void SettingsCommander::ondeactivateWinEventOccured() {}
